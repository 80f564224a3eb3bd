#pragma once
// The password and certificate login, and the pieces of it that the other
// logins share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cert/certificate.h"
#include "connector/operations.h"
#include "errors/result.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "requests/account.h"
#include "session/login_records.h"
#include "session/tolva_sdk.h"

namespace tolva {

// The password login: "AthMFAAUTHN" with the personal id and the password,
// then "AthMFAAUTHN" with the personal id signed by the certificate's key and
// the certificate's serial. Without a certificate password the personal id
// opens the certificate file. Returns the usable accounts of the second reply
// (never an empty list), registered under LoginKind::Password.
//
// The certificate and the accounts change together, at the end of a
// successful login; a login that fails keeps the certificate and the accounts
// it found. From the second request's success on, the session is stored
// (logged in, new session record, clerk "32800") even if a later step fails.
Result<std::vector<Account>> login(TolvaSdk& sdk, std::string_view personal_id, std::string_view password,
                                   const std::string& cert_path, std::optional<std::string_view> cert_password);

// Expired (now not earlier than notAfter): CertExpiredError with notAfter at
// UTC+8 ("2024-01-01 08:00:00 +08:00"); a subject without "CN=" followed by
// the personal id: SubjectNotMatchError.
Result<void> check_certificate_validity(const CertificateHolder& holder, std::string_view personal_id);

// The text of the change-password notice of a session record (auec, "，",
// auea or nothing), when the record has auec.
std::optional<std::string> change_password_text(const PersonalInfo& info);

// Sends the change-password notice of a reply, when it has one, and prints
// it to standard output on a line of its own. A failed send is logged at
// error level under `target` (the login's module).
void announce_change_password(TolvaSdk& sdk, const PersonalInfo& info,
                              std::string_view target = log::kAuthTarget);

// Logs the user out: sends LogoutAttempt (a failed send is logged), clears
// the logged-in flag, the session record, the account map, the API-key
// permission set and the API key's id, and disconnects the connector. The
// certificate and the symbol maps stay. Runs the same whether or not the
// session is logged in or connected.
void logout(TolvaSdk& sdk);

// ---- pieces the logins share ----

// "Login Error, " followed by the failure's display text.
SdkError login_error2(const Error& failure);

// Send LoggedIn / LoginFailed; a failed send is logged at error level under `target`.
void announce_logged_in(TolvaSdk& sdk, std::string_view target);
void announce_login_failed(TolvaSdk& sdk, std::string_view target);

enum class OnLoginRequestFailure { NoEvent, SendLoginFailed };

// The first request of a login, under the connector's lock: connects when
// the connection is down (a connect error is returned unchanged), sends
// `body` and waits for the status-checked reply. A failed call becomes
// LoginError2, after LoginFailed when `on_failure` asks for it.
template <class Body>
Result<nlohmann::json> login_request(TolvaSdk& sdk, const WaitOperation<Body>& op, const Body& body,
                                     OnLoginRequestFailure on_failure, std::string_view target) {
  auto connector = sdk.connector()->lock();
  if (!connector->connected()) TOLVA_CHECK(connector->connect());
  auto reply = call(*connector, op, body);
  if (reply) return reply;
  if (on_failure == OnLoginRequestFailure::SendLoginFailed) announce_login_failed(sdk, target);
  return login_error2(reply.error());
}

// The certificate step of the password and API-key logins, under the
// connector's lock: the personal id signed with the certificate's key and
// the certificate's serial go out in "AthMFAAUTHN". A failed call sends
// LoginFailed and becomes LoginError2; a signature that cannot be made is
// returned unchanged.
Result<nlohmann::json> certificate_step(TolvaSdk& sdk, const CertificateHolder& certificate,
                                        std::string_view personal_id, std::string_view target);

}  // namespace tolva
