/*
 * Tests certificate loading, signing and text output. The CertificateStore fixture makes PKCS#12
 * files in one shared temporary directory the first time each name is asked for, and options_for
 * sets each file's subject, serial, validity, format and key from that name alone. The error tests
 * build files from SafeBags taken out of the 'nocertpbe' file, whose certificate bag is not
 * encrypted, and mix in re-encoded or altered keys and certificates. They then compare the
 * CertificateError kind that load_certificate returns. The CertificateText tests call
 * distinguished_name_text and read_cert_time directly on DER that is built by hand.
 */
#include "cert/certificate.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "common/base64.h"
#include "p12_build.h"

namespace tolva {
namespace certificate_test {

using namespace testing::p12;
using CK = CertificateError::Kind;

// The id found in the CN of the default subject, so loads that pass it match unless the subject is
// changed.
const char kId[] = "A123456789";
const char kPassword[] = "test-password";

// The temporary stream creates or truncates the file, and it is flushed and closed at the end of
// the statement, so the bytes are on disk when the function returns.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives nullopt for a successful load and the CertificateError kind otherwise, so each case can be
// checked with one EXPECT_EQ against a CK value.
std::optional<CK> error_kind(const Result<std::shared_ptr<const CertificateHolder>>& r) {
  if (r.ok()) return std::nullopt;
  const auto* e = r.error().get<CertificateError>();
  if (!e) return CK::CertExpiredError;  // never produced by the loader: marks a wrong error type
  return e->kind;
}

// --- DER pieces of RSA keys ---------------------------------------------------

std::string der_integer(const BIGNUM* bn) {
  // BN_num_bytes gives the minimal big-endian length, and for zero that length is 0, which leaves
  // c empty.
  std::string c(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(c.data()));
  // DER INTEGERs are signed, so a leading zero octet keeps the value non-negative and also gives
  // zero one content octet. For example, 0x80 becomes 00 80, while e = 65537 stays 01 00 01.
  if (c.empty() || (static_cast<unsigned char>(c[0]) & 0x80)) c.insert(c.begin(), '\0');
  return tlv(0x02, c);
}

// The nine INTEGERs of a PKCS#1 RSAPrivateKey, taken from a PKCS#8 encoding.
std::vector<std::string> rsa_fields(const std::string& pkcs8) {
  // Element 2 of the PrivateKeyInfo is the OCTET STRING whose contents are the RSAPrivateKey
  // SEQUENCE, and children splits that into one encoded INTEGER per field.
  const auto outer = children(pkcs8);  // version, algorithm, privateKey
  return children(str(ber_octet_string(element(outer.at(2))).value()));
}
std::string rsa_private_key(const std::vector<std::string>& fields) {
  // The fields are joined without any check of their count or order, so tests can drop, replace or
  // reorder them.
  std::string all;
  for (const auto& f : fields) all += f;
  return tlv(0x30, all);
}
std::string pkcs8_of(const std::string& rsa_key, bool null_parameters = true) {
  // The second form leaves out the NULL parameters, which the 'rsaEncryption without parameters'
  // case expects the loader to refuse.
  const std::string algorithm = null_parameters ? seq({oid({1, 2, 840, 113549, 1, 1, 1}), null()})
                                                : seq({oid({1, 2, 840, 113549, 1, 1, 1})});
  return seq({integer(0), algorithm, octets(rsa_key)});
}
// Flips the last bit of an INTEGER's contents.
std::string tampered(const std::string& integer_element) {
  std::string out = integer_element;
  // The last octet of an element is its last content octet, so this changes the value's lowest
  // bit. An odd modulus or prime becomes even as a result.
  out.back() ^= 1;
  return out;
}

// A two-prime key whose modulus has `prime_bits` * 2 bits.
std::string small_rsa_key(int prime_bits) {
  // Each prime has prime_bits bits. With 176, the modulus has 352 bits, which is 44 octets, as the
  // case below that uses it expects.
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *q = BN_new(), *n = BN_new(), *e = BN_new(), *d = BN_new(), *p1 = BN_new(),
         *q1 = BN_new(), *phi = BN_new(), *dp = BN_new(), *dq = BN_new(), *qinv = BN_new();
  BN_set_word(e, 65537);
  do {
    BN_generate_prime_ex(p, prime_bits, 0, nullptr, nullptr, nullptr);
    BN_generate_prime_ex(q, prime_bits, 0, nullptr, nullptr, nullptr);
    BN_sub(p1, p, BN_value_one());
    BN_sub(q1, q, BN_value_one());
    BN_mul(phi, p1, q1, ctx);
  } while (BN_cmp(p, q) == 0 || !BN_mod_inverse(d, e, phi, ctx));
  BN_mul(n, p, q, ctx);
  // The CRT values are worked out from d: dP = d mod (p-1), dQ = d mod (q-1) and qInv = q^-1 mod
  // p.
  BN_mod(dp, d, p1, ctx);
  BN_mod(dq, d, q1, ctx);
  BN_mod_inverse(qinv, q, p, ctx);
  // Version 0 with the nine fields in PKCS#1 order, each written by der_integer so that large
  // values keep a non-negative sign.
  const std::string key = seq({integer(0), der_integer(n), der_integer(e), der_integer(d), der_integer(p),
                               der_integer(q), der_integer(dp), der_integer(dq), der_integer(qinv)});
  for (BIGNUM* b : {p, q, n, e, d, p1, q1, phi, dp, dq, qinv}) BN_free(b);
  BN_CTX_free(ctx);
  return key;
}

// The files the tests use, each made when first asked for (ctest runs every
// test in a process of its own).
testing::CertOptions options_for(const std::string& name) {
  // A name not listed gets the defaults. 'first' and 'second' share the nocertpbe format and
  // differ only in serial. Every name except 'rsa1024' uses the shared test key, so files made
  // from different names can be given each other's key bags.
  testing::CertOptions o;
  if (name == "legacy") o.format = "legacy";
  if (name == "nocertpbe" || name == "first" || name == "second") o.format = "nocertpbe";
  if (name == "nocerts") o.format = "nocerts";
  if (name == "other_id") o.subject = "/C=TW/O=Tolva Test/CN=B987654321";
  if (name == "id_in_ou") o.subject = "/C=TW/OU=A123456789/CN=Somebody";
  if (name == "utf8") o.subject = "/C=TW/O=永豐測試/CN=A123456789";
  if (name == "serial16") o.serial_hex = "0123456789ABCDEF0123456789ABCDEF";
  if (name == "serial_top_bit") o.serial_hex = "8000000000000001";
  if (name == "first") o.serial_hex = "0A";
  if (name == "second") o.serial_hex = "0B";
  if (name == "expired") {
    o.start = "20200101000000Z";
    o.end = "20210101000000Z";
  }
  if (name == "rsa1024") {
    o.bits = 1024;
  } else {
    o.key_pem = testing::shared_test_key();
  }
  return o;
}

class CertificateStore : public ::testing::Test {
 protected:
  // One directory serves the whole suite, so files made by one test are reused by the later tests
  // in the same process.
  static void SetUpTestSuite() { dir_ = std::make_unique<testing::TempDir>(); }
  static void TearDownTestSuite() {
    // The cached entries are cleared before the directory that holds their files is removed.
    files_.clear();
    dir_.reset();
  }

