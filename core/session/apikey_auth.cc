/*
 * Runs the two API-key logins on top of the shared login steps. The certificate login loads the
 * certificate, sends the first request, reads its reply, checks the certificate and runs the
 * signed second step. It then stores the session and registers the accounts of the second reply.
 * The direct-market-access login sends one request and registers the accounts of that reply. Both
 * pass the reply's permission set to complete_login, so permissions only change when accounts are
 * registered.
 */
#include "session/apikey_auth.h"

#include <utility>

#include "logging/log.h"
#include "logging/targets.h"
#include "requests/auth_records.h"
#include "session/auth.h"

namespace tolva {

namespace {

// Each constant pairs a backend operation name with the request record it carries; both logins
// pass the same two further arguments.
inline constexpr WaitOperation<AuthenticateApiKey> kAuthenticateApiKey{"AthMFAAUTHN", std::nullopt, false};
inline constexpr WaitOperation<AuthenticateApiKeyDMA> kAuthenticateApiKeyDma{"AthAPIAUTHN", std::nullopt, false};

// Set only in the certificate login's body; the DMA body builder sets no auca.
constexpr std::int32_t kApiKeyAuca = 300;

// Builds the first request of the certificate login: is_json 1, auno, domn and mode 0, the
// certificate clerk, and the SDK's client id as version.
AuthenticateApiKey apikey_authenticate_body(const TolvaSdk& sdk, std::string_view personal_id,
                                            std::string_view api_key) {
  AuthenticateApiKey body;
  body.is_json = 1;
  body.auca = kApiKeyAuca;
  body.api_key = std::string(api_key);
  body.auno = 0;
  body.clerk = std::string(TolvaSdk::kCertificateClerk);
  body.domn = 0;
  body.mode = 0;
  body.personal_id = std::string(personal_id);
  body.version = sdk.client_id();
  return body;
}

// Builds the single DMA request with the DMA clerk and an emptied addr; the other fixed values
// match the certificate body.
AuthenticateApiKeyDMA apikey_dma_authenticate_body(const TolvaSdk& sdk, std::string_view personal_id,
                                                   std::string_view api_key) {
  AuthenticateApiKeyDMA body;
  body.domn = 0;
  body.mode = 0;
  body.personal_id = std::string(personal_id);
  body.auno = 0;
  body.api_key = std::string(api_key);
  body.clerk = std::string(TolvaSdk::kDmaClerk);
  body.addr.clear();  // never sent by this login
  body.is_json = 1;
  body.version = sdk.client_id();
  return body;
}

// The permission set of the reply, logged; `login` names the login in the
// log line. The set replaces the session's only when the login succeeds.
TolvaSdk::PermissionChange logged_reply_permissions(const AccountResponse& reply, std::string_view login) {
  auto permissions = reply_permissions(reply);
  if (permissions)
    LOG_INFO(log::kClient, "{} Loaded permissions from XPSAZBIZS: {}", login, permissions->debug_form());
  else
    LOG_INFO(log::kClient, "{} No permissions in XPSAZBIZS, using full access", login);
  // An absent set is passed on as well, so the change still replaces the session's set (logged
  // above as full access) rather than keeping the old one.
  return TolvaSdk::PermissionChange::replace_with(std::move(permissions));
}

}  // namespace

std::optional<PermissionSet> reply_permissions(const AccountResponse& reply) {
  if (!reply.permission_rows) return std::nullopt;
  PermissionSet set = permissions_from_xpsazbizs(reply.permission_rows->entries);
  // An empty set is folded into absence, so callers never see a present but empty set. Rows that
  // yield no keys give nullopt, the same as having no rows.
  if (set.empty()) return std::nullopt;
  return set;
}

Result<std::vector<Account>> apikey_login(TolvaSdk& sdk, std::string_view personal_id, std::string_view api_key,
                                          const std::string& cert_path,
                                          std::optional<std::string_view> cert_password) {
  LOG_INFO(log::kClient, "[apikey_login] personal_id={}", personal_id);

  // The certificate is loaded before any request, so a bad path or password fails without
  // contacting the server.
  TOLVA_TRY(std::shared_ptr<const CertificateHolder> certificate,
            load_certificate(cert_path, cert_password.value_or(personal_id), personal_id));

  TOLVA_TRY(nlohmann::json first,
            login_request(sdk, kAuthenticateApiKey, apikey_authenticate_body(sdk, personal_id, api_key),
                          OnLoginRequestFailure::NoEvent, log::kApiKeyAuthTarget));
  auto first_reply = account_response_from_value(std::move(first));
  if (!first_reply) return SdkError::of(SdkError::Kind::LoginError);
  // Refers into first_reply, which lives to the end of the function; the session is stored from
  // this first reply, not the second.
  const PersonalInfo& personal_info = first_reply->personal_info;

  announce_change_password(sdk, personal_info, log::kApiKeyAuthTarget);
  LOG_INFO(log::kClient, "API Key account requires certificate validation");
  // Runs only after the first request has succeeded, so an expired or mismatched certificate is
  // reported after the server has already answered.
  TOLVA_CHECK(check_certificate_validity(*certificate, personal_id));

  TOLVA_TRY(nlohmann::json second, certificate_step(sdk, *certificate, personal_id, log::kApiKeyAuthTarget));

  // Happens before the second reply is parsed, so a LoginError from that reply leaves this session
  // state in place.
  sdk.store_session(personal_info);
  sdk.set_clerk(TolvaSdk::kCertificateClerk);

  auto second_reply = account_response_from_value(std::move(second));
  if (!second_reply) return SdkError::of(SdkError::Kind::LoginError);
  announce_logged_in(sdk, log::kApiKeyAuthTarget);
  // Computed before the account list; if the list fails or is empty, the change is dropped and the
  // session's permissions stay as they were.
  auto permissions = logged_reply_permissions(*second_reply, "[apikey_login]");

  TOLVA_TRY(std::vector<Account> accounts, account_list(*second_reply));
  if (accounts.empty()) return SdkError::of(SdkError::Kind::NoTradeAccountError);
  sdk.complete_login(accounts, LoginKind::ApiKey, std::move(certificate), std::move(permissions));
  return accounts;
}

Result<std::vector<Account>> apikey_dma_login(TolvaSdk& sdk, std::string_view personal_id, std::string_view api_key) {
  LOG_INFO(log::kClient, "[apikey_dma_login] personal_id={}", personal_id);

  TOLVA_TRY(nlohmann::json reply,
            login_request(sdk, kAuthenticateApiKeyDma, apikey_dma_authenticate_body(sdk, personal_id, api_key),
                          OnLoginRequestFailure::SendLoginFailed, log::kApiKeyAuthTarget));
  auto response = account_response_from_value(std::move(reply));
  if (!response) return SdkError::of(SdkError::Kind::LoginError);

  sdk.store_session(response->personal_info);
  sdk.set_clerk(TolvaSdk::kDmaClerk);
  announce_change_password(sdk, response->personal_info, log::kApiKeyAuthTarget);
  announce_logged_in(sdk, log::kApiKeyAuthTarget);
  auto permissions = logged_reply_permissions(*response, "[apikey_dma_login]");

  TOLVA_TRY(std::vector<Account> accounts, dma_account_list(*response));
  // Passes no certificate, since this login never loads one.
  sdk.complete_login(accounts, LoginKind::ApiKeyDma, nullptr, std::move(permissions));
  return accounts;
}

}  // namespace tolva
