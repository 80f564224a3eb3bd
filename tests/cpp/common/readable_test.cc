#include <gtest/gtest.h>

#include "common/readable.h"

namespace tolva {
namespace readable_test {

TEST(Quoted, EscapesOnlyWhatMustBeEscaped) {
  // The inputs are std::string so the NUL case, built with an explicit length of 3, keeps its
  // embedded zero byte.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"it's", "\"it's\""},
      {"台積電", "\"台積電\""},
      {"e\xcc\x81", "\"e\\u{301}\""},       // combining acute accent
      {"\xe2\x80\xa8", "\"\\u{2028}\""},    // line separator
      {"\xe2\x80\x8b", "\"\\u{200b}\""},    // zero-width space
      {"\xff", "\"\xef\xbf\xbd\""},         // invalid UTF-8 becomes U+FFFD
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  // The expected text is streamed on failure, so a mismatch shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(quoted_text(c.in), c.out) << c.out;
}

TEST(ReadableRecordForm, FieldsOptionalsAndLists) {
  std::string out;
  {
    // The record's closing " }" is only written when r is destroyed at the end of the block. That
    // is why out is checked after the block.
    ReadableRecord r(out, "Rec");
    append_readable(r.field("a"), std::string("x"));
    append_readable(r.field("b"), std::optional<std::string>());
    append_readable(r.field("c"), std::optional<std::string>(""));
    append_readable(r.field("d"), std::int32_t{-3});
    append_readable(r.field("e"), std::optional<std::vector<std::int32_t>>(std::vector<std::int32_t>{}));
    append_readable(r.field("f"), std::vector<std::int32_t>{1, 2});
  }
  EXPECT_EQ(out, "Rec { a: \"x\", b: None, c: Some(\"\"), d: -3, e: Some([]), f: [1, 2] }");
  // A record that got no fields writes just its name, with no braces.
  std::string empty;
  { ReadableRecord r(empty, "RecoverEvent"); }
  EXPECT_EQ(empty, "RecoverEvent");
}

}  // namespace readable_test
}  // namespace tolva
