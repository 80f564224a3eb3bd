/*
 * Tests the PKCS#12 reader against files made by openssl in three formats and against DER built by
 * hand. parse_pkcs12 reads the PFX envelope, read_safe_bags decrypts its contents into bags, and
 * decrypt_shrouded_keys and x509_certificates take keys and certificates either from a container
 * or from bags already read. The Pkcs12Files fixture makes each file once per suite in a temporary
 * directory and caches its bytes. lists() runs both extraction calls on one file and records
 * either their results or their error kinds. Hand-built inputs are spliced from parts of real
 * files with the p12_build helpers, so each case changes one thing at a time.
 */
#include "cert/pkcs12.h"

#include <gtest/gtest.h>

#include <memory>

#include "p12_build.h"

namespace tolva {
namespace pkcs12_test {

using namespace testing::p12;
using K = Asn1Error::Kind;
using AlgKind = AlgorithmSpec::Kind;

// The password the fixture files are made with; it opens both the encrypted contents and the
// shrouded key.
const char kPassword[] = "test-password";

// Files made when first asked for (ctest runs every test in a process of its own).
class Pkcs12Files : public ::testing::Test {
 protected:
  // The directory must exist before any file() or cert_der() call, since both write into it or
  // read from it.
  static void SetUpTestSuite() { dir_ = std::make_unique<testing::TempDir>(); }
  // Both statics are reset, so no cached bytes or temporary directory outlive the suite.
  static void TearDownTestSuite() {
    files_.clear();
    dir_.reset();
  }

  // "default", "legacy", "nocertpbe" with kPassword; "other" (nocertpbe, password "other").
  static const std::string& file(const std::string& name) {
    // A cache hit returns the stored bytes without running openssl again.
    auto it = files_.find(name);
    if (it == files_.end()) {
      testing::CertOptions o;
      o.key_pem = testing::shared_test_key();
      // "other" is a nocertpbe file with its own subject and password, so its key bag cannot be
      // decrypted with kPassword while its certificate stays readable.
      o.format = name == "other" ? "nocertpbe" : name;
      if (name == "other") {
        o.subject = "/CN=B222222222";
        o.password = "other";
      }
      // Only the .p12 bytes are kept; emplace's iterator points at the new entry, so the return
      // below works on both paths.
      it = files_.emplace(name, testing::read_file(testing::make_test_cert(dir_->path().string(), name, o).p12)).first;
    }
    return it->second;
  }
  static const std::string& key_der() {
    // The function-local static computes the PKCS#8 DER of the shared key once, on first use.
    static const std::string der = pkcs8_der(testing::shared_test_key());
    return der;
  }
  // Every file holds a certificate of the shared key with the same subject and serial.
  static const std::string& cert_der() {
    // The lambda runs once; it calls file("nocertpbe") first because the certificate PEM exists
    // only after that file has been made.
    static const std::string der = [] {
      file("nocertpbe");
      return testing::p12::cert_der(dir_->file("nocertpbe.cert.pem"));
    }();
    return der;
  }

