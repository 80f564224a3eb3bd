/*
 * Parses a PKCS#12 file and pulls its keys and certificates out of it. parse_pkcs12 reads the
 * outer PFX into a Pkcs12Container without decrypting anything. read_safe_bags then turns the
 * authenticated safe into plaintext, reads the ContentInfos inside it, and decrypts each one into
 * the SafeBagEntry values of its bag sequence. decrypt_shrouded_keys and x509_certificates then
 * pick keys and certificate DER from those bags. Each reader takes the children of a SEQUENCE in
 * order and ends with finish(), so an element left over makes the whole parse fail.
 */
#include "cert/pkcs12.h"

#include "common/readable.h"
#include "errors/result.h"

namespace tolva {

namespace pkcs12_oid {
// Every parsed identifier is compared against these constants to choose how a content, bag,
// attribute or algorithm is read; any identifier not listed here takes the "other" or "unknown"
// path of its reader.
const Oid kData{1, 2, 840, 113549, 1, 7, 1};
const Oid kEncryptedData{1, 2, 840, 113549, 1, 7, 6};
const Oid kFriendlyName{1, 2, 840, 113549, 1, 9, 20};
const Oid kLocalKeyId{1, 2, 840, 113549, 1, 9, 21};
const Oid kX509Certificate{1, 2, 840, 113549, 1, 9, 22, 1};
const Oid kSdsiCertificate{1, 2, 840, 113549, 1, 9, 22, 2};
const Oid kShroudedKeyBag{1, 2, 840, 113549, 1, 12, 10, 1, 2};
const Oid kCertBag{1, 2, 840, 113549, 1, 12, 10, 1, 3};
const Oid kSha1{1, 3, 14, 3, 2, 26};
const Oid kHmacWithSha256{1, 2, 840, 113549, 2, 9};
const Oid kPbeWithSha1And40BitRc2Cbc{1, 2, 840, 113549, 1, 12, 1, 6};
const Oid kPbeWithSha1And3KeyTripleDesCbc{1, 2, 840, 113549, 1, 12, 1, 3};
const Oid kPbes2{1, 2, 840, 113549, 1, 5, 13};
const Oid kPbkdf2{1, 2, 840, 113549, 1, 5, 12};
const Oid kAes128Cbc{2, 16, 840, 1, 101, 3, 4, 1, 2};
const Oid kAes192Cbc{2, 16, 840, 1, 101, 3, 4, 1, 22};
const Oid kAes256Cbc{2, 16, 840, 1, 101, 3, 4, 1, 42};
}  // namespace pkcs12_oid

namespace {

namespace oid = pkcs12_oid;
using Kind = Asn1Error::Kind;
using AlgKind = AlgorithmSpec::Kind;

// UTF-16 big-endian to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string bmp_text(ByteView b) {
  // Reads the octets two at a time; an odd trailing octet is ignored by the loop bound. Example:
  // D8 3D DE 00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  std::string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    char32_t unit = (char32_t{b[i]} << 8) | b[i + 1];
    // A high surrogate is paired only when a full second unit (two more octets) follows it.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < b.size()) {
      const char32_t low = (char32_t{b[i + 2]} << 8) | b[i + 3];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Together with the loop's own step of 2, this skips the low unit that was just used.
        i += 2;
        continue;
      }
    }
    // Reached by a high surrogate with no valid low unit after it, or by a lone low surrogate.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    append_utf8(out, unit);
  }
  return out;
}

// The PKCS#12 PBE parameters are a SEQUENCE of salt and iteration count. `alg` is left just after
// them, and the caller calls finish() on it.
Pkcs12Result<AlgorithmSpec> read_pbe_params(BerChildren& alg, AlgKind kind) {
  TOLVA_TRY(const BerElement params_el, alg.next());
  TOLVA_TRY(BerChildren params, ber_sequence(params_el));
  TOLVA_TRY(const BerElement salt_el, params.next());
  TOLVA_TRY(SecureBytes salt, ber_octet_string(salt_el));
  TOLVA_TRY(const BerElement iterations_el, params.next());
  TOLVA_TRY(const std::uint64_t iterations, ber_uint(iterations_el));
  TOLVA_CHECK(params.finish());
  return AlgorithmSpec::pbe_params(kind, std::move(salt), iterations);
}

