#pragma once
// Certificates for TLS tests, made with the openssl command in a folder of
// the caller's: certificate authorities and server certificates signed by
// them, with EC P-256 keys and fixed serial numbers.
#include <string>
#include <vector>

namespace tolva::testing {

struct TlsCertFiles {
  std::string cert_file;  // PEM
  std::string key_file;   // PEM, unencrypted
};

class TestPki {
 public:
  explicit TestPki(std::string dir) : dir_(std::move(dir)) {}

  // A self-signed certificate authority named `name`.
  TlsCertFiles make_ca(const std::string& name, int serial);
  // A server certificate signed by `ca`, for the given subject alternative
  // names ("DNS:localhost", "IP:127.0.0.1", ...).
  TlsCertFiles make_server_cert(const TlsCertFiles& ca, const std::string& name, const std::vector<std::string>& alt_names,
                             int serial);

 private:
  std::string dir_;
};

}  // namespace tolva::testing
