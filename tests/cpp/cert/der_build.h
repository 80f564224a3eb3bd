/*
 * Builds DER in std::string by hand: length octets, a tag-length-value element, and the SEQUENCE,
 * SET, context, string, INTEGER and OID forms built on top of them. One helper gives an
 * indefinite-length form for BER tests. view and str convert between strings and the library's
 * byte views.
 */
#pragma once
// Small ASN.1 writers for hand-made test structures. Bytes travel as std::string.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cert/secure_bytes.h"

namespace tolva::testing::der {

inline std::string length(std::size_t n) {
  // Short form below 128. Above that comes 0x80 ORed with the count of octets, then the octets
  // big-endian. For example, 300 becomes 82 01 2C.
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string octets;
  for (; n; n >>= 8) octets.insert(octets.begin(), static_cast<char>(n & 0xFF));
  return std::string(1, static_cast<char>(0x80 | octets.size())) + octets;
}
inline std::string tlv(std::uint8_t tag, std::string_view content) {
  return std::string(1, static_cast<char>(tag)) + length(content.size()) + std::string(content);
}
// The same element with an indefinite length.
inline std::string indefinite(std::uint8_t tag, std::string_view content) {
  // Sets the constructed bit, writes length octet 80 and closes with two zero octets as the
  // end-of-contents marker.
  return std::string(1, static_cast<char>(tag | 0x20)) + "\x80" + std::string(content) + std::string(2, '\0');
}
inline std::string cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}
inline std::string seq(std::initializer_list<std::string> parts) { return tlv(0x30, cat(parts)); }
inline std::string set(std::initializer_list<std::string> parts) { return tlv(0x31, cat(parts)); }
inline std::string ctx(unsigned n, std::string_view content) {
  return tlv(static_cast<std::uint8_t>(0xA0 | n), content);
}
inline std::string octets(std::string_view s) { return tlv(0x04, s); }
inline std::string null() { return std::string("\x05\x00", 2); }
inline std::string ia5(std::string_view s) { return tlv(0x16, s); }
inline std::string utf8(std::string_view s) { return tlv(0x0C, s); }
inline std::string printable(std::string_view s) { return tlv(0x13, s); }
inline std::string bmp(std::u16string_view s) {
  std::string c;
  for (char16_t u : s) {
    // Each UTF-16 code unit is written big-endian, so surrogate pairs pass through unchanged.
    c += static_cast<char>(u >> 8);
    c += static_cast<char>(u & 0xFF);
  }
  return tlv(0x1E, c);
}
// A non-negative INTEGER in minimal form.
inline std::string integer(std::uint64_t v) {
  std::string c;
  // The do-while writes at least one octet, so 0 becomes 02 01 00.
  do {
    c.insert(c.begin(), static_cast<char>(v & 0xFF));
    v >>= 8;
  } while (v);
  // A high bit in the first octet would read as negative, so 128 becomes 02 02 00 80.
  if (static_cast<unsigned char>(c[0]) & 0x80) c.insert(c.begin(), '\0');
  return tlv(0x02, c);
}
inline std::string oid(const std::vector<std::uint64_t>& a) {
  std::string c;
  // The first two arcs share one sub-identifier, a0 × 40 + a1, so at least two arcs are needed.
  std::vector<std::uint64_t> subs{a[0] * 40 + a[1]};
  subs.insert(subs.end(), a.begin() + 2, a.end());
  for (std::uint64_t s : subs) {
    std::string part(1, static_cast<char>(s & 0x7F));
    // Base-128 big-endian, with the high bit set on every octet except the last. For example, 840
    // becomes 86 48.
    for (s >>= 7; s; s >>= 7) part.insert(part.begin(), static_cast<char>(0x80 | (s & 0x7F)));
    c += part;
  }
  return tlv(0x06, c);
}
inline std::string oid(std::initializer_list<std::uint64_t> arcs) { return oid(std::vector<std::uint64_t>(arcs)); }

inline ByteView view(const std::string& s) { return as_bytes(s); }
inline std::string str(ByteView v) { return std::string(as_text(v)); }
template <class Bytes>
inline std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

}  // namespace tolva::testing::der