  // Makes the file on first request and returns the cached one after that. std::map nodes do not
  // move, so the returned reference stays valid while later names are added. This needs
  // SetUpTestSuite to have run, because dir_ must be set.
  static const testing::CertFiles& files(const std::string& name) {
    auto it = files_.find(name);
    if (it == files_.end()) {
      it = files_.emplace(name, testing::make_test_cert(dir_->path().string(), name, options_for(name))).first;
    }
    return it->second;
  }
  static std::string path(const std::string& name) { return files(name).p12; }
  // Writes a hand-made file and returns its path.
  static std::string write(const std::string& name, const std::string& bytes) {
    // Hand-made files with the same name overwrite each other, so a loop that reuses a name only
    // ever sees the bytes of its current case.
    const std::string p = dir_->file(name + ".p12");
    write_file(p, bytes);
    return p;
  }
  static std::shared_ptr<const CertificateHolder> load_ok(const std::string& file, const std::string& id = kId) {
    auto r = load_certificate(file, kPassword, id);
    // Throwing here stops the test with the loader's message, instead of calling value() on a
    // failed result.
    if (!r.ok()) throw std::runtime_error("load failed: " + r.error().display());
    return r.value();
  }

  static std::unique_ptr<testing::TempDir> dir_;
  static std::map<std::string, testing::CertFiles> files_;
};
std::unique_ptr<testing::TempDir> CertificateStore::dir_;
std::map<std::string, testing::CertFiles> CertificateStore::files_;

TEST_F(CertificateStore, LoadsEachKindOfFileAndSignsVerifiably) {
  for (const char* name : {"default", "legacy", "nocertpbe"}) {
    SCOPED_TRACE(name);
    // The three container formats must give the same subject, serial and signatures.
    const auto holder = load_ok(path(name));
    EXPECT_EQ(holder->subject(), "CN=A123456789,O=Tolva Test,C=TW");
    EXPECT_EQ(serial_to_decimal(holder->serial()), "1");
    for (const std::string& message : {std::string(kId), std::string(), std::string("中文,1,{\"a\":1}")}) {
      auto signature = sign_base64(*holder, message);
      ASSERT_TRUE(signature.ok());
      // A 2048-bit key gives a 256-octet signature, and base64 turns that into ceil(256/3) × 4 =
      // 344 characters. Since 256 mod 3 = 1, the text ends with two '='.
      EXPECT_EQ(signature.value().size(), 344u);
      EXPECT_EQ(signature.value().substr(342), "==");
      EXPECT_EQ(sign_base64(*holder, message).value(), signature.value());  // deterministic
      const auto raw = base64_decode(signature.value());
      ASSERT_TRUE(raw);
      // The signature is checked against the public key of the same file, and the second check
      // shows it fails for a different message.
      EXPECT_TRUE(testing::openssl_verify_sha1(files(name).pub_pem, message, *raw)) << message;
      EXPECT_FALSE(testing::openssl_verify_sha1(files(name).pub_pem, message + "x", *raw));
    }
  }
  const auto small = load_ok(path("rsa1024"));
  const auto signature = sign_base64(*small, kId).value();
  // A 1024-bit key gives 128 octets, which is 43 × 4 = 172 characters. Since 128 mod 3 = 2, there
  // is exactly one '=' at the end and position 170 is data.
  EXPECT_EQ(signature.size(), 172u);
  EXPECT_EQ(signature.back(), '=');
  EXPECT_NE(signature[170], '=');
  EXPECT_TRUE(testing::openssl_verify_sha1(files("rsa1024").pub_pem, kId, *base64_decode(signature)));
}

TEST_F(CertificateStore, Errors) {
  const std::string nocertpbe = testing::read_file(path("nocertpbe"));
  // In a nocertpbe file, bag 0 is the certificate and bag 1 is the shrouded key.
  const auto bags = raw_safe_bags(nocertpbe);  // certificate, shrouded key
  const std::string key8 = pkcs8_der(files("nocertpbe").key_pem);
  struct Case {
    const char* name;
    std::string file;
    std::string password;
    std::string id;
    CK kind;
  } cases[] = {
      {"wrong password, certificates encrypted (PBES2)", path("default"), "wrong", kId, CK::KeyError},
      {"wrong password, certificates encrypted (RC2)", path("legacy"), "wrong", kId, CK::KeyError},
      {"wrong password, only the key encrypted", path("nocertpbe"), "wrong", kId, CK::PasswordError},
      {"no certificate at all", path("nocerts"), kPassword, kId, CK::SubjectNotMatchError},
      {"another personal id", path("other_id"), kPassword, kId, CK::SubjectNotMatchError},
      {"the id in lower case", path("default"), kPassword, "a123456789", CK::SubjectNotMatchError},
      {"not a PKCS#12 file", write("garbage", "not a certificate file"), kPassword, kId, CK::CertFileReadError},
      {"an empty file", write("empty", ""), kPassword, kId, CK::CertFileReadError},
      {"bytes after the structure", write("trailing", nocertpbe + std::string(1, '\0')), kPassword, kId,
       CK::CertFileReadError},
      {"a folder", dir_->path().string(), kPassword, kId, CK::CertFileReadError},
      {"only an unencrypted keyBag", write("keybag", pfx_of_bags({safe_bag(kKeyBag, key8), bags[0]})), kPassword,
       kId, CK::PasswordError},
      {"an AuthenticatedSafe without contents", write("no_contents", pfx({})), kPassword, kId, CK::PasswordError},
  };
  // The kinds show that a wrong password gives KeyError when the certificates are encrypted and
  // PasswordError when only the key is. An unencrypted keyBag, or an AuthenticatedSafe with no
  // contents, also gives PasswordError.
  for (const auto& c : cases) {
    EXPECT_EQ(error_kind(load_certificate(c.file, c.password, c.id)), c.kind) << c.name;
  }

  // A missing file returns an error whose display text is compared word for word.
  auto missing = load_certificate(dir_->file("missing.p12"), kPassword, kId);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "The cert file location my be wrong No such file or directory");
  // A three-character path with an embedded NUL gives CertFileOpenFail rather than a read error.
  EXPECT_EQ(error_kind(load_certificate(std::string("a\0b", 3), kPassword, kId)), CK::CertFileOpenFail);
}

TEST_F(CertificateStore, RefusesKeysThatCannotSign) {
  const std::string pw = kPassword;
  const auto cert = raw_safe_bags(testing::read_file(path("nocertpbe")))[0];
  const std::string good8 = pkcs8_der(files("nocertpbe").key_pem);
  // Field 0 is the version, so fields[1] is n, fields[3] is d, fields[4] is p and fields[6] is dP.
  auto fields = rsa_fields(good8);  // version, n, e, d, p, q, dP, dQ, qInv
  // Copies the fields, replaces the one at index i and wraps the result as PKCS#8 with NULL
  // parameters.
  auto with = [&](std::size_t i, const std::string& value) {
    auto f = fields;
    f[i] = value;
    return pkcs8_of(rsa_private_key(f));
  };
  // Each key goes into its own shrouded bag under pw, in the order given, and the certificate
  // comes last. Every case reuses the same file name.
  auto file_with_keys = [&](const std::string& name, const std::vector<std::string>& pkcs8s) {
    std::vector<std::string> all;
    for (const auto& k : pkcs8s) all.push_back(shrouded_key_bag(k, pw));
    all.push_back(cert);
    return write(name, pfx_of_bags(all));
  };

  // EC key: openssl makes it.
  const std::string ec_pem = dir_->file("ec.pem");
  // This needs the openssl command on the PATH. A non-zero exit stops the test.
  ASSERT_EQ(testing::run_command({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                  "-out", ec_pem}),
            0);
  const std::string ec8 = pkcs8_der(ec_pem);
  auto multi_prime = fields;
  // Version 1 with the same nine two-prime fields, so only the version number differs from the
  // good key.
  multi_prime[0] = integer(1);

  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool loads;
  } cases[] = {
      {"the key as openssl wrote it", {good8}, true},
      {"the same key re-encoded here", {pkcs8_of(rsa_private_key(fields))}, true},
      {"an elliptic-curve key first", {ec8, good8}, false},
      {"rsaEncryption without parameters", {pkcs8_of(rsa_private_key(fields), false)}, false},
      {"a private exponent that does not agree", {with(3, tampered(fields[3]))}, false},
      {"a modulus that is not the product of the primes", {with(1, tampered(fields[1]))}, false},
      {"a prime of 1", {with(4, integer(1))}, false},
      {"a multi-prime version", {pkcs8_of(rsa_private_key(multi_prime))}, false},
      {"a modulus of 44 octets", {pkcs8_of(small_rsa_key(176))}, false},
      {"PKCS#8 in BER", {to_ber(good8, 0)}, false},
      {"PKCS#8 version 2", {seq({integer(2), children(good8)[1], children(good8)[2]})}, false},
  };
  for (const auto& c : cases) {
    const auto r = load_certificate(file_with_keys("keys", c.keys), pw, kId);
    // The EC case expects a failure even though a good RSA key follows it, so an unusable first
    // key is not skipped. Every refusal must be PrivateKeyGenerateError.
    EXPECT_EQ(r.ok(), c.loads) << c.name;
    if (!c.loads) {
      EXPECT_EQ(error_kind(r), CK::PrivateKeyGenerateError) << c.name;
    }
  }