// The PBES2 parameters hold two algorithm identifiers in fixed order: the key derivation function,
// then the encryption scheme.
Pkcs12Result<AlgorithmSpec> read_pbes2_params(BerChildren& alg) {
  Pbes2Settings s;
  TOLVA_TRY(const BerElement params_el, alg.next());
  TOLVA_TRY(BerChildren params, ber_sequence(params_el));

  // keyDerivationFunc: PBKDF2 only.
  TOLVA_TRY(const BerElement kdf_el, params.next());
  TOLVA_TRY(BerChildren kdf, ber_sequence(kdf_el));
  TOLVA_TRY(const BerElement kdf_oid_el, kdf.next());
  TOLVA_TRY(const Oid kdf_oid, ber_oid(kdf_oid_el));
  // Any key derivation function other than PBKDF2 rejects the whole algorithm.
  if (kdf_oid != oid::kPbkdf2) return Kind::Malformed;
  TOLVA_TRY(const BerElement pbkdf2_el, kdf.next());
  TOLVA_TRY(BerChildren pbkdf2, ber_sequence(pbkdf2_el));
  TOLVA_TRY(const BerElement salt_el, pbkdf2.next());
  TOLVA_TRY(s.kdf.salt, ber_octet_string(salt_el));
  TOLVA_TRY(const BerElement iterations_el, pbkdf2.next());
  TOLVA_TRY(s.kdf.iterations, ber_uint(iterations_el));
  // keyLength and prf are both optional and are told apart only by their tags. If either is
  // absent, its field keeps the value Pbes2Settings starts with.
  TOLVA_TRY(const auto key_length_el, pbkdf2.peek());
  if (key_length_el && key_length_el->is_universal(asn1_tag::kInteger)) {
    (void)pbkdf2.next();
    TOLVA_TRY(s.kdf.key_length, ber_uint(*key_length_el));
  }
  TOLVA_TRY(const auto prf_el, pbkdf2.peek());
  if (prf_el && prf_el->is_universal(asn1_tag::kSequence)) {
    (void)pbkdf2.next();
    TOLVA_TRY(s.kdf.prf, read_algorithm(*prf_el));
  }
  TOLVA_CHECK(pbkdf2.finish());
  TOLVA_CHECK(kdf.finish());

  // encryptionScheme: AES-CBC with its IV.
  TOLVA_TRY(const BerElement enc_el, params.next());
  TOLVA_TRY(BerChildren enc, ber_sequence(enc_el));
  TOLVA_TRY(const BerElement enc_oid_el, enc.next());
  TOLVA_TRY(const Oid enc_oid, ber_oid(enc_oid_el));
  TOLVA_TRY(const BerElement iv_el, enc.next());
  // The IV is read and the sequence finished before the OID is judged, so a malformed scheme fails
  // the same way for any cipher.
  TOLVA_TRY(s.cipher.iv, ber_octet_string(iv_el));
  TOLVA_CHECK(enc.finish());
  if (enc_oid == oid::kAes128Cbc) {
    s.cipher.key_bits = 128;
  } else if (enc_oid == oid::kAes192Cbc) {
    s.cipher.key_bits = 192;
  } else if (enc_oid == oid::kAes256Cbc) {
    s.cipher.key_bits = 256;
  } else {
    // Only the three AES-CBC key sizes are accepted; any other cipher OID is Malformed.
    return Kind::Malformed;
  }
  TOLVA_CHECK(params.finish());
  return AlgorithmSpec::pbes2_params(std::move(s));
}

