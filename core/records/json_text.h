#pragma once
// A streaming reader over JSON text, for the few records read straight from a
// reply's text rather than from a parsed value. It reads one byte at a time,
// counts lines and columns, sees object members in the order of the text (so
// a repeated key can be reported) and words its syntax failures as the JSON
// reader of the rest of the system does ("EOF while parsing a value",
// "expected `,` or `}`", "trailing characters", ...). Every failure ends with
// " at line L column C".
//
// Record and value reads from text go through read_text<T> (records/record.h);
// the element reads below are the pieces it is made of.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"
#include "records/read_error.h"

namespace tolva {

class JsonTextReader {
 public:
  static constexpr std::string_view kEofValue = "EOF while parsing a value";

  explicit JsonTextReader(std::string_view text) : s_(text) {}

  // Element reads. Each skips leading white space (tab, line feed, carriage
  // return, space) and reads one value; false means failed(), and the failure
  // stands in error().
  bool read_string(std::string& out);  // a JSON string, else invalid type "a string"
  bool read_bool(bool& out);
  bool read_i32(std::int32_t& out);
  bool read_i64(std::int64_t& out);
  bool read_f64(double& out);
  bool read_value(nlohmann::json& out);  // any value; a repeated key keeps its last value
  bool skip_value();                     // any value, checked for syntax and dropped
  // For optional values: consumes a `null` literal and gives 1, gives 0 when
  // something else follows (only white space consumed), -1 on failure.
  int take_null();
  // Only white space may remain ("trailing characters").
  bool end();

  bool failed() const { return failure_.has_value(); }
  // The failure as a read error: its message and " at line L column C".
  Error error() const;
  std::string error_text() const;

  // ---- Structure steps used by the record reader (records/record.h). ----
  // Skips white space; the next byte, or -1 at the end of the text.
  int skip_ws();
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  void eat() { ++i_; }
  // Enters one nesting level before `[` or `{` ("recursion limit exceeded").
  bool enter();
  void leave() { ++depth_; }
  // Object members: 1 with the key read (the reader stands after the key),
  // 0 at `}` (not consumed), -1 on failure.
  int next_key(bool& first, std::string& key);
  bool colon();
  // Array elements: 1 when an element follows, 0 at `]` (not consumed), -1 on failure.
  int next_element(bool& first);
  bool end_map();
  bool end_seq();
  // Invalid type of the value ahead, read past it (or standing at `[` / `{`).
  bool fail_invalid_type_ahead(std::string_view expected);
  // A failure found by a record or field reader; it takes its place later
  // (position_pending) at the end of the enclosing record.
  bool fail_unplaced(std::string message);
  void place_pending();
  bool fail_at_peek(std::string_view message);

 private:
  struct Failure {
    std::string message;
    bool placed = false;
    std::size_t line = 0, column = 0;
  };
  struct Number {
    enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };

  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }
  bool fail_at(std::size_t index, std::string_view message);
  bool fail_here(std::string_view message) { return fail_at(i_, message); }
  bool parse_ident(std::string_view rest);
  bool parse_str(std::string& out);  // after the opening quote
  bool parse_escape(std::string& out);
  bool ignore_str();  // after the opening quote
  bool decode_hex(std::uint16_t& out);
  bool parse_number(bool positive, Number& out);  // after a leading '-'
  bool read_integer_as(Number& n, std::string_view expected);
  bool skip_number();
  static Unexpected unexpected_number(const Number& n);

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 128;
  std::optional<Failure> failure_;
};

}  // namespace tolva