  // Stored CRT values are not trusted: a wrong dP still gives right signatures.
  const auto holder = load_ok(file_with_keys("dp", {with(6, tampered(fields[6]))}));
  const auto signature = base64_decode(sign_base64(*holder, kId).value());
  EXPECT_TRUE(testing::openssl_verify_sha1(files("nocertpbe").pub_pem, kId, *signature));
}

TEST_F(CertificateStore, LeavesTheErrorQueueAsItFoundIt) {
  const auto cert = raw_safe_bags(testing::read_file(path("nocertpbe")))[0];
  // An RSAPrivateKey that OpenSSL's decoder refuses, and a certificate that
  // OpenSSL's X.509 decoder refuses: both make OpenSSL queue errors.
  const auto fields = rsa_fields(pkcs8_der(files("nocertpbe").key_pem));
  // An RSAPrivateKey with only the version, n and e.
  const std::string bad_key = pkcs8_of(rsa_private_key({fields[0], fields[1], fields[2]}));
  const std::string bad_key_file = write("queue_key", pfx_of_bags({shrouded_key_bag(bad_key, kPassword), cert}));
  const std::string good_key = shrouded_key_bag(pkcs8_der(files("nocertpbe").key_pem), kPassword);
  const auto cert_parts = children(cert_der(files("nocertpbe").cert_pem));  // tbs, algorithm, signature
  const std::string bad_cert = tlv(0x30, cert_parts[0] + cert_parts[1] + integer(5));  // signature not a BIT STRING
  const std::string bad_cert_file = write("queue_cert", pfx_of_bags({good_key, cert_bag(bad_cert)}));
  // The queue starts empty and then holds one marker error. After three failing loads, the marker
  // must still be the last entry and the only one, which shows the loads neither leave errors
  // behind nor remove the caller's.
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 42);
  EXPECT_EQ(error_kind(load_certificate(bad_key_file, kPassword, kId)), CK::PrivateKeyGenerateError);
  // The certificate cannot be decoded, so no certificate matches and the kind is
  // SubjectNotMatchError.
  EXPECT_EQ(error_kind(load_certificate(bad_cert_file, kPassword, kId)), CK::SubjectNotMatchError);
  EXPECT_EQ(error_kind(load_certificate(path("default"), "wrong", kId)), CK::KeyError);
  const unsigned long last = ERR_peek_last_error();
  EXPECT_EQ(ERR_GET_LIB(last), ERR_LIB_USER);
  EXPECT_EQ(ERR_GET_REASON(last), 42);
  ERR_get_error();
  EXPECT_EQ(ERR_peek_error(), 0ul);
}