// A ContentInfo is a type OID followed by a [0] EXPLICIT wrapper. Data yields its octets,
// EncryptedData yields its algorithm and ciphertext, and any other type keeps the full encoding of
// the inner element.
Pkcs12Result<ContentEntry> read_content_info(const BerElement& element) {
  TOLVA_TRY(BerChildren info, ber_sequence(element));
  TOLVA_TRY(const BerElement type_el, info.next());
  TOLVA_TRY(const Oid type, ber_oid(type_el));
  TOLVA_TRY(const BerElement explicit_el, info.next());
  TOLVA_TRY(const BerElement inner, ber_explicit(explicit_el, 0));
  TOLVA_CHECK(info.finish());

  if (type == oid::kData) {
    TOLVA_TRY(SecureBytes octets, ber_octet_string(inner));
    return ContentEntry(DataContent{std::move(octets)});
  }
  if (type == oid::kEncryptedData) {
    EncryptedContent out;
    TOLVA_TRY(BerChildren data, ber_sequence(inner));
    TOLVA_TRY(const BerElement version_el, data.next());
    // The bound of 255 keeps the narrowing cast on the next line lossless.
    TOLVA_TRY(const std::uint64_t version, ber_uint(version_el, 255));
    out.version = static_cast<std::uint8_t>(version);
    TOLVA_TRY(const BerElement eci_el, data.next());
    TOLVA_TRY(BerChildren eci, ber_sequence(eci_el));
    TOLVA_TRY(const BerElement inner_type_el, eci.next());
    // The inner content type is not stored, so decryption never depends on it.
    TOLVA_CHECK(ber_oid(inner_type_el));  // read and dropped
    TOLVA_TRY(const BerElement algorithm_el, eci.next());
    TOLVA_TRY(out.algorithm, read_algorithm(algorithm_el));
    TOLVA_TRY(const BerElement encrypted_el, eci.next());
    // The encrypted content is a [0] IMPLICIT octet string and is matched by its context tag, not
    // by a universal one.
    if (!encrypted_el.is(TagClass::Context, 0)) return Kind::Malformed;
    TOLVA_TRY(out.encrypted, ber_string_octets(encrypted_el));
    TOLVA_CHECK(eci.finish());
    TOLVA_CHECK(data.finish());
    return ContentEntry(std::move(out));
  }
  // content_plaintext returns nothing for this variant, so such a content later fails
  // read_safe_bags as Malformed.
  return ContentEntry(OtherContent{type, to_bytes(inner.whole)});
}

// MacData is a DigestInfo, then a salt, then an optional iteration count. All three are only
// stored here.
Pkcs12Result<IntegrityMac> read_mac_data(const BerElement& element) {
  IntegrityMac mac;
  TOLVA_TRY(BerChildren data, ber_sequence(element));
  TOLVA_TRY(const BerElement digest_info_el, data.next());
  TOLVA_TRY(BerChildren digest_info, ber_sequence(digest_info_el));
  TOLVA_TRY(const BerElement algorithm_el, digest_info.next());
  TOLVA_TRY(mac.digest_algorithm, read_algorithm(algorithm_el));
  TOLVA_TRY(const BerElement digest_el, digest_info.next());
  TOLVA_TRY(mac.digest, ber_octet_string(digest_el));
  TOLVA_CHECK(digest_info.finish());
  TOLVA_TRY(const BerElement salt_el, data.next());
  TOLVA_TRY(mac.salt, ber_octet_string(salt_el));
  TOLVA_TRY(const auto iterations_el, data.peek());
  // When the count is absent, mac.iterations keeps the default that IntegrityMac starts with.
  if (iterations_el && iterations_el->is_universal(asn1_tag::kInteger)) {
    (void)data.next();
    // Nothing checks the MAC, so an unreadable count is taken as 1.
    const auto iterations = ber_uint(*iterations_el, 0xFFFFFFFFu);
    mac.iterations = iterations.ok() ? static_cast<std::uint32_t>(iterations.value()) : 1;
  }
  TOLVA_CHECK(data.finish());
  return mac;
}

// A CertBag wraps its value in [0] EXPLICIT. X.509 certificates are kept as DER octets and SDSI
// certificates as ASCII text.
Pkcs12Result<CertificateBag> read_cert_bag(const BerElement& element) {
  TOLVA_TRY(BerChildren bag, ber_sequence(element));
  TOLVA_TRY(const BerElement id_el, bag.next());
  TOLVA_TRY(const Oid cert_id, ber_oid(id_el));
  TOLVA_TRY(const BerElement explicit_el, bag.next());
  TOLVA_TRY(const BerElement value, ber_explicit(explicit_el, 0));
  TOLVA_CHECK(bag.finish());
  if (cert_id == oid::kX509Certificate) {
    TOLVA_TRY(SecureBytes der, ber_octet_string(value));
    return CertificateBag{X509Der{std::move(der)}};
  }
  if (cert_id == oid::kSdsiCertificate) {
    // The SDSI text must be an IA5String whose octets are all below 0x80, so it can be copied
    // straight into a std::string.
    if (!value.is_universal(asn1_tag::kIa5String)) return Kind::Malformed;
    TOLVA_TRY(const SecureBytes text, ber_string_octets(value));
    for (const std::uint8_t b : text) {
      if (b > 0x7F) return Kind::Malformed;
    }
    return CertificateBag{SdsiText{std::string(text.begin(), text.end())}};
  }
  // An unrecognised certificate type makes read_safe_bag fail, which fails the whole
  // read_safe_bags call.
  return Kind::Malformed;
}

