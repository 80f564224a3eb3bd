#pragma once
// The certificate store: loads the user's PKCS#12 file into a CertificateHolder
// (the user's RSA key, ready to sign with SHA-1, and the X.509 certificate whose
// subject holds the user's personal id) and signs texts with it.
#include <openssl/types.h>

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cert/secure_bytes.h"
#include "common/clock.h"
#include "errors/result.h"

namespace tolva {

// A certificate time: seconds and nanoseconds since 1970-01-01T00:00:00 UTC.
// Wider than clock::SysTime, which ends in 2262 (certificates run to 9999).
struct CertTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  static CertTime from(clock::SysTime t);
  // The calendar at a fixed offset east of UTC (UTC+8 is 28800).
  clock::CivilTime civil(long utc_offset_seconds = 0) const;
  auto operator<=>(const CertTime&) const = default;
};

// Built by load_certificate, immutable afterwards; share it with std::shared_ptr.
class CertificateHolder {
 public:
  ~CertificateHolder();
  CertificateHolder(const CertificateHolder&) = delete;
  CertificateHolder& operator=(const CertificateHolder&) = delete;

  // The contents octets of the serialNumber INTEGER as encoded (two's complement,
  // a positive serial with its top bit set keeps its leading 00).
  std::span<const std::uint8_t> serial() const { return serial_; }
  // The subject in its RFC 4514 text form, last RDN first.
  const std::string& subject() const { return subject_; }
  CertTime not_after() const { return not_after_; }
  // True when `now` is not earlier than notAfter.
  bool expired_at(clock::SysTime now) const { return CertTime::from(now) >= not_after_; }

  const X509* certificate() const { return certificate_; }
  EVP_PKEY* signing_key() const { return signing_key_; }

 private:
  friend class CertificateLoader;
  CertificateHolder(EVP_PKEY* signing_key, X509* certificate, std::vector<std::uint8_t> serial, std::string subject,
                    CertTime not_after) noexcept;

  EVP_PKEY* signing_key_;  // RSA; freed (and its secret parts wiped) with the holder
  X509* certificate_;
  std::vector<std::uint8_t> serial_;
  std::string subject_;
  CertTime not_after_;
};

// Reads and decrypts the PKCS#12 file at `path` (relative to the working
// directory) with `password` and picks the first certificate whose subject
// text contains `personal_id`. Errors are CertificateError values.
Result<std::shared_ptr<const CertificateHolder>> load_certificate(const std::string& path, std::string_view password,
                                                                  std::string_view personal_id);

// RSASSA-PKCS1-v1_5 with SHA-1 over the message's octets, as standard Base64.
// The same key and message always give the same text. Fails (with
// PrivateKeyGenerateError) only if OpenSSL does, which a loaded key never makes it.
Result<std::string> sign_base64(const CertificateHolder& holder, std::string_view message);

// The serial octets read as an unsigned big-endian number, in decimal without
// leading zeros; "0" for no octets. Any length is taken whole.
std::string serial_to_decimal(std::span<const std::uint8_t> serial);

// Building blocks, exposed for tests.
// The RFC 4514 text of a DER Name; nullopt when it is not a readable Name.
std::optional<std::string> distinguished_name_text(ByteView name_der);
// A DER UTCTime or GeneralizedTime element as a point in time.
std::optional<CertTime> read_cert_time(ByteView time_der);

}  // namespace tolva
