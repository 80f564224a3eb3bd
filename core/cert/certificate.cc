/*
 * Loads a signing identity from a PKCS#12 file and signs with it. load_certificate reads the file,
 * parses the container, reads the safe bags once and decrypts the shrouded keys. It checks the
 * first key through this code's own DER reading of the PKCS#8 and RSAPrivateKey, then OpenSSL
 * decoding, agreement of the RSA components and a trial signature. It then takes the first
 * certificate that passes a strict DER reading and whose subject text contains the personal id,
 * and hands both OpenSSL objects to a CertificateHolder, which frees them. sign_base64 makes SHA-1
 * RSA signatures with the held key, and the remaining functions turn certificate times, names and
 * serials into numbers or text.
 */
#include "cert/certificate.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <openssl/bn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include "cert/ber.h"
#include "cert/crypto_context.h"
#include "cert/pkcs12.h"
#include "common/base64.h"
#include "common/readable.h"

namespace tolva {

// Builds holders for load_certificate (the holder's constructor is private).
class CertificateLoader {
 public:
  // Takes ownership of key and cert, which the holder's destructor frees. Callers pass pointers
  // released from their own owners and must not free them again.
  static std::shared_ptr<const CertificateHolder> make(EVP_PKEY* key, X509* cert, std::vector<std::uint8_t> serial,
                                                       std::string subject, CertTime not_after) {
    return std::shared_ptr<const CertificateHolder>(
        new CertificateHolder(key, cert, std::move(serial), std::move(subject), not_after));
  }
};

namespace {

// Certificate files are a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxCertFileSize = 16u << 20;
// The shortest modulus that holds a SHA-1 PKCS#1 v1.5 encoding: 35 + 11 octets.
constexpr int kMinModulusBytes = 46;

// Compared arc by arc with the algorithm OID in the PKCS#8 wrapper; any other key type is refused.
const Oid kRsaEncryption{1, 2, 840, 113549, 1, 1, 1};

struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct BnFree {
  // BN_clear_free wipes the number before freeing it, since the private exponent and primes pass
  // through these pointers.
  void operator()(BIGNUM* b) const noexcept { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

CertificateError cert_error(CertificateError::Kind k) { return CertificateError::of(k); }

Result<SecureBytes> read_cert_file(const std::string& path) {
  // fopen takes a C string, so a path with an embedded NUL would open a different, shorter path;
  // such a path is refused as EINVAL.
  if (path.find('\0') != std::string::npos) {
    return CertificateError::file_open_fail(std::error_code(EINVAL, std::generic_category()).message());
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return CertificateError::file_open_fail(std::error_code(errno, std::generic_category()).message());
  SecureBytes data;
  std::uint8_t buf[16384];
  bool failed = false;
  // Reads in 16 KiB blocks. A short read marks end of file or an error, and ferror tells the two
  // apart. Growth past kMaxCertFileSize fails at once, so at most one block beyond the cap is
  // held.
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    data.insert(data.end(), buf, buf + n);
    if (data.size() > kMaxCertFileSize) {
      failed = true;
      break;
    }
    if (n < sizeof buf) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  // The stack buffer held file bytes, encrypted key material included, so it is wiped before
  // returning.
  OPENSSL_cleanse(buf, sizeof buf);
  if (failed) return cert_error(CertificateError::Kind::CertFileReadError);
  return data;
}

// --- the private key --------------------------------------------------------

// Checks the PKCS#8 wrapper (version 0 or 1, rsaEncryption with NULL
// parameters) and returns the RSAPrivateKey octets inside.
std::optional<ByteView> rsa_private_key_octets(ByteView pkcs8) {
  // The whole PKCS#8 must be strict DER before any field is read. ber_uint with max 1 then limits
  // the version to 0 or 1.
  if (!der_shaped(pkcs8)) return std::nullopt;
  auto top = ber_read_single(pkcs8);
  if (!top.ok()) return std::nullopt;
  auto info = ber_sequence(top.value());
  if (!info.ok()) return std::nullopt;
  BerChildren& f = info.value();

  auto version_el = f.next();
  if (!version_el.ok()) return std::nullopt;
  auto version = ber_uint(version_el.value(), 1);
  if (!version.ok()) return std::nullopt;

  auto alg_el = f.next();
  if (!alg_el.ok()) return std::nullopt;
  auto alg = ber_sequence(alg_el.value());
  if (!alg.ok()) return std::nullopt;
  auto oid_el = alg.value().next();
  if (!oid_el.ok()) return std::nullopt;
  auto oid = ber_oid(oid_el.value());
  if (!oid.ok() || oid.value() != kRsaEncryption) return std::nullopt;
  auto params_el = alg.value().next();  // required, and NULL
  if (!params_el.ok() || !ber_null(params_el.value()).ok() || !alg.value().finish().ok()) return std::nullopt;

  auto key_el = f.next();
  // Only a primitive OCTET STRING is taken, because its content view is returned directly as the
  // RSAPrivateKey.
  if (!key_el.ok() || !key_el.value().is_universal(asn1_tag::kOctetString) || key_el.value().constructed) {
    return std::nullopt;
  }
  const ByteView key = key_el.value().content;
  // attributes [0] and, in version 1, publicKey [1], both optional.
  for (std::uint32_t tag = 0; tag <= version.value(); ++tag) {
    auto next = f.peek();
    if (!next.ok()) return std::nullopt;
    if (next.value() && next.value()->is(TagClass::Context, tag)) (void)f.next();
  }
  if (!f.finish().ok()) return std::nullopt;

  // A two-prime RSAPrivateKey: version 0.
  if (!der_shaped(key)) return std::nullopt;
  auto rsa = ber_read_single(key);
  if (!rsa.ok()) return std::nullopt;
  auto rsa_fields = ber_sequence(rsa.value());
  if (!rsa_fields.ok()) return std::nullopt;
  auto rsa_version_el = rsa_fields.value().next();
  if (!rsa_version_el.ok()) return std::nullopt;
  auto rsa_version = ber_uint(rsa_version_el.value(), 0);
  if (!rsa_version.ok()) return std::nullopt;
  // The returned view points into pkcs8, which must outlive it. Fields of the RSAPrivateKey other
  // than the version are left to the OpenSSL decoder.
  return key;
}

// Signs the SHA-1 of the message in one EVP_DigestSign call within the shared library context. The
// buffer has the key's maximum signature size, 256 octets for RSA-2048, and output of any other
// length is refused. Every failure gives PrivateKeyGenerateError.
Result<std::string> sign_with(EVP_PKEY* key, std::string_view message) {
  OpenSslErrorScope errors;
  const auto fail = cert_error(CertificateError::Kind::PrivateKeyGenerateError);
  const int size = EVP_PKEY_get_size(key);
  if (size <= 0) return fail;
  EvpMdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA1", crypto_context().libctx, nullptr, key, nullptr) != 1) {
    return fail;
  }
  std::string signature(static_cast<std::size_t>(size), '\0');
  std::size_t len = signature.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      len != signature.size()) {
    return fail;
  }
  return signature;
}

// True only if every step succeeds and the signature verifies over the SHA-1 of the message.
bool verify_with(EVP_PKEY* key, std::string_view message, std::string_view signature) {
  OpenSslErrorScope errors;
  EvpMdCtxPtr ctx(EVP_MD_CTX_new());
  return ctx &&
         EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA1", crypto_context().libctx, nullptr, key, nullptr) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// The modulus is long enough and the product of the primes, and e·d ≡ 1
// modulo p − 1 and modulo q − 1.
bool components_agree(const EVP_PKEY* key, OSSL_LIB_CTX* libctx) {
  BIGNUM *n = nullptr, *e = nullptr, *d = nullptr, *p = nullptr, *q = nullptr;
  // Each getter allocates a copy. The copies go into BnPtr owners at once, so all five are cleared
  // and freed on every return, including when one is missing.
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR1, &p);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR2, &q);
  const BnPtr n_(n), e_(e), d_(d), p_(p), q_(q);
  if (!n || !e || !d || !p || !q) return false;
  if (BN_num_bytes(n) < kMinModulusBytes) return false;
  // p and q must exceed 1 so that p − 1 and q − 1 are usable moduli below.
  if (BN_cmp(p, BN_value_one()) <= 0 || BN_cmp(q, BN_value_one()) <= 0) return false;

  BN_CTX* ctx = BN_CTX_secure_new_ex(libctx);
  if (!ctx) return false;
  const BnPtr t(BN_secure_new()), ed(BN_secure_new()), m(BN_secure_new());
  // Example: p = 5, q = 11, n = 55, e = 3, d = 27. Then e·d = 81, 81 mod 4 = 1 and 81 mod 10 = 1,
  // so the key passes. t holds p·q first and is then reused for each residue, and ok
  // short-circuits so nothing runs after a failure.
  bool ok = t && ed && m && BN_mul(t.get(), p, q, ctx) == 1 && BN_cmp(t.get(), n) == 0 &&
            BN_mul(ed.get(), e, d, ctx) == 1;
  for (const BIGNUM* prime : {p, q}) {
    ok = ok && BN_sub(m.get(), prime, BN_value_one()) == 1 && BN_mod(t.get(), ed.get(), m.get(), ctx) == 1 &&
         BN_is_one(t.get());
  }
  BN_CTX_free(ctx);
  return ok;
}

// Decodes the first key strictly and refuses one that cannot sign: too short,
// components that do not agree, or a trial signature that does not verify.
EvpPkeyPtr decode_signing_key(ByteView pkcs8) {
  const auto rsa_der = rsa_private_key_octets(pkcs8);
  if (!rsa_der) return nullptr;

  OpenSslErrorScope errors;
  const CryptoContext& c = crypto_context();
  EVP_PKEY* raw = nullptr;
  // Decodes the bare RSAPrivateKey DER, not the PKCS#8 wrapper, as a key pair in the shared
  // library context.
  OSSL_DECODER_CTX* dctx =
      OSSL_DECODER_CTX_new_for_pkey(&raw, "DER", "type-specific", "RSA", EVP_PKEY_KEYPAIR, c.libctx, nullptr);
  if (!dctx) return nullptr;
  const unsigned char* data = rsa_der->data();
  std::size_t left = rsa_der->size();
  const int decoded = OSSL_DECODER_from_data(dctx, &data, &left);
  OSSL_DECODER_CTX_free(dctx);
  EvpPkeyPtr key(raw);
  // left must reach zero, so bytes after the key are refused.
  if (decoded != 1 || !key || left != 0 || !EVP_PKEY_is_a(key.get(), "RSA")) return nullptr;

  if (!components_agree(key.get(), c.libctx)) return nullptr;

  // Signing and verifying a fixed text with the same key shows that the decoded key makes
  // signatures its public half accepts.
  constexpr std::string_view kTrial = "key check";
  const auto trial = sign_with(key.get(), kTrial);
  if (!trial.ok() || !verify_with(key.get(), kTrial, trial.value())) return nullptr;
  return key;
}

// --- the certificate --------------------------------------------------------

bool is_printable_char(std::uint8_t c) {
  // The PrintableString alphabet: letters, digits, space and ' ( ) + , - . / : = ?.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '\'' ||
         c == '(' || c == ')' || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':' || c == '=' ||
         c == '?';
}

// A string value in one of the four types written as text, with contents
// valid for its type.
bool text_value(const BerElement& v) {
  // Only primitive UTF8String, PrintableString, IA5String and TeletexString values count.
  // IA5String and TeletexString only have to be 7-bit. Any other type, or invalid contents, sends
  // append_attribute to the hex form.
  if (v.cls != TagClass::Universal || v.constructed) return false;
  switch (v.tag) {
    case asn1_tag::kUtf8String: return is_valid_utf8(as_text(v.content));
    case asn1_tag::kPrintableString:
      for (const std::uint8_t c : v.content) {
        if (!is_printable_char(c)) return false;
      }
      return true;
    case asn1_tag::kIa5String:
    case asn1_tag::kTeletexString:
      for (const std::uint8_t c : v.content) {
        if (c > 0x7F) return false;
      }
      return true;
    default: return false;
  }
}

struct AttributeName {
  Oid oid;
  const char* name;
};

// The shortest registered names of attribute types (RFC 4519, RFC 5280).
const std::vector<AttributeName>& attribute_names() {
  // Built once on first call; attribute_name scans it in order.
  static const std::vector<AttributeName> names = [] {
    std::vector<AttributeName> v;
    const std::pair<std::uint64_t, const char*> x500[] = {
        {3, "CN"}, {4, "SN"}, {5, "SERIALNUMBER"}, {6, "C"}, {7, "L"}, {8, "ST"}, {9, "STREET"}, {10, "O"},
        {11, "OU"}, {12, "TITLE"}, {13, "DESCRIPTION"}, {15, "BUSINESSCATEGORY"}, {16, "POSTALADDRESS"},
        {17, "POSTALCODE"}, {18, "POSTOFFICEBOX"}, {19, "PHYSICALDELIVERYOFFICENAME"}, {20, "TELEPHONENUMBER"},
        {27, "DESTINATIONINDICATOR"}, {41, "NAME"}, {42, "GIVENNAME"}, {43, "INITIALS"},
        {44, "GENERATIONQUALIFIER"}, {45, "X500UNIQUEIDENTIFIER"}, {46, "DNQUALIFIER"}, {51, "HOUSEIDENTIFIER"},
        {65, "PSEUDONYM"}};
    for (const auto& [arc, name] : x500) v.push_back({{2, 5, 4, arc}, name});
    v.push_back({{0, 9, 2342, 19200300, 100, 1, 25}, "DC"});
    v.push_back({{0, 9, 2342, 19200300, 100, 1, 1}, "UID"});
    v.push_back({{1, 2, 840, 113549, 1, 9, 1}, "EMAILADDRESS"});
    return v;
  }();
  return names;
}

const char* attribute_name(const Oid& oid) {
  for (const auto& a : attribute_names()) {
    if (a.oid == oid) return a.name;
  }
  return nullptr;
}

void append_escaped(std::string& out, ByteView value) {
  // Backslash-escapes the special characters, a leading '#', and a leading or trailing space.
  // Control bytes become a backslash and two hex digits, so a,b becomes a\,b and byte 0x0A becomes
  // \0a. Bytes at or above 0x80 pass through unchanged.
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::uint8_t c = value[i];
    const bool first = i == 0, last = i + 1 == value.size();
    if (c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\' ||
        (first && c == '#') || ((first || last) && c == ' ')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void append_attribute(std::string& out, const Oid& type, const BerElement& value) {
  const char* name = attribute_name(type);
  if (name && text_value(value)) {
    out += name;
    out += '=';
    append_escaped(out, value.content);
    return;
  }
  for (std::size_t i = 0; i < type.size(); ++i) {
    if (i) out += '.';
    out += std::to_string(type[i]);
  }
  out += "=#";
  static constexpr char kHex[] = "0123456789abcdef";
  for (const std::uint8_t b : value.whole) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
}

// Days since 1970-01-01, counting years from March so that the leap day falls last. For
// 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468
// = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CertFields {
  std::vector<std::uint8_t> serial;
  // A view into the certificate DER it was read from.
  ByteView subject;
  CertTime not_after;
};

// Reads the fields the store uses out of a certificate's DER.
std::optional<CertFields> read_cert_fields(ByteView der) {
  // Reads TBSCertificate in order: an optional [0] version, serialNumber, signature and issuer
  // (skipped unchecked), validity, then subject. Only the checks made here apply; the full
  // structure is left to d2i_X509 in decode_certificate.
  auto top = ber_read_single(der);
  if (!top.ok()) return std::nullopt;
  auto cert = ber_sequence(top.value());
  if (!cert.ok()) return std::nullopt;
  auto tbs_el = cert.value().next();
  if (!tbs_el.ok()) return std::nullopt;
  auto tbs = ber_sequence(tbs_el.value());
  if (!tbs.ok()) return std::nullopt;
  BerChildren& f = tbs.value();
  auto serial_el = f.next();
  if (serial_el.ok() && serial_el.value().is(TagClass::Context, 0)) serial_el = f.next();  // version
  if (!serial_el.ok()) return std::nullopt;
  const BerElement& s = serial_el.value();
  // 1 to 21 octets in minimal two's complement form.
  if (!s.is_universal(asn1_tag::kInteger) || s.constructed || s.content.empty() || s.content.size() > 21) {
    return std::nullopt;
  }
  // Non-minimal two's complement is refused: 00 before a byte below 0x80, or FF before one at or
  // above 0x80.
  if (s.content.size() > 1 && ((s.content[0] == 0x00 && s.content[1] < 0x80) ||
                               (s.content[0] == 0xFF && s.content[1] >= 0x80))) {
    return std::nullopt;
  }
  CertFields out;
  out.serial.assign(s.content.begin(), s.content.end());
  for (int skip = 0; skip < 2; ++skip) {  // signature, issuer
    if (!f.next().ok()) return std::nullopt;
  }
  auto validity_el = f.next();
  if (!validity_el.ok()) return std::nullopt;
  auto validity = ber_sequence(validity_el.value());
  // Validity must hold exactly two elements: notBefore, which is only skipped, and notAfter.
  if (!validity.ok() || !validity.value().next().ok()) return std::nullopt;
  auto not_after_el = validity.value().next();
  if (!not_after_el.ok() || !validity.value().finish().ok()) return std::nullopt;
  const auto not_after = read_cert_time(not_after_el.value().whole);
  if (!not_after) return std::nullopt;
  out.not_after = *not_after;
  auto subject_el = f.next();
  if (!subject_el.ok()) return std::nullopt;
  out.subject = subject_el.value().whole;
  return out;
}

struct DecodedCertificate {
  X509Ptr x509;
  CertFields fields;
  std::string subject;
};

// A certificate that is not strict DER X.509, or that carries anything after
// its structure, gives nullopt.
std::optional<DecodedCertificate> decode_certificate(ByteView der) {
  // This file's reader checks strict DER and the fields before OpenSSL parses the same bytes, and
  // the subject must also render as text.
  if (!der_shaped(der)) return std::nullopt;
  auto fields = read_cert_fields(der);
  if (!fields) return std::nullopt;
  auto subject = distinguished_name_text(fields->subject);
  if (!subject) return std::nullopt;

  OpenSslErrorScope errors;
  X509* x = X509_new_ex(crypto_context().libctx, nullptr);
  if (!x) return std::nullopt;
  const unsigned char* p = der.data();
  if (der.size() > LONG_MAX || !d2i_X509(&x, &p, static_cast<long>(der.size()))) {
    X509_free(x);  // d2i_X509 frees and clears it on failure; this covers the size test
    return std::nullopt;
  }
  X509Ptr owned(x);
  // d2i_X509 moved p past what it used, so anything left after the certificate is refused.
  if (static_cast<std::size_t>(p - der.data()) != der.size()) return std::nullopt;
  return DecodedCertificate{std::move(owned), std::move(*fields), std::move(*subject)};
}

}  // namespace

// --- CertTime ---------------------------------------------------------------

CertTime CertTime::from(clock::SysTime t) {
  // Splits into whole seconds and a non-negative nanosecond part, flooring for times before 1970:
  // −1 ns becomes seconds −1 and nanos 999999999.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t nanos = ns % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --secs;
  }
  return CertTime{secs, static_cast<std::uint32_t>(nanos)};
}

clock::CivilTime CertTime::civil(long utc_offset_seconds) const {
  // Shifts by the offset, then floors to days and seconds of the day. For example, seconds 0 with
  // offset −3600 gives s = −3600, days −1 and rem 82800, which is 1969-12-31 23:00:00.
  const std::int64_t s = seconds + utc_offset_seconds;
  std::int64_t days = s / 86400, rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil date from a day count (proleptic Gregorian calendar).
  const std::int64_t z = days + 719468;
  // Counts from 0000-03-01 in 400-year eras, so the leap day ends each year. For days 0: z 719468,
  // era 4, doe 135080, yoe 369, doy 306, mp 10, d 1, m 1, and year 369 + 1600 + 1 = 1970.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  clock::CivilTime c;
  c.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  c.month = static_cast<int>(m);
  c.day = static_cast<int>(d);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  c.nanos = static_cast<long>(nanos);
  c.utc_offset_seconds = utc_offset_seconds;
  // days % 7 lies in −6..6, so adding 11 keeps it positive. Day 0 gives 4 and day −1 gives 3, with
  // 0 standing for Sunday.
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return c;
}

// --- CertificateHolder ------------------------------------------------------

CertificateHolder::CertificateHolder(EVP_PKEY* signing_key, X509* certificate, std::vector<std::uint8_t> serial,
                                     std::string subject, CertTime not_after) noexcept
    : signing_key_(signing_key),
      certificate_(certificate),
      serial_(std::move(serial)),
      subject_(std::move(subject)),
      not_after_(not_after) {}

CertificateHolder::~CertificateHolder() {
  EVP_PKEY_free(signing_key_);  // clears the private exponent, the primes and the CRT values
  X509_free(certificate_);
}

// --- operations -------------------------------------------------------------

std::optional<CertTime> read_cert_time(ByteView time_der) {
  // Accepts only a whole UTCTime YYMMDDHHMMSSZ or GeneralizedTime YYYYMMDDHHMMSS[.fraction]Z, with
  // no offsets and no omitted seconds.
  auto e = ber_read_single(time_der);
  if (!e.ok() || e.value().constructed || e.value().cls != TagClass::Universal) return std::nullopt;
  const std::string_view t = as_text(e.value().content);
  const bool utc = e.value().tag == asn1_tag::kUtcTime;
  if (!utc && e.value().tag != asn1_tag::kGeneralizedTime) return std::nullopt;

  std::size_t pos = 0;
  auto digits = [&](std::size_t n, int& out) {
    // pos never passes t.size(), so the subtraction cannot wrap.
    if (t.size() - pos < n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i, ++pos) {
      if (t[pos] < '0' || t[pos] > '9') return false;
      out = out * 10 + (t[pos] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(utc ? 2 : 4, year) || !digits(2, month) || !digits(2, day) || !digits(2, hour) ||
      !digits(2, minute) || !digits(2, second)) {
    return std::nullopt;
  }
  // Two-digit years below 50 are 20xx and the rest 19xx, so 49 gives 2049 and 50 gives 1950.
  if (utc) year += year < 50 ? 2000 : 1900;
  std::uint32_t nanos = 0;
  if (!utc && pos < t.size() && t[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      if (++count > 9) return std::nullopt;
      nanos = nanos * 10 + static_cast<std::uint32_t>(t[pos] - '0');
      ++pos;
    }
    if (count == 0 || t[pos - 1] == '0') return std::nullopt;  // DER: no empty fraction, no trailing zero
    // Scales the fraction to nanoseconds, so .5 gives 500000000.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }
  // Exactly one Z must end the text.
  if (pos + 1 != t.size() || t[pos] != 'Z') return std::nullopt;

  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February 29 is accepted only in leap years, and second 60 is refused.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Seconds since 1970-01-01T00:00:00Z.
  return CertTime{days * 86400 + hour * 3600 + minute * 60 + second, nanos};
}

// RDNs are written last first, separated by commas. Attributes inside one RDN keep their encoded
// order, joined by '+'. A Name holding C then CN gives CN=…,C=…, and an empty SEQUENCE gives an
// empty string.
std::optional<std::string> distinguished_name_text(ByteView name_der) {
  auto top = ber_read_single(name_der);
  if (!top.ok()) return std::nullopt;
  auto rdns = ber_sequence(top.value());
  if (!rdns.ok()) return std::nullopt;
  std::vector<std::string> parts;
  while (!rdns.value().at_end()) {
    auto rdn_el = rdns.value().next();
    if (!rdn_el.ok()) return std::nullopt;
    auto rdn = ber_set(rdn_el.value());
    if (!rdn.ok()) return std::nullopt;
    std::string text;
    bool first = true;
    while (!rdn.value().at_end()) {
      auto atv_el = rdn.value().next();
      if (!atv_el.ok()) return std::nullopt;
      auto atv = ber_sequence(atv_el.value());
      if (!atv.ok()) return std::nullopt;
      auto type_el = atv.value().next();
      if (!type_el.ok()) return std::nullopt;
      auto type = ber_oid(type_el.value());
      auto value = atv.value().next();
      if (!type.ok() || !value.ok() || !atv.value().finish().ok()) return std::nullopt;
      if (!first) text += '+';
      first = false;
      append_attribute(text, type.value(), value.value());
    }
    parts.push_back(std::move(text));
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    // Testing the position, not only out.empty(), gives an empty RDN its comma as well.
    if (!out.empty() || it != parts.rbegin()) out += ',';
    out += *it;
  }
  return out;
}

// Divides the big-endian bytes, taken as an unsigned magnitude, by 10 again and again, collecting
// remainders as digits from the least significant. For 01 00 (256) the remainders 6, 5, 2 are
// reversed into 256. Empty or all-zero input gives 0.
std::string serial_to_decimal(std::span<const std::uint8_t> serial) {
  std::vector<std::uint8_t> n(serial.begin(), serial.end());
  std::string digits;
  std::size_t start = 0;
  for (;;) {
    while (start < n.size() && n[start] == 0) ++start;
    if (start == n.size()) break;
    unsigned rem = 0;
    for (std::size_t i = start; i < n.size(); ++i) {
      const unsigned cur = rem * 256 + n[i];
      n[i] = static_cast<std::uint8_t>(cur / 10);
      rem = cur % 10;
    }
    digits += static_cast<char>('0' + rem);
  }
  if (digits.empty()) return "0";
  return std::string(digits.rbegin(), digits.rend());
}

Result<std::string> sign_base64(const CertificateHolder& holder, std::string_view message) {
  // A failure from sign_with passes through unchanged; otherwise the Base64 text encodes the raw
  // signature octets.
  TOLVA_TRY(const std::string signature, sign_with(holder.signing_key(), message));
  return base64_encode(signature);
}

Result<std::shared_ptr<const CertificateHolder>> load_certificate(const std::string& path, std::string_view password,
                                                                  std::string_view personal_id) {
  using K = CertificateError::Kind;
  TOLVA_TRY(const SecureBytes file, read_cert_file(path));

  const auto container = parse_pkcs12(file);
  // Any failure to parse the container is reported as CertFileReadError.
  if (!container.ok()) return cert_error(K::CertFileReadError);

  // One reading of the bags serves the keys and the certificates, so every
  // encrypted part is decrypted once, within one budget for the whole file.
  PbeIterationBudget budget;
  const auto bags = read_safe_bags(container.value(), password, &budget);
  if (!bags.ok()) return cert_error(K::KeyError);
  const auto keys = decrypt_shrouded_keys(bags.value(), password, &budget);
  // An empty key list is reported as a wrong password.
  if (keys.empty()) return cert_error(K::PasswordError);
  // Only the first decrypted key is used.
  EvpPkeyPtr key = decode_signing_key(keys.front());
  if (!key) return cert_error(K::PrivateKeyGenerateError);

  for (const SecureBytes& der : x509_certificates(bags.value())) {
    auto decoded = decode_certificate(der);
    // Certificates that fail the strict reading are skipped. The subject text only has to contain
    // personal_id, so an empty one matches the first decodable certificate.
    if (!decoded || decoded->subject.find(personal_id) == std::string::npos) continue;
    // release() hands both OpenSSL objects to the holder only here; on every earlier return their
    // owners free them.
    return CertificateLoader::make(key.release(), decoded->x509.release(), std::move(decoded->fields.serial),
                                   std::move(decoded->subject), decoded->fields.not_after);
  }
  return cert_error(K::SubjectNotMatchError);
}

}  // namespace tolva
