/*
 * Replaces ill-formed UTF-8 with U+FFFD. A first pass runs sequence_at up to the first bad
 * sequence and, if there is none, returns the input untouched. Otherwise a second pass copies the
 * valid prefix, copies each good sequence after it, and writes one replacement for each maximal
 * ill-formed prefix, skipping `bad` bytes.
 */
#include "transport/lossy_utf8.h"

#include <cstddef>
#include <string_view>

namespace tolva {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `pos`, or 0 when ill-formed; then
// `bad` is the length of its maximal well-formed prefix (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t pos, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  // E0 narrows the second byte to A0–BF (no overlong forms), ED to 80–9F (no surrogates), F0 to
  // 90–BF, and F4 to 80–8F (nothing above U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // This covers lone continuation bytes 80–BF, C0, C1 and F5–FF.
    bad = 1;
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (pos + i >= s.size()) {
      // A sequence cut short at the end, such as E2 82, gives bad 2: one replacement for both
      // bytes.
      bad = i;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[pos + i]);
    const bool ok = i == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) {
      bad = i;
      return 0;
    }
  }
  return len;
}

}  // namespace

std::string lossy_utf8(std::string bytes) {
  const std::string_view s(bytes);
  std::size_t pos = 0;
  std::size_t bad = 0;
  while (pos < s.size()) {
    const std::size_t n = sequence_at(s, pos, bad);
    if (n == 0) break;
    pos += n;
  }
  // Only true when the first loop never broke off.
  if (pos == s.size()) return bytes;

  std::string out;
  out.reserve(s.size() + 8);
  out.append(s.substr(0, pos));
  while (pos < s.size()) {
    const std::size_t n = sequence_at(s, pos, bad);
    if (n == 0) {
      out.append(kReplacement);
      pos += bad;
    } else {
      out.append(s.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

}  // namespace tolva
