/*
 * Tests for the BER reader: single elements and their length forms, nested indefinite lengths,
 * high tag numbers, the depth limit, the typed readers (octet and other strings, unsigned
 * integers, object identifiers, explicit tags, NULL) and the DER shape check. Inputs come from hex
 * text or from the testing::der builders (tlv, seq, set, ctx, indefinite, integer, octets, oid,
 * null). Table-driven tests name each case with SCOPED_TRACE, so a failure points to its row.
 */
#include "cert/ber.h"

#include <gtest/gtest.h>

#include "der_build.h"
#include "errors/result.h"

namespace tolva {
namespace ber_test {

using namespace testing::der;
using K = Asn1Error::Kind;

// Turns each pair of hex digits into one byte. The loop needs i + 1 < size, so an odd trailing
// digit is dropped: the nine-digit "content shorter than its length" case gives four bytes.
std::string hex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    // stoi with base 16 throws on a non-hex pair, which fails the test rather than building a
    // wrong input.
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// One row of the length-form table; kind is compared only when ok is false, content and minimal
// only when it is true.
struct ElementCase {
  const char* name;
  std::string bytes;
  bool ok;
  // Defaulted with {} in the success rows, where it is never read.
  K kind;            // when !ok
  std::string content;  // when ok
  // Whether the element used the shortest length encoding; the long-form-where-short-would-do and
  // leading-zero rows read but set it false.
  bool minimal;
};

TEST(BerElement, LengthForms) {
  const ElementCase cases[] = {
      {"short form", hex("0403616263"), true, {}, "abc", true},
      {"long form, one octet", "\x04\x81\x80" + std::string(128, 'x'), true, {}, std::string(128, 'x'), true},
      {"long form where short would do", hex("048103616263"), true, {}, "abc", false},
      {"leading zero octets", hex("0483000003616263"), true, {}, "abc", false},
      {"zero length", hex("0400"), true, {}, "", true},
      {"length byte FF", hex("04FF00"), false, K::Malformed, "", false},
      {"indefinite on a primitive", hex("0480000000"), false, K::Malformed, "", false},
      {"content shorter than its length", hex("040461626"), false, K::Truncated, "", false},
      {"length octets missing", hex("0482"), false, K::Truncated, "", false},
      {"no length at all", hex("04"), false, K::Truncated, "", false},
      {"empty input", "", false, K::Truncated, "", false},
      {"length beyond any buffer", hex("0489010000000000000000"), false, K::Truncated, "", false},
      {"end-of-contents out of place", hex("0000"), false, K::Malformed, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ber_read_single takes exactly one element; bytes after it fail with TrailingData, as in the
    // indefinite-length test.
    auto e = ber_read_single(view(c.bytes));
    // ASSERT rather than EXPECT, because the error or value read next only exists on the matching
    // side.
    ASSERT_EQ(e.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(e.error().kind, c.kind);
      continue;
    }
    EXPECT_EQ(str(e.value().content), c.content);
    EXPECT_EQ(e.value().minimal_length, c.minimal);
    // whole covers tag, length and content, so for each success row it spans the entire input.
    EXPECT_EQ(e.value().whole.size(), c.bytes.size());
  }
}

TEST(BerElement, IndefiniteLengthsNestAndEndAtTheirOwnEndOfContents) {
  // SEQUENCE(indef) { SEQUENCE(indef) { INTEGER 5 }, OCTET STRING "ab" } followed by a NULL.
  const std::string inner = indefinite(0x30, integer(5));
  const std::string outer = indefinite(0x30, inner + octets("ab"));
  // The NULL after the outer element shows where the indefinite element ends.
  const std::string data = outer + null();
  auto e = ber_read_element(view(data), 0);
  ASSERT_TRUE(e.ok());
  EXPECT_TRUE(e.value().indefinite);
  // whole stops at the outer end-of-contents and excludes the NULL.
  EXPECT_EQ(e.value().whole.size(), outer.size());
  // content excludes the outer end-of-contents but keeps the inner sequence with its own one.
  EXPECT_EQ(str(e.value().content), inner + octets("ab"));

  // BerChildren steps through the content one element at a time; finish succeeds only when nothing
  // is left.
  BerChildren children(e.value());
  auto first = children.next();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(str(first.value().content), integer(5));
  auto second = children.next();
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(children.finish().ok());

  // The same bytes read as a single element fail, because the NULL follows.
  EXPECT_EQ(ber_read_single(view(data)).error().kind, K::TrailingData);
  // Without its end-of-contents the element never ends.
  EXPECT_EQ(ber_read_single(view(outer.substr(0, outer.size() - 2))).error().kind, K::Truncated);
  // An end-of-contents with a length is no end-of-contents.
  EXPECT_EQ(ber_read_single(view(std::string("\x30\x80\x00\x01\x00\x00\x00", 7))).error().kind, K::Malformed);
}

TEST(BerElement, HighTagNumbers) {
  const std::string high = hex("BF8A3903020101");
  auto e = ber_read_single(view(high));  // [1337] constructed { INTEGER 1 }
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e.value().cls, TagClass::Context);
  EXPECT_EQ(e.value().tag, 1337u);
  EXPECT_TRUE(e.value().constructed);
  EXPECT_EQ(ber_read_single(view(hex("1F800100"))).error().kind, K::Malformed);  // leading zero group
  EXPECT_EQ(ber_read_single(view(hex("1F81"))).error().kind, K::Truncated);
}

TEST(BerElement, DepthLimitCountsEnclosingElements) {
  // An INTEGER inside `n` SEQUENCEs, once with indefinite lengths (checked while
  // finding the end) and once with definite ones (checked while walking down).
  auto nested = [](int n, bool indef) {
    std::string s = integer(7);
    for (int i = 0; i < n; ++i) s = indef ? indefinite(0x30, s) : tlv(0x30, s);
    return s;
  };
  // Descends through the first child of each SEQUENCE until it reaches the INTEGER, so each
  // nesting level is entered once.
  auto walk = [](const std::string& bytes) -> Asn1Result<std::uint64_t> {
    TOLVA_TRY(BerElement e, ber_read_single(view(bytes)));
    while (e.is_universal(asn1_tag::kSequence)) {
      BerChildren c(e);
      TOLVA_TRY(e, c.next());
    }
    return ber_uint(e);
  };
  for (bool indef : {false, true}) {
    SCOPED_TRACE(indef ? "indefinite" : "definite");
    // Exactly kMaxBerDepth enclosing sequences still read; one more gives TooDeep in both the
    // definite and the indefinite form.
    auto ok = walk(nested(kMaxBerDepth, indef));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), 7u);
    auto deep = walk(nested(kMaxBerDepth + 1, indef));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().kind, K::TooDeep);
  }
}

