/*
 * Creates certificate files by running openssl commands through the shell, one at a time; a
 * nonzero exit throws with the command text. A CA is a self-signed P-256 certificate. A server
 * certificate starts as a key and signing request, which the CA then signs with extensions read
 * from a side file.
 */
#include "support/test_pki.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tolva::testing {
namespace {

// Output and errors are discarded, so a failure shows only through the exception.
void run(const std::string& command) {
  const std::string line = command + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

TlsCertFiles TestPki::make_ca(const std::string& name, int serial) {
  // Files are named after `name` inside the folder, so two calls with the same name write the same
  // files.
  TlsCertFiles ca{dir_ + "/" + name + ".pem", dir_ + "/" + name + ".key"};
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
      "' -set_serial " + std::to_string(serial) + " -keyout '" + ca.key_file + "' -out '" + ca.cert_file + "'");
  return ca;
}

TlsCertFiles TestPki::make_server_cert(const TlsCertFiles& ca, const std::string& name,
                                    const std::vector<std::string>& alt_names, int serial) {
  TlsCertFiles cert{dir_ + "/" + name + ".pem", dir_ + "/" + name + ".key"};
  const std::string csr = dir_ + "/" + name + ".csr";
  const std::string ext = dir_ + "/" + name + ".ext";
  {
    std::ofstream out(ext);
    out << "subjectAltName=";
    for (std::size_t i = 0; i < alt_names.size(); ++i) out << (i ? "," : "") << alt_names[i];
    out << "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
  }
  run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name + "' -keyout '" +
      cert.key_file + "' -out '" + csr + "'");
  // Both kinds of certificate are valid for two days from creation.
  run("openssl x509 -req -days 2 -in '" + csr + "' -CA '" + ca.cert_file + "' -CAkey '" + ca.key_file +
      "' -set_serial " + std::to_string(serial) + " -extfile '" + ext + "' -out '" + cert.cert_file + "'");
  return cert;
}

}  // namespace tolva::testing
