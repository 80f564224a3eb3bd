// Element readers of record fields: accepted kinds, ranges and the exact
// failure texts, one table row per rule.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "records/read_error.h"
#include "records/value_readers.h"

namespace tolva {
namespace {

using J = nlohmann::json;

// A successful read renders as "=" and the value; a failure as its message.
template <class V>
std::string show(const V& v) {
  // Renders a successful read for the table. Strings are quoted, doubles go through
  // f64_plain_text, JSON values are dumped and markets are shown by enum name. Anything else goes
  // to the stream, so true prints as 1.
  std::ostringstream os;
  if constexpr (std::is_same_v<V, std::string>) {
    os << '"' << v << '"';
  } else if constexpr (std::is_same_v<V, double>) {
    os << f64_plain_text(v);
  } else if constexpr (std::is_same_v<V, J>) {
    os << v.dump();
  } else if constexpr (std::is_same_v<V, Market>) {
    os << enum_name(v);
  } else {
    os << v;
  }
  return os.str();
}

// Optional results print "absent" when empty, so a null read by an optional reader shows as
// "=absent".
template <class V>
std::string show(const std::optional<V>& v) {
  return v ? show(*v) : std::string("absent");
}

// Adapts any reader whose function pointer returns Result<V> into one string-returning function. V
// is deduced from the pointer, so one map can hold readers with different result types.
template <class V>
std::function<std::string(J&&)> rendered(Result<V> (*reader)(J&&)) {
  // The reader pointer is captured by value, so the returned function stays valid after this call
  // ends.
  return [reader](J&& v) {
    auto r = reader(std::move(v));
    if (!r) return r.error().display();
    std::string out = "=";
    out += show(*r);
    return out;
  };
}

// Built once on first use and shared afterwards. The keys are the names used in Case::reader, and
// at() throws on an unknown name, which fails the test instead of skipping the row.
const std::map<std::string, std::function<std::string(J&&)>>& readers() {
  static const std::map<std::string, std::function<std::string(J&&)>> all = {
      {"string", rendered(&value_to_string)},
      {"i32", rendered(&i32_from_value)},
      {"i64", rendered(&i64_from_value)},
      {"f64", rendered(&f64_from_value)},
      {"bool", rendered(&bool_from_value)},
      {"opt_string", rendered(&opt_string_from_value)},
      {"opt_i32", rendered(&opt_i32_from_value)},
      {"opt_i64", rendered(&opt_i64_from_value)},
      {"opt_f64", rendered(&opt_f64_from_value)},
      {"opt_value", rendered(&opt_value_from_value)},
      {"strike", rendered(&opt_strike_price_from_value)},
      {"number_text", rendered(&number_text_from_value)},
      {"number_text_or_empty", rendered(&number_text_or_empty_from_value)},
      {"integer_text", rendered(&integer_text_from_value)},
      {"opt_text", rendered(&opt_text_from_value)},
      {"market", rendered(&market_from_value)},
  };
  return all;
}

// One table row: the reader's name, its JSON input as text, and the expected "=value" or exact
// error text.
struct Case {
  const char* reader;
  const char* json;
  const char* expected;
};

// The rows pin the accepted JSON kinds per reader, the numeric range edges, and the exact wording
// of each failure. Examples: i32 takes -2147483648 to 2147483647. i64 rejects 9223372036854775808,
// and a number beyond u64 arrives as a double. Strike prices are tenths: 125 gives 12.5. Number
// texts pass through a double, so 9007199254740993 comes back as 9007199254740992.
TEST(ElementReaders, AcceptKindsAndWordFailures) {
  const Case cases[] = {
      // Texts take JSON strings only; the found value is described in the message.
      {"string", R"("")", R"(="")"},
      {"string", R"("台積電")", R"(="台積電")"},
      {"string", "5", "invalid type: integer `5`, expected a string"},
      {"string", "-7", "invalid type: integer `-7`, expected a string"},
      {"string", "12.0", "invalid type: floating point `12.0`, expected a string"},
      {"string", "null", "invalid type: null, expected a string"},
      {"string", "true", "invalid type: boolean `true`, expected a string"},
      {"string", "false", "invalid type: boolean `false`, expected a string"},
      {"string", "[1]", "invalid type: sequence, expected a string"},
      {"string", "{}", "invalid type: map, expected a string"},
      // 32-bit integers: the whole range, nothing beyond it, no doubles.
      {"i32", "-2147483648", "=-2147483648"},
      {"i32", "2147483647", "=2147483647"},
      {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i32", "3000000000", "invalid value: integer `3000000000`, expected i32"},
      {"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"i32", "5.0", "invalid type: floating point `5.0`, expected i32"},
      {"i32", "1e3", "invalid type: floating point `1000.0`, expected i32"},
      {"i32", R"("5")", R"(invalid type: string "5", expected i32)"},
      {"i32", "null", "invalid type: null, expected i32"},
      // 64-bit integers: unsigned beyond i64 is out of range; beyond u64 it is a double.
      {"i64", "9223372036854775807", "=9223372036854775807"},
      {"i64", "-9223372036854775808", "=-9223372036854775808"},
      {"i64", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64", "18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64"},
      {"i64", "18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected i64"},
      {"i64", "1.0", "invalid type: floating point `1.0`, expected i64"},
      {"i64", "12.0", "invalid type: floating point `12.0`, expected i64"},
      // Doubles take any number.
      {"f64", "7", "=7"},
      {"f64", "-7", "=-7"},
      {"f64", "1.5", "=1.5"},
      {"f64", R"("7")", R"(invalid type: string "7", expected f64)"},
      {"f64", "null", "invalid type: null, expected f64"},
      {"bool", "true", "=1"},
      {"bool", "1", "invalid type: integer `1`, expected a boolean"},
      // Optional readers: null is absent; other values go to the plain reader.
      {"opt_string", "null", "=absent"},
      {"opt_string", R"("x")", R"(="x")"},
      {"opt_string", "1", "invalid type: integer `1`, expected a string"},
      {"opt_i32", "null", "=absent"},
      {"opt_i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"opt_i64", "null", "=absent"},
      {"opt_i64", "-1", "=-1"},
      {"opt_f64", "null", "=absent"},
      {"opt_f64", "3", "=3"},
      {"opt_f64", "false", "invalid type: boolean `false`, expected f64"},
      {"opt_value", "null", "=absent"},
      {"opt_value", "false", "=false"},
      {"opt_value", "[]", "=[]"},
      {"opt_value", "{}", "={}"},
      // Strike prices arrive in tenths.
      {"strike", "125", "=12.5"},
      {"strike", "12345", "=1234.5"},
      {"strike", "18500.5", "=1850.05"},
      {"strike", "null", "=absent"},
      {"strike", R"("125")", R"(invalid type: string "125", expected f64)"},
      // Number texts: through a double, shortest digits, no exponent, no fraction when whole.
      {"number_text", "6460", R"(="6460")"},
      {"number_text", "6460.0", R"(="6460")"},
      {"number_text", "12.5", R"(="12.5")"},
      {"number_text", "-3", R"(="-3")"},
      {"number_text", "1e20", R"(="100000000000000000000")"},
      {"number_text", "1e-7", R"(="0.0000001")"},
      {"number_text", "9007199254740993", R"(="9007199254740992")"},
      {"number_text", "18446744073709551616", R"(="18446744073709552000")"},
      {"number_text", "0.30000000000000004", R"(="0.30000000000000004")"},
      {"number_text", R"("6460")", R"(invalid type: string "6460", expected f64)"},
      {"number_text", "null", "invalid type: null, expected f64"},
      {"number_text_or_empty", "null", R"(="")"},
      {"number_text_or_empty", "100.0", R"(="100")"},
      {"number_text_or_empty", R"("1")", R"(invalid type: string "1", expected f64)"},
      {"integer_text", "20240315", R"(="20240315")"},
      {"integer_text", "-5", R"(="-5")"},
      {"integer_text", R"("20240315")", R"(invalid type: string "20240315", expected i64)"},
      // Free-form fields as compact JSON text.
      {"opt_text", "null", "=absent"},
      {"opt_text", "100", R"(="100")"},
      {"opt_text", "1.5", R"(="1.5")"},
      {"opt_text", "5.0", R"(="5.0")"},
      {"opt_text", "1e20", R"(="1e20")"},
      {"opt_text", R"("abc")", R"(=""abc"")"},
      {"opt_text", R"(["a\n",{"k":true}])", R"(="["a\n",{"k":true}]")"},
      // The market: a string or an object with one key and a null value.
      {"market", R"("TAIEMG")", "=Taiemg"},
      {"market", R"("taiemg")", "=Unsupported"},
      {"market", R"({"TAIEX":null})", "=Taiex"},
      {"market", R"({"TAIEX":1})", "invalid type: integer `1`, expected unit"},
      {"market", R"({})", "invalid value: map, expected map with a single key"},
      {"market", R"({"TAIEX":null,"TAISDAQ":null})", "invalid value: map, expected map with a single key"},
      {"market", "1", "invalid type: integer `1`, expected string or map"},
      {"market", "null", "invalid type: null, expected string or map"},
  };
  // Every row goes through the same lookup. SCOPED_TRACE names the reader and input in any failure
  // message.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.json);
    // The input is parsed from text here, so integer, unsigned and float kinds are decided by JSON
    // syntax, as they would be in a real reply.
    EXPECT_EQ(readers().at(c.reader)(J::parse(c.json)), c.expected);
  }
}

TEST(ValueDescriptions, EveryKindOnce) {
  const struct {
    J value;
    const char* text;
  } cases[] = {
      {J(nullptr), "null"},
      {J(true), "boolean `true`"},
      {J(std::uint64_t{42}), "integer `42`"},
      {J(std::int64_t{-7}), "integer `-7`"},
      {J(std::int64_t{7}), "integer `7`"},  // a non-negative value built as signed
      {J(5.0), "floating point `5.0`"},
      {J(1.5), "floating point `1.5`"},
      {J(-0.0), "floating point `-0.0`"},
      {J(0.1 + 0.2), "floating point `0.30000000000000004`"},
      {J(1e-7), "floating point `0.0000001`"},
      {J("a\"b\\c\td\n\x01" "台"), R"(string "a\"b\\c\td\n\u{1}台")"},
      {J::array(), "sequence"},
      {J::object(), "map"},
  };
  // One row per kind.
  for (const auto& c : cases) EXPECT_EQ(describe(c.value), c.text);
}

// invalid_length_text joins the count found with an expectation phrase. struct_elements_expected
// uses "element" for 1 and "elements" otherwise. The field errors put the field name in backticks.
TEST(MessageForms, LengthsAndFields) {
  EXPECT_EQ(invalid_length_text(14, struct_elements_expected("OrderResultHidden", 34)),
            "invalid length 14, expected struct OrderResultHidden with 34 elements");
  EXPECT_EQ(invalid_length_text(0, struct_elements_expected("Wrapper", 1)),
            "invalid length 0, expected struct Wrapper with 1 element");
  EXPECT_EQ(invalid_length_text(35, kFewerElements), "invalid length 35, expected fewer elements in array");
  EXPECT_EQ(missing_field(std::string_view("date")).display(), "missing field `date`");
  EXPECT_EQ(duplicate_field(std::string_view("normal")).display(), "duplicate field `normal`");
}

}  // namespace
}  // namespace tolva