Pkcs12Result<ShroudedKeyBag> read_shrouded_key_bag(const BerElement& element) {
  ShroudedKeyBag out;
  TOLVA_TRY(BerChildren info, ber_sequence(element));
  TOLVA_TRY(const BerElement algorithm_el, info.next());
  TOLVA_TRY(out.algorithm, read_algorithm(algorithm_el));
  TOLVA_TRY(const BerElement data_el, info.next());
  TOLVA_TRY(out.encrypted, ber_octet_string(data_el));
  TOLVA_CHECK(info.finish());
  return out;
}

// An attribute is an OID and a SET of values. For friendlyName and localKeyId the last value in
// the set wins, and an empty set is Malformed.
Pkcs12Result<BagAttribute> read_attribute(const BerElement& element) {
  TOLVA_TRY(BerChildren attribute, ber_sequence(element));
  TOLVA_TRY(const BerElement id_el, attribute.next());
  TOLVA_TRY(Oid id, ber_oid(id_el));
  TOLVA_TRY(const BerElement values_el, attribute.next());
  TOLVA_TRY(BerChildren values, ber_set(values_el));
  TOLVA_CHECK(attribute.finish());

  if (id == oid::kFriendlyName) {
    std::optional<std::string> last;
    while (!values.at_end()) {
      TOLVA_TRY(const BerElement v, values.next());
      if (!v.is_universal(asn1_tag::kBmpString)) return Kind::Malformed;
      TOLVA_TRY(const SecureBytes octets, ber_string_octets(v));
      // BMPString text is made of 2-octet units, so an odd length cannot be valid.
      if (octets.size() % 2 != 0) return Kind::Malformed;
      last = bmp_text(octets);
    }
    if (!last) return Kind::Malformed;
    return BagAttribute(FriendlyNameAttr{std::move(*last)});
  }
  if (id == oid::kLocalKeyId) {
    std::optional<SecureBytes> last;
    while (!values.at_end()) {
      TOLVA_TRY(const BerElement v, values.next());
      TOLVA_TRY(last, ber_octet_string(v));
    }
    if (!last) return Kind::Malformed;
    return BagAttribute(LocalKeyIdAttr{std::move(*last)});
  }
  // Unknown attributes keep each value's full encoding, in order, and an empty set is allowed for
  // them.
  UnknownAttr unknown{std::move(id), {}};
  while (!values.at_end()) {
    TOLVA_TRY(const BerElement v, values.next());
    unknown.values.push_back(to_bytes(v.whole));
  }
  return BagAttribute(std::move(unknown));
}

// A SafeBag is a bag OID, a [0] EXPLICIT value and an optional SET of attributes, which is
// recognised by its SET tag.
Pkcs12Result<SafeBagEntry> read_safe_bag(const BerElement& element) {
  TOLVA_TRY(BerChildren bag, ber_sequence(element));
  TOLVA_TRY(const BerElement id_el, bag.next());
  TOLVA_TRY(Oid bag_id, ber_oid(id_el));
  TOLVA_TRY(const BerElement explicit_el, bag.next());
  TOLVA_TRY(const BerElement value, ber_explicit(explicit_el, 0));

  SafeBagEntry entry;
  if (bag_id == oid::kCertBag) {
    TOLVA_TRY(entry.value, read_cert_bag(value));
  } else if (bag_id == oid::kShroudedKeyBag) {
    TOLVA_TRY(entry.value, read_shrouded_key_bag(value));
  } else {
    // Bags with other identifiers are kept as raw bytes, so files with extra bag types still load.
    entry.value = OtherBag{std::move(bag_id), to_bytes(value.whole)};
  }

  TOLVA_TRY(const auto attributes_el, bag.peek());
  if (attributes_el && attributes_el->is_universal(asn1_tag::kSet)) {
    (void)bag.next();
    TOLVA_TRY(BerChildren attributes, ber_set(*attributes_el));
    while (!attributes.at_end()) {
      TOLVA_TRY(const BerElement a, attributes.next());
      TOLVA_TRY(BagAttribute attribute, read_attribute(a));
      entry.attributes.push_back(std::move(attribute));
    }
  }
  TOLVA_CHECK(bag.finish());
  return entry;
}