TEST_F(CertificateStore, ChoosesTheCertificateBySubject) {
  // Serial 0A is 10 in decimal, and 0B, from the next line, is 11.
  const auto first = raw_safe_bags(testing::read_file(path("first")));    // serial 0A
  const auto second = raw_safe_bags(testing::read_file(path("second")));  // serial 0B, same subject and key
  const std::string other_cert = cert_bag(cert_der(files("other_id").cert_pem));

  struct Case {
    const char* name;
    std::vector<std::string> bags;
    std::string id;
    // Decimal text, as serial_to_decimal returns it.
    std::string serial;  // empty: SubjectNotMatchError
  } cases[] = {
      {"two certificates with the id: the first in file order", {first[1], second[0], first[0]}, kId, "11"},
      {"a certificate for another id comes first", {first[1], other_cert, second[0]}, kId, "11"},
      {"an undecodable certificate is skipped", {first[1], cert_bag("not DER"), first[0]}, kId, "10"},
      {"a certificate with bytes after it is skipped",
       {first[1], cert_bag(cert_der(files("second").cert_pem) + std::string(1, '\0')), first[0]}, kId, "10"},
      {"an empty id takes the first certificate that decodes", {first[1], cert_bag("x"), other_cert, first[0]}, "",
       "1"},
      {"the id in another attribute", {first[1], cert_bag(cert_der(files("id_in_ou").cert_pem))}, kId, "1"},
      {"no certificate matches", {first[1], other_cert}, kId, ""},
  };
  // Each case writes the same 'choose' file, so only its own bags are loaded.
  for (const auto& c : cases) {
    const auto r = load_certificate(write("choose", pfx_of_bags(c.bags)), kPassword, c.id);
    if (c.serial.empty()) {
      EXPECT_EQ(error_kind(r), CK::SubjectNotMatchError) << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().display();
      EXPECT_EQ(serial_to_decimal(r.value()->serial()), c.serial) << c.name;
    }
  }
  // The subject text lists the last RDN first, as it does for the default file.
  EXPECT_EQ(load_ok(path("id_in_ou"))->subject(), "CN=Somebody,OU=A123456789,C=TW");
  EXPECT_EQ(load_ok(path("utf8"))->subject(), "CN=A123456789,O=永豐測試,C=TW");
}

