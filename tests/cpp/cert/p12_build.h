#pragma once
// Hand-made PKCS#12 structures for tests, assembled from pieces of real files
// made by the openssl command.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cert/ber.h"
#include "cert/pkcs12.h"
#include "der_build.h"
#include "support/cert_fixtures.h"
#include "support/temp_dir.h"

namespace tolva::testing::p12 {

using namespace der;

inline const std::vector<std::uint64_t> kKeyBag{1, 2, 840, 113549, 1, 12, 10, 1, 1};

inline BerElement element(const std::string& bytes) {
  auto e = ber_read_single(view(bytes));
  if (!e.ok()) throw std::runtime_error("test bytes do not read");
  return e.value();
}

// The encodings of the elements inside a constructed element.
inline std::vector<std::string> children(const std::string& bytes) {
  const BerElement e = element(bytes);
  std::vector<std::string> out;
  BerChildren c(e);
  while (!c.at_end()) out.push_back(str(c.next().value().whole));
  return out;
}

inline std::string data_content_info(const std::string& content) {
  return seq({oid(pkcs12_oid::kData), ctx(0, octets(content))});
}
inline std::string safe_contents(const std::vector<std::string>& bags) {
  std::string all;
  for (const auto& b : bags) all += b;
  return tlv(0x30, all);
}
inline std::string authenticated_safe(const std::vector<std::string>& content_infos) {
  std::string all;
  for (const auto& c : content_infos) all += c;
  return tlv(0x30, all);
}
inline std::string pfx(const std::vector<std::string>& content_infos, const std::string& mac = {},
                       const std::string& version = integer(3)) {
  return tlv(0x30, version + data_content_info(authenticated_safe(content_infos)) + mac);
}
// A file whose one data content holds these bags.
inline std::string pfx_of_bags(const std::vector<std::string>& bags) {
  return pfx({data_content_info(safe_contents(bags))});
}

inline std::string safe_bag(const std::vector<std::uint64_t>& bag_id, const std::string& value,
                            const std::string& attributes = {}) {
  return tlv(0x30, oid(bag_id) + ctx(0, value) + attributes);
}
inline std::string cert_bag(const std::string& der, const std::string& attributes = {}) {
  return safe_bag(pkcs12_oid::kCertBag, seq({oid(pkcs12_oid::kX509Certificate), ctx(0, octets(der))}), attributes);
}

// The SafeBags of a file whose contents are all unencrypted (made with
// "-certpbe NONE"), in file order.
inline std::vector<std::string> raw_safe_bags(const std::string& file) {
  std::vector<std::string> bags;
  const auto top = children(file);
  const BerElement auth_safe = element(top.at(1));
  BerChildren ci(auth_safe);
  (void)ci.next();
  const std::string safe = str(ber_octet_string(ber_explicit(ci.next().value(), 0).value()).value());
  for (const auto& info : children(safe)) {
    const BerElement e = element(info);
    BerChildren f(e);
    (void)f.next();
    const std::string contents = str(ber_octet_string(ber_explicit(f.next().value(), 0).value()).value());
    for (const auto& b : children(contents)) bags.push_back(b);
  }
  return bags;
}

// A pkcs8ShroudedKeyBag under PBES2 (PBKDF2 with HMAC-SHA256, AES-256-CBC),
// encrypted with OpenSSL's own functions.
inline std::string shrouded_key_bag(const std::string& pkcs8, const std::string& password) {
  std::string salt(8, '\0'), iv(16, '\0'), key(32, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), 8);
  RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), 8, 2048, EVP_sha256(), 32,
                    reinterpret_cast<unsigned char*>(key.data()));
  std::string out(pkcs8.size() + 32, '\0');
  int n = 0, m = 0;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(pkcs8.data()), static_cast<int>(pkcs8.size()));
  EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
  EVP_CIPHER_CTX_free(c);
  out.resize(static_cast<std::size_t>(n + m));
  const std::string algorithm =
      seq({oid(pkcs12_oid::kPbes2),
           seq({seq({oid(pkcs12_oid::kPbkdf2),
                     seq({octets(salt), integer(2048), seq({oid(pkcs12_oid::kHmacWithSha256), null()})})}),
                seq({oid(pkcs12_oid::kAes256Cbc), octets(iv)})})});
  return safe_bag(pkcs12_oid::kShroudedKeyBag, seq({algorithm, octets(out)}));
}

// DER forms through the openssl command.
inline std::string openssl_der(const std::vector<std::string>& argv_before_out) {
  TempDir dir;
  const std::string out = dir.file("out.der");
  std::vector<std::string> argv = argv_before_out;
  argv.push_back("-outform");
  argv.push_back("DER");
  argv.push_back("-out");
  argv.push_back(out);
  if (run_command(argv) != 0) throw std::runtime_error("openssl failed");
  return read_file(out);
}
inline std::string pkcs8_der(const std::string& key_pem) {
  return openssl_der({"openssl", "pkcs8", "-topk8", "-nocrypt", "-in", key_pem});
}
inline std::string cert_der(const std::string& cert_pem) { return openssl_der({"openssl", "x509", "-in", cert_pem}); }

// The same structure in BER: indefinite lengths throughout, strings cut into
// constructed segments, other primitives with over-long length octets. The
// contents of OCTET STRINGs are re-encoded too, `levels` deep (2 reaches the
// safe contents of data contents and leaves certificates alone).
inline std::string to_ber(const std::string& bytes, int levels) {
  const BerElement e = element(bytes);
  const std::uint8_t id = static_cast<std::uint8_t>(bytes[0]);
  if (e.constructed) {
    std::string content;
    BerChildren c(e);
    while (!c.at_end()) content += to_ber(str(c.next().value().whole), levels);
    return indefinite(id, content);
  }
  const bool octet_string = e.is_universal(asn1_tag::kOctetString) || e.is(TagClass::Context, 0);
  if (!octet_string) {
    const std::string content = str(e.content);
    std::string len = "\x84";
    for (int shift = 24; shift >= 0; shift -= 8) len += static_cast<char>((content.size() >> shift) & 0xFF);
    return std::string(1, static_cast<char>(id)) + len + content;
  }
  std::string content = str(e.content);
  // Only universal OCTET STRINGs holding a SEQUENCE of some size: salts, IVs
  // and ciphertexts stay as they are.
  if (levels > 0 && e.is_universal(asn1_tag::kOctetString) && content.size() >= 64) {
    auto inner = ber_read_single(e.content);
    if (inner.ok() && inner.value().is_universal(asn1_tag::kSequence)) content = to_ber(content, levels - 1);
  }
  std::string segments;
  for (std::size_t i = 0; i < content.size(); i += 7) segments += octets(content.substr(i, 7));
  return indefinite(id, segments);
}

}  // namespace tolva::testing::p12
