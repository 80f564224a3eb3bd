#include "support/login_certs.h"

namespace tolva::testing {

LoginCerts::LoginCerts() {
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
  static const LoginCerts all;
  return all;
}

}  // namespace tolva::testing