TEST_F(CertificateStore, SerialsOfAnyLength) {
  const auto serial16 = load_ok(path("serial16"));
  // serial() returns the INTEGER's content octets, which here are exactly the 16 octets of the hex
  // value.
  EXPECT_EQ(serial16->serial().size(), 16u);
  BIGNUM* bn = nullptr;
  // OpenSSL converts the same hex value to decimal independently, as the expected text.
  BN_hex2bn(&bn, "0123456789ABCDEF0123456789ABCDEF");
  char* dec = BN_bn2dec(bn);
  EXPECT_EQ(serial_to_decimal(serial16->serial()), dec);
  OPENSSL_free(dec);
  BN_free(bn);

  // A positive 8-octet serial with its top bit set is encoded in 9 octets.
  const auto top = load_ok(path("serial_top_bit"));
  ASSERT_EQ(top->serial().size(), 9u);
  EXPECT_EQ(top->serial()[0], 0);
  // 0x8000000000000001 is 2^63 + 1. The leading zero octet is kept in serial() and adds nothing to
  // the value.
  EXPECT_EQ(serial_to_decimal(top->serial()), "9223372036854775809");

  struct Case {
    std::vector<std::uint8_t> octets;
    const char* text;
  } cases[] = {
      {{0x01, 0x00}, "256"},
      {{0x00}, "0"},
      {{}, "0"},
      {{0, 0, 0}, "0"},
      {{0xFF}, "255"},
      {std::vector<std::uint8_t>(8, 0xFF), "18446744073709551615"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0, 0}, "18446744073709551616"},
      {std::vector<std::uint8_t>(20, 0xFF), "1461501637330902918203684832716283019655932542975"},
  };
  // An empty vector and all-zero octets both give "0". Values wider than 64 bits, up to 20 octets
  // of FF (2^160 - 1), are converted exactly.
  for (const auto& c : cases) EXPECT_EQ(serial_to_decimal(c.octets), c.text);
}

