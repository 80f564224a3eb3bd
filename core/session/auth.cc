/*
 * Provides the login steps shared by the password and API-key logins: the change-password notice,
 * the event announcements, the certificate checks and the signed second step. It also holds the
 * password login and logout. A login sends the first request, reads it into an AccountResponse,
 * checks the certificate and runs certificate_step. Only then does it store the session and
 * register the accounts. Logout undoes the same state and then drops the connection.
 */
#include "session/auth.h"

#include <cstdio>
#include <utility>

#include "common/clock.h"
#include "connector/operations.h"
#include "logging/log.h"
#include "requests/auth_records.h"

namespace tolva {

namespace {

// The first request of the password login.
inline constexpr WaitOperation<AuthenticatePhase1> kAuthenticatePhase1{"AthMFAAUTHN", std::nullopt, false};

// 8 hours × 3600 seconds = 28,800; used to render the certificate's end date in UTC+8 for the
// expiry error.
constexpr long kUtcPlus8 = 28'800;

// Sets only the personal id, password, client id and certificate clerk; every other member keeps
// its default.
AuthenticatePhase1 phase1_body(const TolvaSdk& sdk, std::string_view personal_id, std::string_view password) {
  AuthenticatePhase1 body;
  body.personal_id = std::string(personal_id);
  body.password = std::string(password);
  body.version = sdk.client_id();
  body.clerk = std::string(TolvaSdk::kCertificateClerk);
  return body;
}

}  // namespace

// Present only when auec is set. auea follows a full-width comma, or nothing when absent: auec "X"
// with no auea gives "X，".
std::optional<std::string> change_password_text(const PersonalInfo& info) {
  if (!info.auec) return std::nullopt;
  return *info.auec + "，" + info.auea.value_or(std::string());
}

SdkError login_error2(const Error& failure) {
  return SdkError::with_text(SdkError::Kind::LoginError2, failure.display());
}

// A failed send is only logged; the login still returns its accounts.
void announce_logged_in(TolvaSdk& sdk, std::string_view target) {
  if (!sdk.send_event(SdkEvent::logged_in())) LOG_ERROR(target, "send ws connected info error");
}

void announce_login_failed(TolvaSdk& sdk, std::string_view target) {
  if (!sdk.send_event(SdkEvent::login_failed())) LOG_ERROR(target, "send login failed error");
}

// The text is written to stdout even when the event cannot be sent, with a newline appended and
// the stream flushed.
void announce_change_password(TolvaSdk& sdk, const PersonalInfo& info, std::string_view target) {
  auto text = change_password_text(info);
  if (!text) return;
  if (!sdk.send_event(SdkEvent::change_password_notice(*text))) LOG_ERROR(target, "ChangePass event send error");
  *text += '\n';
  std::fwrite(text->data(), 1, text->size(), stdout);
  std::fflush(stdout);
}

Result<void> check_certificate_validity(const CertificateHolder& holder, std::string_view personal_id) {
  // The expiry is checked against the current clock before the subject, so an expired certificate
  // reports expiry even when its subject also does not match.
  if (holder.expired_at(clock::now()))
    return CertificateError::expired(clock::log_timestamp(holder.not_after().civil(kUtcPlus8)));
  std::string wanted = "CN=";
  wanted += personal_id;
  // A substring search: personal id A123 needs "CN=A123" somewhere in the subject text.
  if (holder.subject().find(wanted) == std::string::npos)
    return CertificateError::of(CertificateError::Kind::SubjectNotMatchError);
  return {};
}

Result<nlohmann::json> certificate_step(TolvaSdk& sdk, const CertificateHolder& certificate,
                                        std::string_view personal_id, std::string_view target) {
  // The connector stays locked while signing and throughout the phase-2 call, so nothing else uses
  // it in between.
  auto connector = sdk.connector()->lock();
  TOLVA_TRY(std::string signature, sign_base64(certificate, personal_id));
  auto reply = call_authenticate_phase2(
      *connector, build_authenticate_phase2(std::string(personal_id), std::string(personal_id), std::move(signature),
                                            serial_to_decimal(certificate.serial())));
  // On failure the LoginFailed event goes out first, and the error text is then carried in
  // LoginError2.
  if (reply) return reply;
  announce_login_failed(sdk, target);
  return login_error2(reply.error());
}

// Sends the logout event before clearing anything, then resets the logged-in flag, personal info,
// accounts, permissions and session_aupt. The connection is dropped last.
void logout(TolvaSdk& sdk) {
  LOG_INFO(log::kClient, "[logout] user manually logout");
  if (!sdk.send_event(SdkEvent::logout_attempt())) LOG_ERROR(log::kAuthTarget, "send logout info error");
  sdk.set_logged_in(false);
  sdk.clear_personal_info();
  sdk.clear_accounts();
  sdk.set_permissions(std::nullopt);
  sdk.shares().session_aupt->set(std::nullopt);
  sdk.connector()->lock()->disconnect();
}

Result<std::vector<Account>> login(TolvaSdk& sdk, std::string_view personal_id, std::string_view password,
                                   const std::string& cert_path, std::optional<std::string_view> cert_password) {
  LOG_INFO(log::kClient, "[login] personal_id={}", personal_id);

  TOLVA_TRY(std::shared_ptr<const CertificateHolder> certificate,
            load_certificate(cert_path, cert_password.value_or(personal_id), personal_id));

  // First step: the personal id and the password.
  auto first = login_request(sdk, kAuthenticatePhase1, phase1_body(sdk, personal_id, password),
                             OnLoginRequestFailure::NoEvent, log::kAuthTarget);
  // A failed first request is returned unchanged, with no LoginFailed event.
  if (!first) return std::move(first).error();
  auto first_reply = account_response_from_value(std::move(*first));
  if (!first_reply) return SdkError::of(SdkError::Kind::LoginError);
  const PersonalInfo& personal_info = first_reply->personal_info;

  announce_change_password(sdk, personal_info);
  LOG_INFO(log::kClient, "this account require 2fa");
  TOLVA_CHECK(check_certificate_validity(*certificate, personal_id));

  // Second step: the personal id signed with the certificate's key.
  TOLVA_TRY(nlohmann::json second, certificate_step(sdk, *certificate, personal_id, log::kAuthTarget));

  sdk.store_session(personal_info);
  sdk.set_clerk(TolvaSdk::kCertificateClerk);

  auto second_reply = account_response_from_value(std::move(second));
  if (!second_reply) return SdkError::of(SdkError::Kind::LoginError);
  announce_logged_in(sdk, log::kAuthTarget);

  TOLVA_TRY(std::vector<Account> accounts, account_list(*second_reply));
  if (accounts.empty()) return SdkError::of(SdkError::Kind::NoTradeAccountError);
  // Passes no permission set, unlike the API-key logins.
  sdk.complete_login(accounts, LoginKind::Password, std::move(certificate));
  return accounts;
}

}  // namespace tolva