TEST(BerTyped, ConstructedStringsJoinTheirSegments) {
  // A constructed OCTET STRING may hold primitive, definite constructed and indefinite constructed
  // segments, including an empty one; the reader joins them in order.
  const std::string segments = octets("ab") + tlv(0x24, octets("cd") + octets("")) + indefinite(0x04, octets("ef"));
  const std::string whole = tlv(0x24, segments);
  auto e = ber_read_single(view(whole));
  ASSERT_TRUE(e.ok());
  auto s = ber_octet_string(e.value());
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(str(s.value()), "abcdef");

  // A segment that is not an OCTET STRING makes the whole string Malformed.
  const std::string wrong_bytes = tlv(0x24, octets("ab") + integer(1));
  auto wrong = ber_read_single(view(wrong_bytes));
  ASSERT_TRUE(wrong.ok());
  EXPECT_EQ(ber_octet_string(wrong.value()).error().kind, K::Malformed);

  // A constructed BMPString made of OCTET STRING segments.
  const std::string bmp_bytes = indefinite(0x1E, octets(std::string("\x00", 1)) + octets("A"));
  auto b = ber_read_single(view(bmp_bytes));
  ASSERT_TRUE(b.ok());
  // ber_string_octets returns the raw content bytes of a string type other than OCTET STRING, here
  // two bytes including a zero.
  auto bs = ber_string_octets(b.value());
  ASSERT_TRUE(bs.ok());
  EXPECT_EQ(str(bs.value()), std::string("\x00" "A", 2));
}

