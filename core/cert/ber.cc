/*
 * Decodes ASN.1 BER elements from a byte view without copying them. ber_read_element reads one
 * identifier, length and contents, recursing through indefinite-length contents. BerChildren steps
 * through a constructed element's contents by calling ber_read_element again one level deeper. The
 * typed readers check tag and form on an element already read, then turn it into children, OIDs,
 * integers or joined string octets. der_shaped reads a whole buffer and walks it again to refuse
 * anything BER allows but DER does not. Elements and children are views into the caller's buffer,
 * so those bytes must outlive them.
 */
#include "cert/ber.h"

namespace tolva {
namespace {

using Kind = Asn1Error::Kind;

// Universal tags of the string types, whose constructed (segmented) form BER allows and DER
// forbids; der_check uses this for that test.
bool is_string_tag(std::uint32_t tag) {
  switch (tag) {
    case asn1_tag::kBitString:
    case asn1_tag::kOctetString:
    case asn1_tag::kUtf8String:
    case 18:  // NumericString
    case asn1_tag::kPrintableString:
    case asn1_tag::kTeletexString:
    case 21:  // VideotexString
    case asn1_tag::kIa5String:
    case 25:  // GraphicString
    case 26:  // VisibleString
    case 27:  // GeneralString
    case 28:  // UniversalString
    case asn1_tag::kBmpString: return true;
    default: return false;
  }
}

// Joins the segments of a string into `out`.
Asn1Result<void> append_string(const BerElement& e, std::uint32_t outer_tag, SecureBytes& out) {
  // A primitive segment contributes its contents as they are. Constructed ones are flattened depth
  // first, so nested segments come out in their encoded order.
  if (!e.constructed) {
    out.insert(out.end(), e.content.begin(), e.content.end());
    return {};
  }
  BerChildren parts(e);
  while (!parts.at_end()) {
    auto part = parts.next();
    if (!part.ok()) return part.error();
    const BerElement& p = part.value();
    // Segments are OCTET STRINGs; segments carrying the string's own tag are taken too.
    if (!p.is_universal(asn1_tag::kOctetString) && !(p.cls == TagClass::Universal && p.tag == outer_tag)) {
      return Kind::Malformed;
    }
    // Recursion stays bounded because every segment was already read through BerChildren one level
    // deeper, and reading stops at kMaxBerDepth.
    auto r = append_string(p, outer_tag, out);
    if (!r.ok()) return r;
  }
  return {};
}

// Walks every constructed element again. An indefinite length fails, as does a definite length not
// in its fewest octets, a constructed string, or a child that does not read; any of these fails
// the parent too.
bool der_check(const BerElement& e) {
  if (e.indefinite || !e.minimal_length) return false;
  if (!e.constructed) return true;
  if (e.cls == TagClass::Universal && is_string_tag(e.tag)) return false;
  BerChildren children(e);
  while (!children.at_end()) {
    auto child = children.next();
    if (!child.ok() || !der_check(child.value())) return false;
  }
  return true;
}

}  // namespace

std::string_view Asn1Error::name() const {
  switch (kind) {
    case Kind::Truncated: return "Truncated";
    case Kind::TrailingData: return "TrailingData";
    case Kind::NumberTooLarge: return "NumberTooLarge";
    case Kind::TooDeep: return "TooDeep";
    case Kind::Malformed: return "Malformed";
  }
  // Reached only for a kind value outside the enumerators.
  return "Malformed";
}

Asn1Result<BerElement> ber_read_element(ByteView data, int depth) {
  if (depth > kMaxBerDepth) return Kind::TooDeep;
  std::size_t pos = 0;
  if (data.empty()) return Kind::Truncated;

  BerElement e;
  e.depth = depth;
  const std::uint8_t id = data[pos++];
  // Bits 7–6 give the class, bit 5 the constructed flag, bits 4–0 the tag number. For example,
  // 0x30 is Universal, constructed, 16 (SEQUENCE), and 0xA0 is Context, constructed, 0.
  e.cls = static_cast<TagClass>(id >> 6);
  e.constructed = (id & 0x20) != 0;
  e.tag = id & 0x1F;
  // For example, 0x1F 0x81 0x00 gives tag 128. Five or more number octets are refused, so the tag
  // always fits in 28 bits.
  if (e.tag == 0x1F) {  // tag number in the following octets, base 128
    std::uint32_t tag = 0;
    for (int n = 0;; ++n) {
      if (pos >= data.size()) return Kind::Truncated;
      const std::uint8_t b = data[pos++];
      if (n == 0 && b == 0x80) return Kind::Malformed;  // leading zero group
      if (n == 4) return Kind::Malformed;                // beyond 28 bits
      tag = (tag << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    e.tag = tag;
  }
  if (e.cls == TagClass::Universal && e.tag == 0) return Kind::Malformed;  // end-of-contents out of place

  if (pos >= data.size()) return Kind::Truncated;
  const std::uint8_t first = data[pos++];
  // A first length octet of 0xFF is reserved.
  if (first == 0xFF) return Kind::Malformed;
  // Each child is read in full, so an end-of-contents pair inside a child is never taken for this
  // element's own. content excludes the closing 00 00, and whole includes it.
  if (first == 0x80) {
    if (!e.constructed) return Kind::Malformed;
    e.indefinite = true;
    e.minimal_length = false;
    const std::size_t start = pos;
    for (;;) {
      // Two octets are needed either way, for the end-of-contents pair or for a child's identifier
      // and length.
      if (data.size() - pos < 2) return Kind::Truncated;
      if (data[pos] == 0 && data[pos + 1] == 0) break;
      auto child = ber_read_element(data.subspan(pos), depth + 1);
      if (!child.ok()) return child.error();
      pos += child.value().whole.size();
    }
    e.content = data.subspan(start, pos - start);
    e.whole = data.subspan(0, pos + 2);
    return e;
  }

  std::size_t length = 0;
  // Long form examples: 0x82 0x01 0x00 gives 256, minimal. 0x81 0x05 gives 5, not minimal because
  // the short form would do. 0x82 0x00 0x90 gives 144, not minimal because one significant octet
  // was written in two.
  if (first < 0x80) {
    length = first;
  } else {
    const std::size_t count = first & 0x7F;
    if (data.size() - pos < count) return Kind::Truncated;
    std::size_t significant = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t b = data[pos++];
      if (length == 0 && b == 0) continue;  // leading zero octets are allowed in BER
      if (++significant > sizeof(std::size_t)) return Kind::Truncated;  // longer than any buffer
      length = (length << 8) | b;
    }
    e.minimal_length = length >= 0x80 && count == significant;
  }
  // pos never exceeds data.size() here, so the subtraction cannot wrap.
  if (data.size() - pos < length) return Kind::Truncated;
  e.content = data.subspan(pos, length);
  e.whole = data.subspan(0, pos + length);
  return e;
}

// Reading starts at depth 0.
Asn1Result<BerElement> ber_read_single(ByteView data) {
  auto e = ber_read_element(data, 0);
  if (!e.ok()) return e;
  if (e.value().whole.size() != data.size()) return Kind::TrailingData;
  return e;
}

// On failure rest_ is left where it was, so calling next again gives the same error.
Asn1Result<BerElement> BerChildren::next() {
  if (rest_.empty()) return Kind::Truncated;
  auto e = ber_read_element(rest_, depth_);
  if (e.ok()) rest_ = rest_.subspan(e.value().whole.size());
  return e;
}

// Reads the same element next would but leaves rest_ unchanged; the caller must still call next to
// take it.
Asn1Result<std::optional<BerElement>> BerChildren::peek() const {
  if (rest_.empty()) return std::optional<BerElement>{};
  auto e = ber_read_element(rest_, depth_);
  if (!e.ok()) return e.error();
  return std::optional<BerElement>(std::move(e).value());
}

Asn1Result<void> BerChildren::finish() const {
  if (!rest_.empty()) return Kind::TrailingData;
  return {};
}

Asn1Result<BerChildren> ber_sequence(const BerElement& e) {
  if (!e.is_universal(asn1_tag::kSequence) || !e.constructed) return Kind::Malformed;
  return BerChildren(e);
}

Asn1Result<BerChildren> ber_set(const BerElement& e) {
  if (!e.is_universal(asn1_tag::kSet) || !e.constructed) return Kind::Malformed;
  return BerChildren(e);
}

// Exactly one element must sit inside the tag; a second one gives TrailingData.
Asn1Result<BerElement> ber_explicit(const BerElement& e, std::uint32_t context_tag) {
  if (!e.is(TagClass::Context, context_tag) || !e.constructed) return Kind::Malformed;
  BerChildren inner(e);
  auto value = inner.next();
  if (!value.ok()) return value;
  auto end = inner.finish();
  if (!end.ok()) return end.error();
  return value;
}

// Arcs are base-128 with a continuation bit, and the first subidentifier holds two arcs. For 0x2A
// 0x86 0x48: 42 gives 1.2, then (6 << 7) | 0x48 = 840, so the result is 1.2.840. A value of 80 or
// more gets top arc 2, so 100 gives 2.20.
Asn1Result<Oid> ber_oid(const BerElement& e) {
  if (!e.is_universal(asn1_tag::kOid) || e.constructed || e.content.empty()) return Kind::Malformed;
  Oid arcs;
  std::uint64_t value = 0;
  bool in_arc = false;
  for (const std::uint8_t b : e.content) {
    if (!in_arc && b == 0x80) return Kind::Malformed;    // leading zero group
    // The test comes before the shift so that no high bits are lost.
    if (value > (UINT64_MAX >> 7)) return Kind::Malformed;  // arc beyond 64 bits
    value = (value << 7) | (b & 0x7F);
    in_arc = (b & 0x80) != 0;
    if (in_arc) continue;
    if (arcs.empty()) {
      const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
      arcs.push_back(top);
      arcs.push_back(value - 40 * top);
    } else {
      arcs.push_back(value);
    }
    value = 0;
  }
  // A last octet with its high bit set leaves an arc unfinished.
  if (in_arc) return Kind::Malformed;
  return arcs;
}

Asn1Result<std::uint64_t> ber_uint(const BerElement& e, std::uint64_t max) {
  if (!e.is_universal(asn1_tag::kInteger) || e.constructed || e.content.empty()) return Kind::Malformed;
  ByteView c = e.content;
  // Non-minimal two's complement is refused: 00 before a byte below 0x80, or FF before one at or
  // above 0x80.
  if (c.size() > 1 && ((c[0] == 0x00 && c[1] < 0x80) || (c[0] == 0xFF && c[1] >= 0x80))) return Kind::Malformed;
  if (c[0] & 0x80) return Kind::NumberTooLarge;  // negative
  // The sign octet is dropped, so 00 FF gives 255, and nine octets starting with 00 can still fit
  // in 64 bits.
  if (c[0] == 0 && c.size() > 1) c = c.subspan(1);
  if (c.size() > 8) return Kind::NumberTooLarge;
  std::uint64_t v = 0;
  for (const std::uint8_t b : c) v = (v << 8) | b;
  if (v > max) return Kind::NumberTooLarge;
  return v;
}

Asn1Result<void> ber_null(const BerElement& e) {
  if (!e.is_universal(asn1_tag::kNull) || e.constructed || !e.content.empty()) return Kind::Malformed;
  return {};
}

Asn1Result<SecureBytes> ber_string_octets(const BerElement& e) {
  SecureBytes out;
  // With a non-universal tag (implicit tagging), every segment must be an OCTET STRING.
  auto r = append_string(e, e.cls == TagClass::Universal ? e.tag : asn1_tag::kOctetString, out);
  if (!r.ok()) return r.error();
  return out;
}

Asn1Result<SecureBytes> ber_octet_string(const BerElement& e) {
  if (!e.is_universal(asn1_tag::kOctetString)) return Kind::Malformed;
  return ber_string_octets(e);
}

bool der_shaped(ByteView data) {
  auto e = ber_read_single(data);
  return e.ok() && der_check(e.value());
}

}  // namespace tolva
