/*
 * Runs the password login for direct market access. It checks the settings file, sends the
 * password request through the shared login_request path, and reads the reply as an
 * AccountResponse. It then stores the session and sends the notices, builds the address-filtered
 * account list, and completes the login. The session is stored before the account list is built,
 * so a reply whose accounts fail still leaves the session logged in.
 */
#include "session/dma_auth.h"

#include <string>
#include <utility>

#include "logging/log.h"
#include "logging/targets.h"
#include "requests/auth_records.h"
#include "session/auth.h"
#include "session/dma_settings.h"

namespace tolva {

namespace {

inline constexpr WaitOperation<DMAAuthenticate> kDmaAuthenticate{"AthPWDAUTHN", std::nullopt, false};

// Builds the request from the caller's values. auno is always 0 and is_json always 1, and the
// version field carries the SDK's client id.
DMAAuthenticate dma_authenticate_body(const TolvaSdk& sdk, std::string_view personal_id, std::string_view password) {
  DMAAuthenticate body;
  body.personal_id = std::string(personal_id);
  body.auno = 0;
  body.auin = std::string(password);
  body.clerk = std::string(TolvaSdk::kDmaClerk);
  body.version = sdk.client_id();
  body.is_json = 1;
  return body;
}

}  // namespace

Result<std::vector<Account>> dma_login(TolvaSdk& sdk, std::string_view personal_id, std::string_view password) {
  LOG_INFO(log::kClient, "[dma_login] personal_id={}", personal_id);
  TOLVA_CHECK(check_dma_settings_file());

  // login_request connects first if needed. A failed call sends LoginFailed before the error comes
  // back as LoginError2.
  TOLVA_TRY(nlohmann::json reply,
            login_request(sdk, kDmaAuthenticate, dma_authenticate_body(sdk, personal_id, password),
                          OnLoginRequestFailure::SendLoginFailed, log::kDmaAuthTarget));
  auto response = account_response_from_value(std::move(reply));
  // The read error is dropped here. An unreadable reply becomes a plain LoginError and, unlike a
  // failed request, sends no LoginFailed.
  if (!response) return SdkError::of(SdkError::Kind::LoginError);

  sdk.store_session(response->personal_info);
  sdk.set_clerk(TolvaSdk::kDmaClerk);
  announce_change_password(sdk, response->personal_info, log::kDmaAuthTarget);
  announce_logged_in(sdk, log::kDmaAuthTarget);

  // The address check comes only after LoggedIn, so NoDmaIpError or NoTradeAccountError still
  // leave the session stored.
  TOLVA_TRY(std::vector<Account> accounts, dma_account_list(*response));
  sdk.complete_login(accounts, LoginKind::Dma, nullptr);
  return accounts;
}

}  // namespace tolva