TEST_F(CertificateStore, ValidityAndRelativePaths) {
  const auto valid = load_ok(path("default"));
  // 2099-12-31T23:59:59Z, written as GeneralizedTime.
  EXPECT_EQ(valid->not_after().seconds, 4102444799);
  // An offset of +8 h moves 23:59:59 on 31 December 2099 to 07:59:59 the next day, in the year
  // 2100.
  EXPECT_EQ(clock::log_timestamp(valid->not_after().civil(8 * 3600)), "2100-01-01 07:59:59 +08:00");
  EXPECT_FALSE(valid->expired_at(clock::now()));

  // 2021-01-01T00:00:00Z, written as UTCTime; expiry is "not earlier than notAfter".
  const auto expired = load_ok(path("expired"));
  EXPECT_EQ(expired->not_after().seconds, 1609459200);
  EXPECT_TRUE(expired->expired_at(clock::now()));
  const auto at = clock::SysTime(std::chrono::seconds(1609459200));
  EXPECT_TRUE(expired->expired_at(at));
  // expired_at is true at exactly notAfter and false one nanosecond before it.
  EXPECT_FALSE(expired->expired_at(at - std::chrono::nanoseconds(1)));

  // Makes sure default.p12 exists in dir_ before the working directory changes, so that the
  // relative name below can be found.
  path("default");
  testing::ScopedCwd cwd(dir_->path());
  EXPECT_TRUE(load_certificate("default.p12", kPassword, kId).ok());
}