  // The statics are shared by every test in the suite and are reset only in TearDownTestSuite.
  static std::unique_ptr<testing::TempDir> dir_;
  static std::map<std::string, std::string> files_;
};
std::unique_ptr<testing::TempDir> Pkcs12Files::dir_;
std::map<std::string, std::string> Pkcs12Files::files_;

// Throws rather than returning an error, so a case that expects a good parse fails with the
// error's name in gtest's report of the uncaught exception.
Pkcs12Container parsed(const std::string& file) {
  auto c = parse_pkcs12(view(file));
  if (!c.ok()) throw std::runtime_error(std::string("parse failed: ") + std::string(c.error().name()));
  return std::move(c).value();
}

// Copies each SecureBytes into a std::string so that results compare with == against the DER
// strings.
std::vector<std::string> strings(const std::vector<SecureBytes>& v) {
  std::vector<std::string> out;
  for (const auto& b : v) out.push_back(str(b));
  return out;
}

// Each error optional is set only when its call failed, and then the matching vector stays empty.
struct Lists {
  std::optional<K> keys_error, certs_error;
  std::vector<std::string> keys, certs;
};

// Both calls run on the same parsed container with the same password, so every case checks the key
// path and the certificate path together; a parse failure throws out of here.
Lists lists(const std::string& file, const std::string& password) {
  Lists out;
  const Pkcs12Container c = parsed(file);
  auto keys = decrypt_shrouded_keys(c, password);
  if (keys.ok()) out.keys = strings(keys.value()); else out.keys_error = keys.error().kind;
  auto certs = x509_certificates(c, password);
  if (certs.ok()) out.certs = strings(certs.value()); else out.certs_error = certs.error().kind;
  return out;
}

// Every openssl format must yield exactly the shared key and its one certificate, with version 3
// and a MAC of 2048 iterations.
TEST_F(Pkcs12Files, OpenSslFilesYieldTheirKeyAndCertificate) {
  for (const char* format : {"default", "legacy", "nocertpbe"}) {
    SCOPED_TRACE(format);
    const Lists l = lists(file(format), kPassword);
    ASSERT_FALSE(l.keys_error);
    ASSERT_FALSE(l.certs_error);
    EXPECT_TRUE(l.keys == std::vector<std::string>{key_der()});
    EXPECT_TRUE(l.certs == std::vector<std::string>{cert_der()});

    const Pkcs12Container c = parsed(file(format));
    EXPECT_EQ(c.version, 3);
    ASSERT_TRUE(c.mac);
    EXPECT_EQ(c.mac->iterations, 2048u);
    // sha256 (the default MAC) is no identifier the reader knows.
    const bool legacy = std::string(format) == "legacy";
    EXPECT_EQ(c.mac->digest_algorithm.kind, legacy ? AlgKind::Sha1 : AlgKind::UnknownAlgorithm);

    // Each file holds two bags, the certificate first and the shrouded key second, and each
    // carries the format name as its friendlyName together with a localKeyId.
    auto bags = read_safe_bags(c, kPassword);
    ASSERT_TRUE(bags.ok());
    ASSERT_EQ(bags.value().size(), 2u);
    for (const auto& bag : bags.value()) {
      bool named = false, with_id = false;
      for (const auto& a : bag.attributes) {
        // For example the legacy file's bags are both named "legacy"; a later friendlyName would
        // overwrite the flag.
        if (const auto* n = std::get_if<FriendlyNameAttr>(&a)) named = n->text == format;
        with_id = with_id || std::holds_alternative<LocalKeyIdAttr>(a);
      }
      EXPECT_TRUE(named && with_id);
    }
    // Bag 1 is the key: the legacy format protects it with PBE-SHA1-3DES, the other two formats
    // with PBES2.
    const auto& key = std::get<ShroudedKeyBag>(bags.value()[1].value);
    EXPECT_EQ(key.algorithm.kind, std::string(format) == "legacy" ? AlgKind::PbeSha1TripleDes : AlgKind::Pbes2);
  }
}

TEST_F(Pkcs12Files, WrongPasswordShowsByWhereTheEncryptionIs) {
  // Certificates in an encrypted content: the safe bags cannot be read.
  for (const char* format : {"default", "legacy"}) {
    // When the certificates sit in an encrypted content, a wrong password gives bytes that do not
    // parse, so both calls fail with Malformed.
    const Lists l = lists(file(format), "wrong");
    EXPECT_EQ(l.keys_error, K::Malformed) << format;
    EXPECT_EQ(l.certs_error, K::Malformed) << format;
  }
  // Only the key encrypted: no key, the certificates still.
  const Lists l = lists(file("nocertpbe"), "wrong");
  EXPECT_FALSE(l.keys_error);
  EXPECT_TRUE(l.keys.empty());
  EXPECT_TRUE(l.certs == std::vector<std::string>{cert_der()});
}

// One reading of a file decrypts within one iteration budget: a file of many
// encrypted parts cannot keep a reading busy for longer than a few parts at
// the cap (openssl's files use 2048 iterations per part).
TEST_F(Pkcs12Files, OneReadingSharesOneIterationBudget) {
  const Pkcs12Container c = parsed(file("default"));  // certificates in an encrypted content, then the key
  struct Case {
    std::uint64_t budget;
    bool bags_read;
    std::size_t keys;
  } cases[] = {{4096, true, 1}, {4095, true, 0}, {2048, true, 0}, {2047, false, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.budget);
    // A fresh budget for each case; the same object is handed to both calls below so they draw
    // from one pool.
    PbeIterationBudget budget(k.budget);
    auto bags = read_safe_bags(c, kPassword, &budget);
    ASSERT_EQ(bags.ok(), k.bags_read);
    if (!bags.ok()) continue;
    EXPECT_EQ(decrypt_shrouded_keys(bags.value(), kPassword, &budget).size(), k.keys);
    // Taking certificates from bags already read needs neither the password nor the budget.
    EXPECT_EQ(x509_certificates(bags.value()).size(), 1u);
  }

  // The encrypted content five times over: a part past the budget fails the reading.
  const auto top = children(file("default"));  // version, authSafe, macData
  // The authSafe ContentInfo holds a type OID, which is skipped, then an explicit [0] wrapping an
  // OCTET STRING whose bytes are the AuthenticatedSafe.
  const BerElement auth_safe_info = element(top.at(1));
  BerChildren info(auth_safe_info);
  (void)info.next();
  const std::string auth_safe = str(ber_octet_string(ber_explicit(info.next().value(), 0).value()).value());
  const auto infos = children(auth_safe);  // the encrypted certificates, then the key's data content
  ASSERT_EQ(infos.size(), 2u);
  // Repeating the encrypted certificate content five times makes a reading cost 5 × 2048
  // iterations.
  const Pkcs12Container many = parsed(pfx(std::vector<std::string>(5, infos[0])));
  // Four parts' worth fails on the fifth part; five parts' worth pays for exactly all five.
  PbeIterationBudget four(4 * 2048), five(5 * 2048);
  auto failed = read_safe_bags(many, kPassword, &four);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, K::Malformed);
  auto read = read_safe_bags(many, kPassword, &five);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(x509_certificates(read.value()).size(), 5u);
}

TEST_F(Pkcs12Files, BerEncodingGivesTheSameResult) {
  for (const char* format : {"nocertpbe", "legacy", "default"}) {
    SCOPED_TRACE(format);
    // The inequality check keeps a case from passing on an unchanged DER file.
    const std::string ber = to_ber(file(format), 2);
    ASSERT_TRUE(ber != file(format));
    const Lists l = lists(ber, kPassword);
    EXPECT_TRUE(l.keys == std::vector<std::string>{key_der()});
    EXPECT_TRUE(l.certs == std::vector<std::string>{cert_der()});
  }
}

TEST_F(Pkcs12Files, PfxEnvelope) {
  const auto top = children(file("nocertpbe"));  // version, authSafe, macData
  // top holds the version INTEGER, the authSafe ContentInfo and the macData, which the cases
  // recombine.
  ASSERT_EQ(top.size(), 3u);
  // Versions from 0 to 255 are accepted and 256 or a negative number is NumberTooLarge. macData
  // may be absent, but any other trailing element is TrailingData. SHA-1 parameters given as an
  // INTEGER are TrailingData, and an iteration count encoded with a leading zero byte is accepted.
  // An authSafe without content is Truncated, and a primitive [0] is Malformed.
  struct Case {
    const char* name;
    std::string file;
    std::optional<K> error;
  } cases[] = {
      {"version 0", tlv(0x30, integer(0) + top[1] + top[2]), {}},
      {"version 255", tlv(0x30, integer(255) + top[1] + top[2]), {}},
      {"version 256", tlv(0x30, integer(256) + top[1] + top[2]), K::NumberTooLarge},
      {"version -1", tlv(0x30, tlv(0x02, "\xFF") + top[1] + top[2]), K::NumberTooLarge},
      {"bytes after the PFX", file("nocertpbe") + std::string(1, '\0'), K::TrailingData},
      {"no macData", tlv(0x30, top[0] + top[1]), {}},
      {"something else than macData", tlv(0x30, top[0] + top[1] + integer(1)), K::TrailingData},
      {"macData with sha1 parameters an INTEGER",
       tlv(0x30, top[0] + top[1] +
                     seq({seq({seq({oid(pkcs12_oid::kSha1), integer(0)}), octets(std::string(20, 'd'))}),
                          octets("saltsalt"), integer(1)})),
       K::TrailingData},
      {"macData iterations unreadable",
       tlv(0x30, top[0] + top[1] +
                     seq({seq({seq({oid(pkcs12_oid::kSha1), null()}), octets(std::string(20, 'd'))}), octets("s"),
                          tlv(0x02, std::string("\x00\x01", 2))})),
       {}},
      {"authSafe without content", tlv(0x30, top[0] + seq({oid(pkcs12_oid::kData)})), K::Truncated},
      {"authSafe content primitive [0]",
       tlv(0x30, top[0] + seq({oid(pkcs12_oid::kData), tlv(0x80, octets("x"))})), K::Malformed},
  };
  // A case passes only if the parse succeeds exactly when no error is expected, and, when one is
  // expected, only if the kinds match.
  for (const auto& c : cases) {
    auto r = parse_pkcs12(view(c.file));
    ASSERT_EQ(r.ok(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(r.error().kind, *c.error) << c.name;
    }
  }
  // A wrong MAC is not noticed: the MAC is never checked.
  std::string mac = top[2];
  // Finds the digest's bytes inside the encoded macData and flips the low bit of their first byte,
  // leaving the encoding valid.
  auto at = mac.find(str(parsed(file("nocertpbe")).mac->digest));
  ASSERT_NE(at, std::string::npos);
  mac[at] ^= 1;
  const Lists l = lists(tlv(0x30, top[0] + top[1] + mac), kPassword);
  EXPECT_EQ(l.keys.size(), 1u);
  EXPECT_EQ(l.certs.size(), 1u);
  // An unreadable MAC iteration count reads as 1.
  EXPECT_EQ(parsed(cases[8].file).mac->iterations, 1u);
}

TEST_F(Pkcs12Files, BagsAndContents) {
  // raw_safe_bags gives the encoded SafeBags, which are reused below in other orders and mixes.
  const auto real = raw_safe_bags(file("nocertpbe"));  // cert bag, shrouded key bag
  ASSERT_EQ(real.size(), 2u);
  const auto other = raw_safe_bags(file("other"));    // password "other"
  // A certificate bag of the sdsi type, whose value is an IA5String under [0].
  const std::string sdsi =
      safe_bag(pkcs12_oid::kCertBag, seq({oid(pkcs12_oid::kSdsiCertificate), ctx(0, ia5("sdsi text"))}));
  const std::string unknown_cert = safe_bag(pkcs12_oid::kCertBag, seq({oid({1, 2, 3}), ctx(0, octets("x"))}));
  const std::string key_bag = safe_bag(kKeyBag, key_der());
  // A shrouded key bag whose algorithm OID the reader does not know, with no parameters.
  const std::string unknown_alg_key =
      safe_bag(pkcs12_oid::kShroudedKeyBag, seq({seq({oid({1, 2, 3, 4})}), octets(std::string(16, 'k'))}));
  // Builds a shrouded key bag under PBES2 with the given KDF and cipher OIDs, an eight-byte salt,
  // one iteration, an eight-byte IV and sixteen bytes of ciphertext.
  auto pbes2_key = [](const std::vector<std::uint64_t>& kdf, const std::vector<std::uint64_t>& cipher) {
    return safe_bag(pkcs12_oid::kShroudedKeyBag,
                    seq({seq({oid(pkcs12_oid::kPbes2),
                              seq({seq({oid(kdf), seq({octets("saltsalt"), integer(1)})}),
                                   seq({oid(cipher), octets(std::string(8, 'i'))})})}),
                         octets(std::string(16, 'k'))}));
  };
  const std::string friendly_empty = set({seq({oid(pkcs12_oid::kFriendlyName), set({})})});
  // Tag 0x1E is BMPString; three bytes cannot be whole UTF-16 code units.
  const std::string friendly_odd = set({seq({oid(pkcs12_oid::kFriendlyName), set({tlv(0x1E, "abc")})})});
  // A real certificate bag with other attributes.
  const auto cert_parts = children(real[0]);  // bagId, [0], attributes
  // Keeps the real certificate bag's bagId and value and swaps in the given attributes.
  auto with_attributes = [&](const std::string& attributes) {
    return pfx_of_bags({tlv(0x30, cert_parts[0] + cert_parts[1] + attributes)});
  };
  // A ContentInfo of the signedData type, which the reader does not accept as a content.
  const std::string signed_data = seq({oid({1, 2, 840, 113549, 1, 7, 2}), ctx(0, seq({integer(1)}))});

  // The expected error applies to both calls. A key bag that fails to decrypt, as other[1] does
  // under kPassword, or one under an unknown algorithm, is skipped without error. PBES2 with an
  // unsupported cipher or KDF is Malformed. An empty AuthenticatedSafe gives empty lists.
  struct Case {
    const char* name;
    std::string file;
    std::optional<K> error;  // of both operations
    std::size_t keys, certs;
  } cases[] = {
      {"the bags in file order", pfx_of_bags({real[0], real[1]}), {}, 1, 1},
      {"two keys, the second for another password", pfx_of_bags({real[1], other[1], real[0]}), {}, 1, 1},
      {"an unencrypted keyBag is no shrouded key", pfx_of_bags({key_bag, real[0]}), {}, 0, 1},
      {"an sdsi certificate is read, not returned", pfx_of_bags({sdsi, real[0]}), {}, 0, 1},
      {"an unknown certificate type", pfx_of_bags({unknown_cert}), K::Malformed, 0, 0},
      {"a key under an unknown algorithm is skipped", pfx_of_bags({unknown_alg_key, real[1]}), {}, 1, 0},
      {"PBES2 with des-ede3-cbc", pfx_of_bags({pbes2_key(pkcs12_oid::kPbkdf2, {1, 2, 840, 113549, 3, 7})}),
       K::Malformed, 0, 0},
      {"PBES2 with another key derivation",
       pfx_of_bags({pbes2_key({1, 2, 840, 113549, 1, 5, 3}, pkcs12_oid::kAes256Cbc)}),
       K::Malformed, 0, 0},
      {"friendlyName with an empty set", with_attributes(friendly_empty), K::Malformed, 0, 0},
      {"an empty AuthenticatedSafe", pfx({}), {}, 0, 0},
      {"a signedData content", pfx({signed_data}), K::Malformed, 0, 0},
      {"bytes after the SafeContents", pfx({data_content_info(safe_contents({real[0]}) + "\x05")}), K::TrailingData,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lists l = lists(c.file, kPassword);
    EXPECT_EQ(l.keys_error, c.error);
    EXPECT_EQ(l.certs_error, c.error);
    EXPECT_EQ(l.keys.size(), c.keys);
    EXPECT_EQ(l.certs.size(), c.certs);
  }

  // These cases check read_safe_bags alone, on the real certificate bag with each attribute
  // encoding in turn.
  struct AttributeCase {
    const char* name;
    std::string attributes;
    std::optional<K> error;
  } attribute_cases[] = {
      {"friendlyName with an empty set", friendly_empty, K::Malformed},
      {"friendlyName of odd length", friendly_odd, K::Malformed},
      {"localKeyId with an empty set", set({seq({oid(pkcs12_oid::kLocalKeyId), set({})})}), K::Malformed},
      {"an element after the bag value that is no SET", integer(1), K::TrailingData},
      {"an element after the attributes", set({}) + integer(1), K::TrailingData},
      {"an unknown attribute", set({seq({oid({1, 2, 3}), set({integer(1), null()})})}), {}},
  };
  for (const auto& c : attribute_cases) {
    SCOPED_TRACE(c.name);
    // The nocertpbe certificate bag is not encrypted, so the password plays no part here.
    auto bags = read_safe_bags(parsed(with_attributes(c.attributes)), kPassword);
    ASSERT_EQ(bags.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(bags.error().kind, *c.error);
    }
  }
}

TEST_F(Pkcs12Files, AttributeValues) {
  const auto cert_parts = children(raw_safe_bags(file("nocertpbe"))[0]);
  const std::string attributes =
      set({seq({oid(pkcs12_oid::kFriendlyName), set({bmp(u"first"), bmp(u"last \xD800 \xD83D\xDE00")})}),
           seq({oid(pkcs12_oid::kLocalKeyId), set({octets("id1"), octets("id2")})}),
           seq({oid({1, 2, 3}), set({integer(1), null()})})});
  // An empty password is enough, because the only bag is an unencrypted certificate.
  auto bags = read_safe_bags(parsed(pfx_of_bags({tlv(0x30, cert_parts[0] + cert_parts[1] + attributes)})), "");
  ASSERT_TRUE(bags.ok());
  const auto& a = bags.value().at(0).attributes;
  ASSERT_EQ(a.size(), 3u);
  // Only the last friendlyName value is kept; the lone high surrogate becomes U+FFFD and the
  // surrogate pair becomes one four-byte UTF-8 character.
  EXPECT_EQ(std::get<FriendlyNameAttr>(a[0]).text, "last \xEF\xBF\xBD \xF0\x9F\x98\x80");
  // The last localKeyId value is kept as well.
  EXPECT_EQ(str(std::get<LocalKeyIdAttr>(a[1]).id), "id2");
  const auto& unknown = std::get<UnknownAttr>(a[2]);
  // An unknown attribute keeps its OID and each value's full encoding, in order.
  EXPECT_EQ(unknown.attr_id, (Oid{1, 2, 3}));
  ASSERT_EQ(unknown.values.size(), 2u);
  EXPECT_EQ(str(unknown.values[0]), integer(1));
  EXPECT_EQ(str(unknown.values[1]), null());
}

TEST(Pkcs12Algorithm, ReadsIdentifiers) {
  // Runs read_algorithm on the parsed AlgorithmIdentifier element.
  auto read = [](const std::string& bytes) { return read_algorithm(element(bytes)); };
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kSha1)})).value().kind, AlgKind::Sha1);
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kSha1), null()})).value().kind, AlgKind::Sha1);
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kHmacWithSha256), null()})).value().kind, AlgKind::HmacSha256);
  // A NULL with content is Malformed, while an INTEGER where NULL may stand is TrailingData.
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kSha1), tlv(0x05, "x")})).error().kind, K::Malformed);
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kSha1), integer(0)})).error().kind, K::TrailingData);
  EXPECT_EQ(read(seq({oid({1, 2, 840, 113549, 2, 7}), null()})).value().kind, AlgKind::UnknownAlgorithm);

  auto pbe = read(seq({oid(pkcs12_oid::kPbeWithSha1And40BitRc2Cbc), seq({octets("salt"), integer(2048)})}));
  ASSERT_TRUE(pbe.ok());
  EXPECT_EQ(pbe.value().kind, AlgKind::PbeSha1Rc2_40);
  EXPECT_EQ(str(pbe.value().pbe.salt), "salt");
  EXPECT_EQ(pbe.value().pbe.iterations, 2048u);
  // PBE parameters without the iteration count are Truncated.
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kPbeWithSha1And3KeyTripleDesCbc), seq({octets("salt")})})).error().kind,
            K::Truncated);

  // PBES2 without a PRF (HMAC-SHA1 then), with a key length.
  auto p = read(seq({oid(pkcs12_oid::kPbes2), seq({seq({oid(pkcs12_oid::kPbkdf2),
                                                          seq({octets("s"), integer(5), integer(16)})}),
                                                     seq({oid(pkcs12_oid::kAes192Cbc), octets("iv")})})}));
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(p.value().pbes2);
  EXPECT_EQ(p.value().pbes2->kdf.prf.kind, AlgKind::HmacSha1);
  EXPECT_EQ(p.value().pbes2->kdf.key_length, 16u);
  EXPECT_EQ(p.value().pbes2->kdf.iterations, 5u);
  // The key size comes from the AES-192 OID, independent of the KDF's key_length of 16.
  EXPECT_EQ(p.value().pbes2->cipher.key_bits, 192u);
  EXPECT_EQ(str(p.value().pbes2->cipher.iv), "iv");
  // The salt must be an OCTET STRING (the other choice of PBKDF2 is not taken).
  EXPECT_EQ(read(seq({oid(pkcs12_oid::kPbes2), seq({seq({oid(pkcs12_oid::kPbkdf2), seq({seq({}), integer(5)})}),
                                                     seq({oid(pkcs12_oid::kAes192Cbc), octets("iv")})})}))
                .error()
                .kind,
            K::Malformed);

  // An unrecognised OID is accepted and its parameters are kept as raw encoded bytes.
  auto unknown = read(seq({oid({1, 2, 3}), seq({integer(1)})}));
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(unknown.value().oid, (Oid{1, 2, 3}));
  EXPECT_EQ(str(*unknown.value().parameters), seq({integer(1)}));
  auto bare = read(seq({oid({1, 2, 3})}));
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare.value().parameters);
  // More than one parameter element is TrailingData.
  EXPECT_EQ(read(seq({oid({1, 2, 3}), null(), null()})).error().kind, K::TrailingData);
}

}  // namespace pkcs12_test
}  // namespace tolva