// Appends to `out` rather than replacing it. If an error occurs part-way through, `out` may
// already hold the bags read before it.
Pkcs12Result<void> read_safe_contents(ByteView plaintext, std::vector<SafeBagEntry>& out) {
  TOLVA_TRY(const BerElement top, ber_read_single(plaintext));
  TOLVA_TRY(BerChildren bags, ber_sequence(top));
  while (!bags.at_end()) {
    TOLVA_TRY(const BerElement b, bags.next());
    TOLVA_TRY(SafeBagEntry entry, read_safe_bag(b));
    out.push_back(std::move(entry));
  }
  return {};
}

}  // namespace

// The element is an AlgorithmIdentifier SEQUENCE: an OID followed by parameters whose form depends
// on the OID.
Pkcs12Result<AlgorithmSpec> read_algorithm(const BerElement& element) {
  TOLVA_TRY(BerChildren alg, ber_sequence(element));
  TOLVA_TRY(const BerElement oid_el, alg.next());
  TOLVA_TRY(Oid id, ber_oid(oid_el));
  AlgorithmSpec out;
  if (id == oid::kSha1 || id == oid::kHmacWithSha256) {
    // Parameters absent or an empty NULL; anything else is left to fail as trailing data.
    TOLVA_TRY(const auto params, alg.peek());
    if (params && params->is_universal(asn1_tag::kNull)) {
      (void)alg.next();
      TOLVA_CHECK(ber_null(*params));
    }
    out = AlgorithmSpec::of(id == oid::kSha1 ? AlgKind::Sha1 : AlgKind::HmacSha256);
  } else if (id == oid::kPbeWithSha1And40BitRc2Cbc) {
    TOLVA_TRY(out, read_pbe_params(alg, AlgKind::PbeSha1Rc2_40));
  } else if (id == oid::kPbeWithSha1And3KeyTripleDesCbc) {
    TOLVA_TRY(out, read_pbe_params(alg, AlgKind::PbeSha1TripleDes));
  } else if (id == oid::kPbes2) {
    TOLVA_TRY(out, read_pbes2_params(alg));
  } else {
    // For an unknown algorithm at most one parameter element is kept as raw bytes, and parameters
    // is nullopt when there are none. A second element would make finish() fail.
    TOLVA_TRY(const auto params, alg.peek());
    std::optional<SecureBytes> parameters;
    if (params) {
      (void)alg.next();
      parameters = to_bytes(params->whole);
    }
    out = AlgorithmSpec::unknown(std::move(id), std::move(parameters));
  }
  TOLVA_CHECK(alg.finish());
  return out;
}

// The optional MacData is recognised only by its SEQUENCE tag. An element after the auth safe with
// any other tag is left for finish() to reject.
Pkcs12Result<Pkcs12Container> parse_pkcs12(ByteView file) {
  Pkcs12Container c;
  TOLVA_TRY(const BerElement top, ber_read_single(file));
  TOLVA_TRY(BerChildren pfx, ber_sequence(top));
  TOLVA_TRY(const BerElement version_el, pfx.next());
  TOLVA_TRY(const std::uint64_t version, ber_uint(version_el, 255));
  c.version = static_cast<std::uint8_t>(version);
  TOLVA_TRY(const BerElement auth_safe_el, pfx.next());
  TOLVA_TRY(c.auth_safe, read_content_info(auth_safe_el));
  TOLVA_TRY(const auto mac_el, pfx.peek());
  if (mac_el && mac_el->is_universal(asn1_tag::kSequence)) {
    (void)pfx.next();
    TOLVA_TRY(c.mac, read_mac_data(*mac_el));
  }
  TOLVA_CHECK(pfx.finish());
  return c;
}