TEST(CertificateText, DistinguishedNames) {
  using testing::der::bmp;
  // Builds one AttributeTypeAndValue SEQUENCE from an OID and an already-encoded value.
  auto atv = [](std::initializer_list<std::uint64_t> type, const std::string& value) {
    return seq({oid(type), value});
  };
  const std::initializer_list<std::uint64_t> cn{2, 5, 4, 3}, o{2, 5, 4, 10}, c{2, 5, 4, 6},
      dc{0, 9, 2342, 19200300, 100, 1, 25}, email{1, 2, 840, 113549, 1, 9, 1};
  struct Case {
    const char* name;
    std::string der;
    std::string text;
  } cases[] = {
      {"last RDN first", seq({set({atv(c, printable("TW"))}), set({atv(cn, utf8("A1"))})}), "CN=A1,C=TW"},
      {"multi-valued RDN", seq({set({atv(cn, utf8("A1")), atv(o, utf8("B"))})}), "CN=A1+O=B"},
      {"special characters", seq({set({atv(cn, utf8("a\"b+c,d;e<f>g\\h"))})}), "CN=a\\\"b\\+c\\,d\\;e\\<f\\>g\\\\h"},
      {"leading number sign and spaces", seq({set({atv(cn, utf8("# a #"))})}), "CN=\\# a #"},
      {"leading and trailing space", seq({set({atv(cn, utf8(" x "))})}), "CN=\\ x\\ "},
      {"a single space", seq({set({atv(cn, utf8(" "))})}), "CN=\\ "},
      {"control characters", seq({set({atv(cn, utf8(std::string("a\x01\x1F\x7F", 4)))})}), "CN=a\\01\\1f\\7f"},
      {"non-ASCII as it stands", seq({set({atv(o, utf8("永豐"))})}), "O=永豐"},
      {"IA5String", seq({set({atv(dc, ia5("example"))})}), "DC=example"},
      {"emailAddress", seq({set({atv(email, ia5("a@b.c"))})}), "EMAILADDRESS=a@b.c"},
      {"IA5String with non-ASCII", seq({set({atv(cn, ia5("\xC3\xA9"))})}), "2.5.4.3=#1602c3a9"},
      {"PrintableString with a character it cannot hold", seq({set({atv(cn, printable("a*b"))})}),
       "2.5.4.3=#1303612a62"},
      {"invalid UTF-8", seq({set({atv(cn, utf8("\xC3"))})}), "2.5.4.3=#0c01c3"},
      {"a BMPString id cannot be found", seq({set({atv(cn, bmp(u"A1"))})}), "2.5.4.3=#1e0400410031"},
      {"an unregistered type", seq({set({atv({1, 2, 3, 4}, utf8("v"))})}), "1.2.3.4=#0c0176"},
      {"an empty name", seq({}), ""},
  };
  // A value that cannot be shown as text comes out as the dotted OID, then '#', then the hex of
  // the whole value element. For example, '#0c01c3' is tag 0C, length 01 and content C3.
  for (const auto& cs : cases) {
    const auto text = distinguished_name_text(view(cs.der));
    ASSERT_TRUE(text) << cs.name;
    EXPECT_EQ(*text, cs.text) << cs.name;
  }
  // An attribute with a type but no value gives no text at all.
  EXPECT_FALSE(distinguished_name_text(view(seq({set({seq({oid(cn)})})}))));
}

