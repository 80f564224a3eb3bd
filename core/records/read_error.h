#pragma once
// Read errors of backend records: one message text in the JSON reader's
// wording, rendered here and nowhere else. A read error travels as the generic
// error value (a JSON failure whose display text is the message).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"

namespace tolva {

// The value a failure found, as messages describe it.
struct Unexpected {
  enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Sequence, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;  // String: the text, borrowed

  static Unexpected null() { return {}; }
  static Unexpected of_bool(bool b) { return with(Kind::Bool, [&](Unexpected& u) { u.boolean = b; }); }
  static Unexpected of_unsigned(std::uint64_t v) {
    return with(Kind::Unsigned, [&](Unexpected& u) { u.unsigned_value = v; });
  }
  static Unexpected of_signed(std::int64_t v) { return with(Kind::Signed, [&](Unexpected& u) { u.signed_value = v; }); }
  static Unexpected of_float(double v) { return with(Kind::Float, [&](Unexpected& u) { u.float_value = v; }); }
  static Unexpected of_string(std::string_view s) { return with(Kind::String, [&](Unexpected& u) { u.text = s; }); }
  static Unexpected sequence() { return with(Kind::Sequence, [](Unexpected&) {}); }
  static Unexpected map() { return with(Kind::Map, [](Unexpected&) {}); }

 private:
  template <class F>
  static Unexpected with(Kind k, F&& set) {
    Unexpected u;
    u.kind = k;
    set(u);
    return u;
  }
};

// What a parsed value is, for messages. Non-negative integers are unsigned even
// when the value was built as a signed integer.
Unexpected unexpected_of(const nlohmann::json& value);

// The description of a found value: null, boolean `true`, integer `42`,
// floating point `5.0`, string "a\"b", sequence, map.
void append_unexpected(std::string& out, const Unexpected& found);
std::string describe(const Unexpected& found);
std::string describe(const nlohmann::json& value);

// The shortest decimal text that reads back as `v`, never with an exponent
// (6460.0 gives "6460", 1e20 gives "100000000000000000000", 1e-7 "0.0000001").
void append_f64_plain(std::string& out, double v);
std::string f64_plain_text(double v);

// Expected texts of records: "struct R" and "struct R with N elements" (" with 1 element").
std::string struct_expected(std::string_view record);
std::string struct_elements_expected(std::string_view record, std::size_t fields);
inline constexpr std::string_view kFewerElements = "fewer elements in array";

// Message texts.
std::string invalid_type_text(const Unexpected& found, std::string_view expected);
std::string invalid_value_text(const Unexpected& found, std::string_view expected);
std::string invalid_length_text(std::size_t n, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);

// The same messages as read errors.
inline Error read_error(std::string message) { return Error::json(std::move(message)); }
inline Error invalid_type(const Unexpected& found, std::string_view expected) {
  return read_error(invalid_type_text(found, expected));
}
inline Error invalid_type(const nlohmann::json& found, std::string_view expected) {
  return invalid_type(unexpected_of(found), expected);
}
inline Error invalid_value(const Unexpected& found, std::string_view expected) {
  return read_error(invalid_value_text(found, expected));
}
inline Error invalid_length(std::size_t n, std::string_view expected) {
  return read_error(invalid_length_text(n, expected));
}
inline Error missing_field(std::string_view key) { return read_error(missing_field_text(key)); }
inline Error duplicate_field(std::string_view key) { return read_error(duplicate_field_text(key)); }

}  // namespace tolva