// Data content is returned as it is and EncryptedContent is decrypted. Any other content, or one
// that decrypt_with_algorithm gives no result for, yields nullopt.
std::optional<SecureBytes> content_plaintext(const ContentEntry& content, ByteView bmp_password,
                                             PbeIterationBudget* budget) {
  if (const auto* data = std::get_if<DataContent>(&content)) return data->octets;
  if (const auto* enc = std::get_if<EncryptedContent>(&content)) {
    return decrypt_with_algorithm(enc->algorithm, enc->encrypted, bmp_password, budget);
  }
  return std::nullopt;
}

// When no budget is passed, a local one is used for this call alone. The password is turned into
// BMP octets once, and those are used for every decryption.
Pkcs12Result<std::vector<SafeBagEntry>> read_safe_bags(const Pkcs12Container& container, std::string_view password,
                                                       PbeIterationBudget* budget) {
  PbeIterationBudget own;
  if (!budget) budget = &own;
  const SecureBytes bmp = password_to_bmp(password);
  const auto auth_safe = content_plaintext(container.auth_safe, bmp, budget);
  // The authenticated safe is itself a ContentInfo, so a failure to decrypt it is reported as
  // Malformed, the same as a structural error.
  if (!auth_safe) return Kind::Malformed;

  std::vector<ContentEntry> contents;
  {
    TOLVA_TRY(const BerElement top, ber_read_single(*auth_safe));
    TOLVA_TRY(BerChildren infos, ber_sequence(top));
    while (!infos.at_end()) {
      TOLVA_TRY(const BerElement info, infos.next());
      TOLVA_TRY(ContentEntry entry, read_content_info(info));
      contents.push_back(std::move(entry));
    }
  }

  std::vector<SafeBagEntry> bags;
  // One content that yields no plaintext fails the whole call, even if the others would decrypt.
  for (const ContentEntry& content : contents) {
    const auto plaintext = content_plaintext(content, bmp, budget);
    if (!plaintext) return Kind::Malformed;
    TOLVA_CHECK(read_safe_contents(*plaintext, bags));
  }
  return bags;
}

// Key bags that do not decrypt are skipped without an error, so the result can be shorter than the
// number of key bags, or empty.
std::vector<SecureBytes> decrypt_shrouded_keys(const std::vector<SafeBagEntry>& bags, std::string_view password,
                                               PbeIterationBudget* budget) {
  PbeIterationBudget own;
  if (!budget) budget = &own;
  const SecureBytes bmp = password_to_bmp(password);
  std::vector<SecureBytes> keys;
  for (const SafeBagEntry& bag : bags) {
    const auto* key = std::get_if<ShroudedKeyBag>(&bag.value);
    if (!key) continue;
    if (auto plaintext = decrypt_with_algorithm(key->algorithm, key->encrypted, bmp, budget)) {
      keys.push_back(std::move(*plaintext));
    }
  }
  return keys;
}

// Only X.509 DER is collected, in bag order, and SDSI certificates are left out. Each DER is
// copied into the result.
std::vector<SecureBytes> x509_certificates(const std::vector<SafeBagEntry>& bags) {
  std::vector<SecureBytes> certificates;
  for (const SafeBagEntry& bag : bags) {
    const auto* cert = std::get_if<CertificateBag>(&bag.value);
    if (!cert) continue;
    if (const auto* der = std::get_if<X509Der>(&cert->value)) certificates.push_back(der->der);
  }
  return certificates;
}

// A single budget is passed first to the decryption of the contents and then to the decryption of
// the keys, so both steps draw on the same PbeIterationBudget.
Pkcs12Result<std::vector<SecureBytes>> decrypt_shrouded_keys(const Pkcs12Container& container,
                                                             std::string_view password) {
  PbeIterationBudget budget;
  TOLVA_TRY(const std::vector<SafeBagEntry> bags, read_safe_bags(container, password, &budget));
  return decrypt_shrouded_keys(bags, password, &budget);
}

// No budget is passed here, so read_safe_bags creates its own for this call.
Pkcs12Result<std::vector<SecureBytes>> x509_certificates(const Pkcs12Container& container, std::string_view password) {
  TOLVA_TRY(const std::vector<SafeBagEntry> bags, read_safe_bags(container, password));
  return x509_certificates(bags);
}

}  // namespace tolva
