// The PKCS#12 reader and the certificate store, with the fixed password
// "fuzz-password" and the personal id "A123456789".
//
// Two kinds of input:
// - a PKCS#12 file (anything not starting with 'K'): the BER reader, the PFX
//   and bag structure, the decryption of every content and shrouded key, the
//   certificate list, then the whole store load of the same bytes;
// - 'K', a two-byte big-endian length L, L bytes of a PKCS#8 private key and
//   the rest a DER certificate: the harness wraps the key in a shrouded key bag
//   (PBES2, PBKDF2 with HMAC-SHA256 and one round, AES-256-CBC) next to the
//   certificate, so that the store's key and certificate checks see fuzzed
//   plaintext that no mutation of a ciphertext would reach.
//
// Checked beyond the sanitizers: a loaded certificate signs, and its holder's
// fields are usable; a load that succeeds implies a file that parses and a
// key that decrypts.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cert/certificate.h"
#include "cert/pkcs12.h"
#include "support/fuzz_check.h"

namespace tolva::pkcs12_fuzz {

constexpr std::string_view kPassword = "fuzz-password";
constexpr std::string_view kPersonalId = "A123456789";

// ---- a few DER pieces for the composed files ----

std::string der_tlv(std::uint8_t tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string len;
    for (std::size_t v = n; v; v >>= 8) len.insert(len.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  return out + content;
}
std::string der_seq(const std::string& content) { return der_tlv(0x30, content); }
std::string der_octets(const std::string& content) { return der_tlv(0x04, content); }
std::string der_explicit0(const std::string& content) { return der_tlv(0xA0, content); }
std::string der_oid(const Oid& arcs) {
  std::string body;
  const auto base128 = [&](std::uint64_t v) {
    std::string groups(1, static_cast<char>(v & 0x7F));
    for (v >>= 7; v; v >>= 7) groups.insert(groups.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    body += groups;
  };
  base128(arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) base128(arcs[i]);
  return der_tlv(0x06, body);
}

std::string bytes_text(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The key under PBES2 with one PBKDF2 round, as an EncryptedPrivateKeyInfo.
std::string shrouded_key(const std::string& key) {
  static const std::string salt = "fuzz-salt-0123456";
  static const std::string iv = "0123456789abcdef";
  unsigned char derived[32];
  if (PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 1,
                        EVP_sha256(), sizeof derived, derived) != 1) {
    std::abort();
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<unsigned char> out(key.size() + 32);
  int n = 0, tail = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, derived,
                                 reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
      EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(key.data()),
                        static_cast<int>(key.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx, out.data() + n, &tail) != 1) {
    std::abort();
  }
  EVP_CIPHER_CTX_free(ctx);
  namespace oid = pkcs12_oid;
  const std::string kdf =
      der_seq(der_oid(oid::kPbkdf2) + der_seq(der_octets(salt) + der_tlv(0x02, std::string(1, '\x01')) +
                                              der_seq(der_oid(oid::kHmacWithSha256) + der_tlv(0x05, ""))));
  const std::string cipher = der_seq(der_oid(oid::kAes256Cbc) + der_octets(iv));
  const std::string algorithm = der_seq(der_oid(oid::kPbes2) + der_seq(kdf + cipher));
  return der_seq(algorithm + der_octets(bytes_text(out.data(), static_cast<std::size_t>(n + tail))));
}

std::string composed_file(const std::string& key, const std::string& certificate) {
  namespace oid = pkcs12_oid;
  const std::string key_bag = der_seq(der_oid(oid::kShroudedKeyBag) + der_explicit0(shrouded_key(key)));
  const std::string cert_bag = der_seq(
      der_oid(oid::kCertBag) +
      der_explicit0(der_seq(der_oid(oid::kX509Certificate) + der_explicit0(der_octets(certificate)))));
  const auto data_info = [](const std::string& content) {
    return der_seq(der_oid(oid::kData) + der_explicit0(der_octets(content)));
  };
  const std::string auth_safe = der_seq(data_info(der_seq(key_bag + cert_bag)));
  return der_seq(der_tlv(0x02, std::string(1, '\x03')) + data_info(auth_safe));
}

// ---- the store, reading from a memory file ----

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("pkcs12-fuzz", 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& write(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

// TOLVA_FUZZ_VERBOSE=1 prints the outcome of each load (to check seeds).
bool verbose() {
  static const bool on = std::getenv("TOLVA_FUZZ_VERBOSE") != nullptr;
  return on;
}

void load_store(std::string_view file) {
  static MemoryFile memory;
  auto holder = load_certificate(memory.write(file), kPassword, kPersonalId);
  if (verbose()) std::fprintf(stderr, "load: %s\n", holder ? "ok" : holder.error().display().c_str());
  if (!holder) {
    FUZZ_CHECK(!holder.error().display().empty(), "a load failure without a message");
    return;
  }
  const CertificateHolder& h = **holder;
  FUZZ_CHECK(h.subject().find(kPersonalId) != std::string::npos, "a certificate of another subject");
  FUZZ_CHECK(!h.serial().empty(), "a certificate without a serial");
  (void)serial_to_decimal(h.serial());
  (void)h.not_after().civil(28800);
  (void)h.expired_at(clock::now());
  auto signature = sign_base64(h, "fuzz message");
  FUZZ_CHECK(signature.ok(), "a loaded certificate that does not sign");
  const auto container = parse_pkcs12(as_bytes(file));
  FUZZ_CHECK(container.ok(), "a load from a file that does not parse");
}

void read_file(std::string_view file) {
  const auto container = parse_pkcs12(as_bytes(file));
  if (container.ok()) {
    PbeIterationBudget budget;
    const auto bags = read_safe_bags(container.value(), kPassword, &budget);
    if (bags.ok()) {
      (void)decrypt_shrouded_keys(bags.value(), kPassword, &budget);
      (void)x509_certificates(bags.value());
    }
  }
  load_store(file);
}

void run(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || data[0] != 'K') {
    read_file(std::string_view(reinterpret_cast<const char*>(data), size));
    return;
  }
  if (size < 3) return;
  const std::size_t key_size = std::min<std::size_t>((std::size_t{data[1]} << 8) | data[2], size - 3);
  const std::string key = bytes_text(data + 3, key_size);
  const std::string certificate = bytes_text(data + 3 + key_size, size - 3 - key_size);
  (void)distinguished_name_text(as_bytes(certificate));
  load_store(composed_file(key, certificate));
}

}  // namespace tolva::pkcs12_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolva::pkcs12_fuzz::run(data, size);
  return 0;
}
