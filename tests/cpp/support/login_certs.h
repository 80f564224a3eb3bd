#pragma once
// The certificates the login tests use, made once per test executable: all
// for the personal id kLoginId with the shared test key and serial 0x8A1B,
// protected by kLoginCertPassword unless said otherwise.
#include <memory>
#include <string>
#include <vector>

#include "cert/certificate.h"
#include "requests/account.h"

#include "support/cert_fixtures.h"
#include "support/temp_dir.h"

namespace tolva::testing {

inline constexpr char kLoginId[] = "A123456789";
inline constexpr char kLoginCertPassword[] = "cert-pw";
inline constexpr char kLoginSerialDecimal[] = "35355";  // 0x8A1B

struct LoginCerts {
  TempDir dir;
  CertFiles user;         // the user's own certificate
  CertFiles by_id;        // protected by the personal id instead of a password
  CertFiles expired;      // valid only in 2020
  CertFiles other_cn;     // the id in the organisation, another common name
  CertFiles second_user;  // another person's certificate (B223456789, serial 02)

  LoginCerts();
};

const LoginCerts& login_certs();

// Accounts as "branch-account:type:name", separated by spaces.
std::string accounts_text(const std::vector<Account>& accounts);

// login_certs().user loaded once, as a login holds it.
std::shared_ptr<const CertificateHolder> login_certificate();

// Checks the signed "AthMFAAUTHN" step sent as call `call_id`: the frame byte
// for byte, and its signature of the personal id, verified by OpenSSL with the
// public key of login_certs().user.
void expect_signed_login_step(const std::string& frame, const std::string& call_id);

}  // namespace tolva::testing
