#include "transport/lossy_utf8.h"

#include <gtest/gtest.h>

namespace tolva {
namespace lossy_utf8_test {

TEST(LossyUtf8, IllFormedSequencesBecomeReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"台積電 \xF0\x9F\x98\x80 \xEF\xBF\xBD", "台積電 \xF0\x9F\x98\x80 \xEF\xBF\xBD"},  // valid, U+FFFD included
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R},                          // truncated: one replacement for the whole prefix
      {"\xF0\x9F\x98x", R + "x"},
      {"\xC0\xAF", R + R},                      // overlong
      {"\xED\xA0\x80", R + R + R},              // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},      // beyond U+10FFFF
      {"\x80\x80", R + R},                      // lone continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& k : cases) EXPECT_EQ(lossy_utf8(k.in), k.out) << k.in;
}

}  // namespace lossy_utf8_test
}  // namespace tolva