TEST(CertificateText, Times) {
  struct Case {
    std::string der;
    std::optional<CertTime> time;
  } cases[] = {
      {tlv(0x17, "210101000000Z"), CertTime{1609459200, 0}},
      {tlv(0x17, "491231235959Z"), CertTime{2524607999, 0}},
      {tlv(0x17, "500101000000Z"), CertTime{-631152000, 0}},
      {tlv(0x18, "20991231235959Z"), CertTime{4102444799, 0}},
      {tlv(0x18, "99991231235959Z"), CertTime{253402300799, 0}},
      {tlv(0x18, "20240229120000.5Z"), CertTime{1709208000, 500000000}},
      {tlv(0x18, "20240229120000.123456789Z"), CertTime{1709208000, 123456789}},
      {tlv(0x18, "20230229120000Z"), std::nullopt},       // no 29 February in 2023
      {tlv(0x18, "20240229120000.50Z"), std::nullopt},    // trailing zero
      {tlv(0x18, "20240229120000.Z"), std::nullopt},
      {tlv(0x18, "20240229120000"), std::nullopt},
      {tlv(0x18, "20240229120000+0800"), std::nullopt},
      {tlv(0x17, "2101010000Z"), std::nullopt},
      {tlv(0x17, "210101000060Z"), std::nullopt},
      {tlv(0x0C, "210101000000Z"), std::nullopt},
  };
  // UTCTime years 49 and below map to 20xx and 50 and above to 19xx, so 500101000000Z is
  // -631152000. A fraction must end in a non-zero digit: .5 gives 500000000 ns. A missing Z, an
  // offset, missing seconds, a second of 60 or a string tag other than 17 or 18 gives nullopt.
  for (const auto& c : cases) {
    const auto t = read_cert_time(view(c.der));
    EXPECT_EQ(t.has_value(), c.time.has_value()) << c.der;
    if (t && c.time) {
      EXPECT_EQ(*t, *c.time) << c.der;
    }
  }
  const clock::CivilTime civil = CertTime{253402300799, 0}.civil(8 * 3600);
  // Adding 8 hours to 9999-12-31T23:59:59Z rolls the civil date over into the year 10000.
  EXPECT_EQ(civil.year, 10000);
  EXPECT_EQ(clock::log_timestamp(CertTime{1709208000, 500000000}.civil(8 * 3600)), "2024-02-29 20:00:00.500 +08:00");
  EXPECT_EQ((CertTime{1709208000, 0}.civil().weekday), 4);  // a Thursday
  // One second before the epoch falls in 1969, so negative seconds are rounded down, not toward
  // zero.
  EXPECT_EQ((CertTime{-1, 0}.civil().year), 1969);
}

}  // namespace certificate_test
}  // namespace tolva
