#pragma once
// The algorithms of PKCS#12 files: the record of a read AlgorithmIdentifier,
// decryption under the PKCS#12 password-based schemes and PBES2/PBKDF2, the
// key derivation of RFC 7292 appendix B.2 and the password's two forms.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "cert/ber.h"
#include "cert/secure_bytes.h"

namespace tolva {

// Iteration counts above this make a decryption fail rather than run for minutes.
inline constexpr std::uint64_t kMaxPbeIterations = 10'000'000;
// The iterations that the decryptions of one file may run together: three
// parts at the cap. A file of many encrypted parts cannot hold a reading up
// for longer than that; its further parts fail to decrypt.
inline constexpr std::uint64_t kMaxPbeIterationsPerFile = 3 * kMaxPbeIterations;

// The iterations left to the decryptions of one file. Each decryption takes
// its iteration count (at least 1) before it derives its key.
class PbeIterationBudget {
 public:
  explicit PbeIterationBudget(std::uint64_t iterations = kMaxPbeIterationsPerFile) : left_(iterations) {}
  // False, and nothing taken, when fewer are left.
  bool take(std::uint64_t iterations) {
    if (iterations == 0) iterations = 1;
    if (iterations > left_) return false;
    left_ -= iterations;
    return true;
  }
  std::uint64_t left() const { return left_; }

 private:
  std::uint64_t left_;
};

struct PbeSaltIterations {
  SecureBytes salt;
  std::uint64_t iterations = 0;
};

struct Pbes2Settings;

struct AlgorithmSpec {
  enum class Kind { Sha1, HmacSha1, HmacSha256, PbeSha1Rc2_40, PbeSha1TripleDes, Pbes2, UnknownAlgorithm };
  Kind kind = Kind::UnknownAlgorithm;
  PbeSaltIterations pbe;                       // PbeSha1Rc2_40, PbeSha1TripleDes
  std::shared_ptr<const Pbes2Settings> pbes2;  // Pbes2 (immutable, so copies may share it)
  Oid oid;                                     // UnknownAlgorithm
  std::optional<SecureBytes> parameters;       // UnknownAlgorithm: the whole parameters element

  static AlgorithmSpec of(Kind k) { return AlgorithmSpec{k, {}, {}, {}, {}}; }
  static AlgorithmSpec pbe_params(Kind k, SecureBytes salt, std::uint64_t iterations) {
    return AlgorithmSpec{k, {std::move(salt), iterations}, {}, {}, {}};
  }
  static AlgorithmSpec pbes2_params(Pbes2Settings settings);
  static AlgorithmSpec unknown(Oid oid, std::optional<SecureBytes> parameters) {
    return AlgorithmSpec{Kind::UnknownAlgorithm, {}, {}, std::move(oid), std::move(parameters)};
  }
};

struct Pbkdf2Settings {
  SecureBytes salt;
  std::uint64_t iterations = 0;
  std::optional<std::uint64_t> key_length;  // read, never used
  AlgorithmSpec prf = AlgorithmSpec::of(AlgorithmSpec::Kind::HmacSha1);
};

struct AesCbcSettings {
  unsigned key_bits = 256;  // 128, 192 or 256
  SecureBytes iv;
};

struct Pbes2Settings {
  Pbkdf2Settings kdf;
  AesCbcSettings cipher;
};

inline AlgorithmSpec AlgorithmSpec::pbes2_params(Pbes2Settings settings) {
  AlgorithmSpec a = of(Kind::Pbes2);
  a.pbes2 = std::make_shared<const Pbes2Settings>(std::move(settings));
  return a;
}

// The password as UTF-16 code units, high byte first, followed by two zero
// bytes. Invalid UTF-8 in the text is taken as U+FFFD.
SecureBytes password_to_bmp(std::string_view password);

// RFC 7292 appendix B.2 with SHA-1: `n` bytes for `id` (1 key, 2 IV, 3 MAC).
// With 0 iterations each block is D||I itself, unhashed.
SecureBytes pkcs12_kdf_sha1(ByteView bmp_password, ByteView salt, std::uint64_t iterations, std::uint8_t id,
                            std::size_t n);

// The plaintext, or nullopt when the algorithm is no supported cipher, its
// settings are unusable, an iteration count is above kMaxPbeIterations or
// above what is left of `budget` (when given), or the padding is wrong (which
// is how a wrong password shows).
std::optional<SecureBytes> decrypt_with_algorithm(const AlgorithmSpec& algorithm, ByteView ciphertext,
                                                  ByteView bmp_password, PbeIterationBudget* budget = nullptr);

}  // namespace tolva
