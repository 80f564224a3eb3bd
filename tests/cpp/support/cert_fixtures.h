#pragma once
// Test certificates made at test time by tests/tools/make-test-cert.sh (the
// openssl command), and signature checks with "openssl dgst".
#include <optional>
#include <string>
#include <vector>

namespace tolva::testing {

struct CertOptions {
  std::string subject = "/C=TW/O=Tolva Test/CN=A123456789";  // openssl -subj form
  std::string serial_hex = "01";
  std::string password = "test-password";
  std::string format = "default";  // default | legacy | nocertpbe | nocerts
  std::string start = "20240101000000Z";
  std::string end = "20991231235959Z";
  std::string key_pem;  // an existing RSA key to use; empty makes a new one
  int bits = 2048;      // size of a new key
};

struct CertFiles {
  std::string p12, key_pem, pub_pem, cert_pem;
};

// Runs a program (no shell) and returns its exit status; its output goes to
// `log_path` when given, else is discarded.
int run_command(const std::vector<std::string>& argv, const std::string& log_path = {});

// The folder of tests/tools, from TOLVA_TEST_TOOLS or relative to this source.
std::string test_tools_dir();

// Makes NAME.p12 and friends in `dir`; throws std::runtime_error on failure.
CertFiles make_test_cert(const std::string& dir, const std::string& name, const CertOptions& options = {});

// Makes a 2048-bit RSA key once per process and returns its PEM path; tests
// that do not care about the key reuse it to save key generation time.
const std::string& shared_test_key();

// True when "openssl dgst -sha1 -verify" accepts `signature` (raw octets) over
// `message` with the public key in `pub_pem`.
bool openssl_verify_sha1(const std::string& pub_pem, const std::string& message, const std::string& signature);

}  // namespace tolva::testing