TEST(BerTyped, Integers) {
  struct Case {
    std::string content;
    std::uint64_t max;
    bool ok;
    std::uint64_t value;
    K kind;
  } cases[] = {
      {hex("00"), UINT64_MAX, true, 0, {}},
      {hex("7F"), UINT64_MAX, true, 127, {}},
      {hex("0080"), UINT64_MAX, true, 128, {}},
      {hex("00FFFFFFFFFFFFFFFF"), UINT64_MAX, true, UINT64_MAX, {}},
      {hex("00FF"), 255, true, 255, {}},
      {hex("0100"), 255, false, 0, K::NumberTooLarge},
      {hex("FF"), UINT64_MAX, false, 0, K::NumberTooLarge},
      {hex("010000000000000000"), UINT64_MAX, false, 0, K::NumberTooLarge},
      {hex("0001"), UINT64_MAX, false, 0, K::Malformed},
      {hex("FF80"), UINT64_MAX, false, 0, K::Malformed},
      {"", UINT64_MAX, false, 0, K::Malformed},
  };
  for (const auto& c : cases) {
    // Traced by content size, because the contents are raw bytes that would not print.
    SCOPED_TRACE(c.content.size());
    const std::string bytes = tlv(0x02, c.content);
    // value() assumes every row forms a readable INTEGER element, so only ber_uint's result
    // varies.
    auto r = ber_uint(ber_read_single(view(bytes)).value(), c.max);
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value(), c.value);
    } else {
      EXPECT_EQ(r.error().kind, c.kind);
    }
  }
  // An INTEGER with the constructed bit set is Malformed even though its content holds a valid
  // integer.
  const std::string constructed = tlv(0x22, tlv(0x02, "\x01"));
  EXPECT_EQ(ber_uint(ber_read_single(view(constructed)).value()).error().kind, K::Malformed);
}

TEST(BerTyped, ObjectIdentifiers) {
  auto read = [](const std::string& bytes) { return ber_oid(ber_read_single(view(bytes)).value()); };
  // Round-trips through the builder: arcs written by oid() read back unchanged, including a first
  // arc of 2 with a large second arc and a last arc of UINT64_MAX.
  EXPECT_EQ(read(oid({1, 2, 840, 113549, 1, 12, 10, 1, 2})).value(), (Oid{1, 2, 840, 113549, 1, 12, 10, 1, 2}));
  EXPECT_EQ(read(oid({2, 999, 3})).value(), (Oid{2, 999, 3}));
  EXPECT_EQ(read(oid({0, 9, 2342})).value(), (Oid{0, 9, 2342}));
  EXPECT_EQ(read(oid({1, 3, UINT64_MAX})).value(), (Oid{1, 3, UINT64_MAX}));
  EXPECT_EQ(read(hex("06022B80")).error().kind, K::Malformed);                    // last arc unfinished
  EXPECT_EQ(read(hex("06032B8001")).error().kind, K::Malformed);                  // leading zero group
  EXPECT_EQ(read(hex("0600")).error().kind, K::Malformed);                        // empty
  EXPECT_EQ(read(hex("060B2B82808080808080808001")).error().kind, K::Malformed);  // arc beyond 64 bits
}

TEST(BerTyped, ExplicitTagsAndNull) {
  // ber_explicit(e, n) expects a constructed context tag n holding exactly one element.
  const std::string explicit_bytes = ctx(0, integer(3));
  auto e = ber_read_single(view(explicit_bytes));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(ber_uint(ber_explicit(e.value(), 0).value()).value(), 3u);
  EXPECT_EQ(ber_explicit(e.value(), 1).error().kind, K::Malformed);
  const std::string primitive = tlv(0x80, integer(3));
  // A primitive context tag is Malformed even when its bytes would parse as an element.
  EXPECT_EQ(ber_explicit(ber_read_single(view(primitive)).value(), 0).error().kind, K::Malformed);
  const std::string two = ctx(0, integer(3) + integer(4));
  EXPECT_EQ(ber_explicit(ber_read_single(view(two)).value(), 0).error().kind, K::TrailingData);
  const std::string empty = ctx(0, "");
  EXPECT_EQ(ber_explicit(ber_read_single(view(empty)).value(), 0).error().kind, K::Truncated);

  EXPECT_TRUE(ber_null(ber_read_single(view(null())).value()).ok());
  const std::string with_content = tlv(0x05, std::string(1, '\0'));
  EXPECT_EQ(ber_null(ber_read_single(view(with_content)).value()).error().kind, K::Malformed);
}

TEST(BerTyped, DerShape) {
  // DER shape requires definite, minimal lengths, primitive strings and nothing after the outer
  // element.
  EXPECT_TRUE(der_shaped(view(seq({integer(1), octets("abc"), set({null()})}))));
  EXPECT_FALSE(der_shaped(view(indefinite(0x30, integer(1)))));
  EXPECT_FALSE(der_shaped(view(seq({hex("048103616263")}))));      // long form where short would do
  EXPECT_FALSE(der_shaped(view(seq({tlv(0x24, octets("ab"))}))));  // constructed string
  EXPECT_FALSE(der_shaped(view(seq({integer(1)}) + null())));
  // Primitive contents are not looked into.
  EXPECT_TRUE(der_shaped(view(octets(indefinite(0x30, "")))));
}

}  // namespace ber_test
}  // namespace tolva
