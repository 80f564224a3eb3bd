#pragma once
// The reader of the user's PKCS#12 file (RFC 7292), BER or DER, in password
// privacy mode: contents of type data and encryptedData, keys in
// pkcs8ShroudedKeyBag, certificates in certBag. The integrity MAC is read but
// never verified.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cert/ber.h"
#include "cert/pkcs12_crypto.h"
#include "cert/secure_bytes.h"

namespace tolva {

using Pkcs12Error = Asn1Error;
template <class T>
using Pkcs12Result = Asn1Result<T>;

// Object identifiers of the reader, compared arc by arc.
namespace pkcs12_oid {
extern const Oid kData, kEncryptedData, kFriendlyName, kLocalKeyId, kX509Certificate, kSdsiCertificate,
    kShroudedKeyBag, kCertBag, kSha1, kHmacWithSha256, kPbeWithSha1And40BitRc2Cbc, kPbeWithSha1And3KeyTripleDesCbc,
    kPbes2, kPbkdf2, kAes128Cbc, kAes192Cbc, kAes256Cbc;
}

struct DataContent {
  SecureBytes octets;
};
struct EncryptedContent {
  std::uint8_t version = 0;
  AlgorithmSpec algorithm;
  SecureBytes encrypted;
};
struct OtherContent {
  Oid content_type;
  SecureBytes content;  // the whole element inside the [0]
};
using ContentEntry = std::variant<DataContent, EncryptedContent, OtherContent>;

struct IntegrityMac {
  AlgorithmSpec digest_algorithm;
  SecureBytes digest;
  SecureBytes salt;
  std::uint32_t iterations = 1;
};

struct Pkcs12Container {
  std::uint8_t version = 0;
  ContentEntry auth_safe;
  std::optional<IntegrityMac> mac;
};

struct ShroudedKeyBag {
  AlgorithmSpec algorithm;
  SecureBytes encrypted;  // the EncryptedPrivateKeyInfo's encryptedData
};
struct X509Der {
  SecureBytes der;
};
struct SdsiText {
  std::string text;
};
struct CertificateBag {
  std::variant<X509Der, SdsiText> value;
};
struct OtherBag {
  Oid bag_id;
  SecureBytes value;  // the whole element inside the [0]
};
using BagValue = std::variant<ShroudedKeyBag, CertificateBag, OtherBag>;

struct FriendlyNameAttr {
  std::string text;  // UTF-8
};
struct LocalKeyIdAttr {
  SecureBytes id;
};
struct UnknownAttr {
  Oid attr_id;
  std::vector<SecureBytes> values;  // each a whole element
};
using BagAttribute = std::variant<FriendlyNameAttr, LocalKeyIdAttr, UnknownAttr>;

struct SafeBagEntry {
  BagValue value;
  std::vector<BagAttribute> attributes;
};

// Parses the whole file; decrypts nothing.
Pkcs12Result<Pkcs12Container> parse_pkcs12(ByteView file);

// The decryptions of one reading of a file share one PbeIterationBudget: the
// one given, else one of their own (kMaxPbeIterationsPerFile).

// Every safe bag of the file, in file order.
Pkcs12Result<std::vector<SafeBagEntry>> read_safe_bags(const Pkcs12Container& container, std::string_view password,
                                                       PbeIterationBudget* budget = nullptr);
// The plaintext PKCS#8 encodings of the shrouded keys among the bags that
// decrypt with the password, in file order; keys that do not decrypt are skipped.
std::vector<SecureBytes> decrypt_shrouded_keys(const std::vector<SafeBagEntry>& bags, std::string_view password,
                                               PbeIterationBudget* budget = nullptr);
// The DER encodings of the X.509 certificates among the bags, in file order.
std::vector<SecureBytes> x509_certificates(const std::vector<SafeBagEntry>& bags);

// The same, each from a reading of its own of the whole file.
Pkcs12Result<std::vector<SecureBytes>> decrypt_shrouded_keys(const Pkcs12Container& container,
                                                             std::string_view password);
Pkcs12Result<std::vector<SecureBytes>> x509_certificates(const Pkcs12Container& container, std::string_view password);

// Reading steps, exposed for tests.
Pkcs12Result<AlgorithmSpec> read_algorithm(const BerElement& element);
std::optional<SecureBytes> content_plaintext(const ContentEntry& content, ByteView bmp_password,
                                             PbeIterationBudget* budget = nullptr);

}  // namespace tolva
