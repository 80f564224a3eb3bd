#pragma once
// The password and certificate login, and the pieces of it that the other
// logins share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cert/certificate.h"
#include "logging/targets.h"
#include "errors/result.h"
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
// it to standard output on a line of its own.
void announce_change_password(TolvaSdk& sdk, const PersonalInfo& info);

}  // namespace tolva
