/*
 * Builds the login certificates once per process and supplies helpers that check a login against
 * them. Each certificate differs from the shared defaults only by what its tweak changes.
 */
#include "support/login_certs.h"

#include <gtest/gtest.h>

#include "common/base64.h"

namespace tolva::testing {

LoginCerts::LoginCerts() {
  // Every certificate starts with the shared key, the login password and serial 0x8A1B, and
  // `tweak` then adjusts it.
  const auto make = [&](const char* name, auto&& tweak) {
    CertOptions o;
    o.key_pem = shared_test_key();
    o.password = kLoginCertPassword;
    o.serial_hex = "8A1B";
    tweak(o);
    return make_test_cert(dir.path().string(), name, o);
  };
  user = make("user", [](CertOptions&) {});
  by_id = make("by_id", [](CertOptions& o) { o.password = kLoginId; });
  expired = make("expired", [](CertOptions& o) {
    o.start = "20200101000000Z";
    o.end = "20210101000000Z";
  });
  other_cn = make("other_cn", [](CertOptions& o) { o.subject = "/C=TW/O=A123456789/CN=Someone"; });
  second_user = make("second", [](CertOptions& o) {
    o.subject = "/C=TW/O=Tolva Test/CN=B223456789";
    o.serial_hex = "02";
  });
}

const LoginCerts& login_certs() {
  // Built on first call and reused by every later test.
  static const LoginCerts all;
  return all;
}

std::string accounts_text(const std::vector<Account>& accounts) {
  std::string out;
  for (const auto& a : accounts) {
    // A space goes before every account but the first, e.g. "001-123:S:Ann 002-456:F:Bob".
    if (!out.empty()) out += ' ';
    out += a.branch_no + "-" + a.account + ":" + a.account_type + ":" + a.name;
  }
  return out;
}

std::shared_ptr<const CertificateHolder> login_certificate() {
  static const auto holder = [] {
    auto r = load_certificate(login_certs().user.p12, kLoginCertPassword, kLoginId);
    EXPECT_TRUE(r.ok());
    // A failed load is recorded as a test failure, and a null holder is then cached for the rest
    // of the process.
    return r ? *r : nullptr;
  }();
  return holder;
}

void expect_signed_login_step(const std::string& frame, const std::string& call_id) {
  // 8 is the length of "auth":", so `sig_at` points at the first character of the signature.
  const auto sig_at = frame.find(R"("auth":")") + 8;
  const std::string signature = frame.substr(sig_at, frame.find('"', sig_at) - sig_at);
  // The signature is copied from the frame itself, so this compares every other field exactly;
  // 35355 is 0x8A1B.
  EXPECT_EQ(frame, R"({"_oprn":"AthMFAAUTHN","_requestID":")" + call_id +
                       R"("}{"_json":1,"auca":100,"auin":"A123456789","auno":0,"ause":")" + kLoginSerialDecimal +
                       R"(","auth":")" + signature + R"(","clerk":"32800","domn":0,"mode":0,"ptid":"A123456789"})");
  const auto raw = base64_decode(signature);
  ASSERT_TRUE(raw.has_value());
  // The signature is checked separately here, as an RSA SHA-1 signature over the personal id.
  EXPECT_TRUE(openssl_verify_sha1(login_certs().user.pub_pem, kLoginId, *raw));
}

}  // namespace tolva::testing
