// Records and values read straight from JSON text: members met in text order,
// repeated keys, syntax failures, and the line and column of every failure.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "records/record.h"

namespace tolva {
namespace json_text_test {

using J = nlohmann::json;

// Nested test record with two optional strings. Its description sets their order to normal then
// speed, which is also the slot order of its array form.
struct Streaming {
  std::optional<std::string> normal;
  std::optional<std::string> speed;
};

// Found through the RecordTag overload. The name given here is the one that appears in "expected
// struct ..." errors.
constexpr auto describe_record(RecordTag<Streaming>) {
  return record<Streaming>("SdkTokenStreaming", field("normal", &Streaming::normal),
                           field("speed", &Streaming::speed));
}

// Outer test record: token is required, streaming is an optional nested record and plan is an
// optional string.
struct TokenReply {
  std::string token;
  std::optional<Streaming> streaming;
  std::optional<std::string> plan;
};

constexpr auto describe_record(RecordTag<TokenReply>) {
  return record<TokenReply>("SdkTokenResponse", field("token", &TokenReply::token),
                            field("streaming", &TokenReply::streaming), field("plan", &TokenReply::plan));
}

// An absent value prints as "-" in every show overload, so the expected strings can mark missing
// members compactly.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "-"; }
std::string show(const Streaming& s) { return "Streaming(" + show(s.normal) + "," + show(s.speed) + ")"; }
std::string show(const std::optional<Streaming>& s) { return s ? show(*s) : "-"; }
std::string show(const TokenReply& r) {
  return "Reply(\"" + r.token + "\"," + show(r.streaming) + "," + show(r.plan) + ")";
}
// Plain values are compared by their compact dump.
std::string show(const J& j) { return j.dump(); }

// Reads text straight into V. A success is rendered with show. A failure is rendered with its
// display text, which ends with the line and column where reading stopped.
template <class V>
std::function<std::string(std::string_view)> reads() {
  return [](std::string_view text) {
    auto r = read_text<V>(text);
    return r ? show(*r) : r.error().display();
  };
}

// Built once on first use. The keys are the reader names used in Case rows.
const std::map<std::string, std::function<std::string(std::string_view)>>& readers() {
  static const std::map<std::string, std::function<std::string(std::string_view)>> all = {
      {"reply", reads<TokenReply>()},
      {"streaming", reads<std::optional<Streaming>>()},
      {"text", reads<std::optional<std::string>>()},
      {"value", reads<J>()},
  };
  return all;
}

// One table row. expected may be nullptr, which means the read must not fail with a position.
struct Case {
  const char* reader;
  std::string text;
  const char* expected;
};

// Records read members in text order and skip unknown members along with everything nested inside
// them. A repeated record field is an error. A plain JSON value keeps the last of repeated keys.
// Columns count characters up to where the reader stood when it failed, so an empty text reports
// column 0. A missing field is known only at the closing brace, which is why {"plan":"p"} fails at
// column 12.
TEST(TextReading, RecordsValuesAndPositions) {
  const Case cases[] = {
      // Records: members in text order, unknown members skipped with all they nest.
      {"reply", R"({"token":"t"})", R"(Reply("t",-,-))"},
      {"reply", R"({"plan":null,"streaming":null,"token":"t"})", R"(Reply("t",-,-))"},
      {"reply", R"( { "token" : "t" , "plan" : "p" } )", R"(Reply("t",-,"p"))"},
      {"reply", R"({"token":"t","streaming":{"speed":"s","x":[{"a":[1,{"b":null}]},"y"],"normal":"n"}})",
       R"(Reply("t",Streaming("n","s"),-))"},
      {"reply", R"({"plan":"p"})", "missing field `token` at line 1 column 12"},
      {"reply", R"({"token":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {"reply", "{\n  \"token\": 5 }", "invalid type: integer `5`, expected a string at line 2 column 13"},
      {"reply", R"({"token":"t","streaming":"x"})",
       R"(invalid type: string "x", expected struct SdkTokenStreaming at line 1 column 29)"},
      {"reply", R"({"token":"t","x":[1,]})", "expected value at line 1 column 21"},
      {"reply", R"({"token":"t"} x)", "trailing characters at line 1 column 15"},
      {"reply", "", "EOF while parsing a value at line 1 column 0"},
      {"reply", "null", "invalid type: null, expected struct SdkTokenResponse at line 1 column 4"},
      // The optional record: null, object form, array form.
      {"streaming", "null", "-"},
      {"streaming", " \n null ", "-"},
      {"streaming", "nul}", "expected ident at line 1 column 4"},
      {"streaming", "nul", "EOF while parsing a value at line 1 column 3"},
      {"streaming", "{}", "Streaming(-,-)"},
      {"streaming", R"({"normal":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {"streaming", R"({"normal":"a","normal":"b"})", "duplicate field `normal` at line 1 column 23"},
      {"streaming", R"({"normal":"a",})", "trailing comma at line 1 column 15"},
      {"streaming", R"({,})", "key must be a string at line 1 column 2"},
      {"streaming", R"({"normal":"a" "speed":"b"})", "expected `,` or `}` at line 1 column 15"},
      {"streaming", R"({"normal" "x"})", "expected `:` at line 1 column 11"},
      {"streaming", R"({"normal")", "EOF while parsing an object at line 1 column 9"},
      {"streaming", R"({"normal":"a")", "EOF while parsing an object at line 1 column 13"},
      {"streaming", R"(["n",null])", R"(Streaming("n",-))"},
      {"streaming", R"(["n"])", "invalid length 1, expected struct SdkTokenStreaming with 2 elements at line 1 column 5"},
      {"streaming", R"([])", "invalid length 0, expected struct SdkTokenStreaming with 2 elements at line 1 column 2"},
      {"streaming", R"(["a","b","c"])", "trailing characters at line 1 column 10"},
      {"streaming", R"(["a","b",])", "trailing comma at line 1 column 10"},
      {"streaming", R"(["a",])", "trailing comma at line 1 column 6"},
      {"streaming", R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
      {"streaming", R"(["a")", "EOF while parsing a list at line 1 column 4"},
      {"streaming", R"(["a",)", "EOF while parsing a value at line 1 column 5"},
      {"streaming", R"("x")", R"(invalid type: string "x", expected struct SdkTokenStreaming at line 1 column 3)"},
      {"streaming", "7", "invalid type: integer `7`, expected struct SdkTokenStreaming at line 1 column 1"},
      {"streaming", "?", "expected value at line 1 column 1"},
      // Optional texts and their string syntax.
      {"text", "null", "-"},
      {"text", R"("a\u00e9\ud83d\ude00\n\/")", "\"a\xc3\xa9\xf0\x9f\x98\x80\n/\""},
      {"text", "5", "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"text", "-1.5", "invalid type: floating point `-1.5`, expected a string at line 1 column 4"},
      {"text", "true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
      {"text", "[1]", "invalid type: sequence, expected a string at line 1 column 1"},
      {"text", R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"text", R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {"text", R"("\x")", "invalid escape at line 1 column 3"},
      {"text", R"("\u12G4")", "invalid escape at line 1 column 7"},
      {"text", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"text", R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"text", "\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"text", "", "EOF while parsing a value at line 1 column 0"},
      // Any value: number kinds, repeated keys, nesting limit.
      {"value", R"({"a":1,"a":[2,-3,4.5,null,true]})", R"({"a":[2,-3,4.5,null,true]})"},
      {"value", "01", "invalid number at line 1 column 2"},
      {"value", "1.", "EOF while parsing a value at line 1 column 2"},
      {"value", "1.x", "invalid number at line 1 column 3"},
      {"value", "1e", "EOF while parsing a value at line 1 column 2"},
      {"value", "-", "EOF while parsing a value at line 1 column 1"},
      {"value", "-a", "invalid number at line 1 column 2"},
      {"value", "1e400", "number out of range at line 1 column 5"},
      {"value", "[1,2", "EOF while parsing a list at line 1 column 4"},
      {"value", R"({"a":1}})", "trailing characters at line 1 column 8"},
      {"value", "x", "expected value at line 1 column 1"},
      {"value", std::string(127, '[') + std::string(127, ']'), nullptr},
      {"value", std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 128"},
  };
  // Runs each row through the named reader.
  for (const auto& c : cases) {
    // The trace keeps only the first 40 characters so that the 128-bracket rows stay readable.
    SCOPED_TRACE(std::string(c.reader) + " " + c.text.substr(0, 40));
    const std::string got = readers().at(c.reader)(c.text);
    // Rows with no expected text only require that no error with a position came back. Here that
    // means 127 levels of nesting read, while 128 reach the recursion limit.
    if (c.expected) EXPECT_EQ(got, c.expected);
    else EXPECT_EQ(got.find(" at line "), std::string::npos) << got;
  }
}

// Reading text keeps the number kinds apart. Values up to the largest u64 stay unsigned. Negative
// values down to the smallest i64 stay signed. Anything beyond those ends becomes a float, and any
// fraction or exponent makes a float even when the value is whole.
TEST(TextReading, NumberKindsStayApart) {
  const struct {
    const char* text;
    J::value_t kind;
  } cases[] = {
      {"18446744073709551615", J::value_t::number_unsigned},
      {"18446744073709551616", J::value_t::number_float},
      {"-9223372036854775808", J::value_t::number_integer},
      {"-9223372036854775809", J::value_t::number_float},
      {"5.0", J::value_t::number_float},
      {"1e3", J::value_t::number_float},
  };
  for (const auto& c : cases) {
    auto r = read_text<J>(c.text);
    // ASSERT stops the row here, so type() is called only on a successful read.
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->type(), c.kind) << c.text;
  }
}

}  // namespace json_text_test
}  // namespace tolva
