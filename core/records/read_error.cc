/*
 * Builds the message texts of read errors. `unexpected_of` classifies a parsed value as an
 * `Unexpected`, `append_unexpected` words that value the way messages show it, and the `*_text`
 * functions wrap it into "invalid type: …, expected …" and the like. Floats go through
 * `append_f64_plain`, which writes them without an exponent. The functions keep no shared state
 * and may be called in any order.
 */
#include "records/read_error.h"

#include <charconv>
#include <system_error>

#include "common/readable.h"

namespace tolva {

Unexpected unexpected_of(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded:
      return Unexpected::null();
    case T::boolean:
      return Unexpected::of_bool(value.get_ref<const nlohmann::json::boolean_t&>());
    // Unsigned and non-negative signed integers both end up as `of_unsigned`, so 5 is described
    // the same whichever way it was stored.
    case T::number_unsigned:
      return Unexpected::of_unsigned(value.get_ref<const nlohmann::json::number_unsigned_t&>());
    case T::number_integer: {
      const auto v = value.get_ref<const nlohmann::json::number_integer_t&>();
      return v < 0 ? Unexpected::of_signed(v) : Unexpected::of_unsigned(static_cast<std::uint64_t>(v));
    }
    case T::number_float:
      return Unexpected::of_float(value.get_ref<const nlohmann::json::number_float_t&>());
    case T::string:
      return Unexpected::of_string(value.get_ref<const std::string&>());
    case T::array:
    case T::binary:
      return Unexpected::sequence();
    case T::object:
      return Unexpected::map();
  }
  // Reached only when the type falls outside the listed cases; such a value is described as null.
  return Unexpected::null();
}

void append_f64_plain(std::string& out, double v) {
  // The shortest round-trip digits, laid out without exponent and padded
  // with zeros (not the exact binary value's digits).
  char buf[64];
  // Scientific format with no precision gives the shortest digits that read back as `v`, e.g.
  // 6460.0 gives "6.46e+03".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // If the conversion fails, nothing is appended.
  if (r.ec != std::errc()) return;
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  if (e_pos == std::string_view::npos) {  // inf or nan
    out += sci;
    return;
  }
  std::string digits;
  // The mantissa's digits without the point, e.g. "646" from "6.46", with exp10 = 3 parsed below.
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exp10 = 0;
  const char* exp_begin = sci.data() + e_pos + 1;
  if (*exp_begin == '+') ++exp_begin;
  std::from_chars(exp_begin, sci.data() + sci.size(), exp10);
  const int n = static_cast<int>(digits.size());
  // All digits sit before the point: for "646" with exp10 3, n - 1 = 2, so one zero is added,
  // giving "6460".
  if (exp10 >= n - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exp10 - (n - 1)), '0');
  } else if (exp10 >= 0) {
    out.append(digits, 0, static_cast<std::size_t>(exp10 + 1));
    out += '.';
    out.append(digits, static_cast<std::size_t>(exp10 + 1));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out += digits;
  }
}

std::string f64_plain_text(double v) {
  std::string out;
  append_f64_plain(out, v);
  return out;
}

void append_unexpected(std::string& out, const Unexpected& found) {
  using K = Unexpected::Kind;
  switch (found.kind) {
    case K::Null:
      out += "null";
      return;
    case K::Bool:
      out += found.boolean ? "boolean `true`" : "boolean `false`";
      return;
    case K::Unsigned:
      out += "integer `";
      out += std::to_string(found.unsigned_value);
      out += '`';
      return;
    case K::Signed:
      out += "integer `";
      out += std::to_string(found.signed_value);
      out += '`';
      return;
    case K::Float: {
      out += "floating point `";
      const std::size_t start = out.size();
      append_f64_plain(out, found.float_value);
      // A whole value keeps its point and one zero.
      if (out.find_first_of(".eEin", start) == std::string::npos) out += ".0";
      out += '`';
      return;
    }
    case K::String:
      out += "string ";
      append_quoted(out, found.text);
      return;
    case K::Sequence:
      out += "sequence";
      return;
    case K::Map:
      out += "map";
      return;
  }
}

std::string describe(const Unexpected& found) {
  std::string out;
  append_unexpected(out, found);
  return out;
}

std::string describe(const nlohmann::json& value) { return describe(unexpected_of(value)); }

std::string struct_expected(std::string_view record) {
  std::string out = "struct ";
  out += record;
  return out;
}

std::string struct_elements_expected(std::string_view record, std::size_t fields) {
  std::string out = struct_expected(record);
  out += " with ";
  out += std::to_string(fields);
  // Exactly one field gives the singular, as in "struct R with 1 element".
  out += fields == 1 ? " element" : " elements";
  return out;
}

std::string invalid_type_text(const Unexpected& found, std::string_view expected) {
  std::string out = "invalid type: ";
  append_unexpected(out, found);
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value_text(const Unexpected& found, std::string_view expected) {
  std::string out = "invalid value: ";
  append_unexpected(out, found);
  out += ", expected ";
  out += expected;
  return out;
}

// `n` is the element count found, placed before the expected text.
std::string invalid_length_text(std::size_t n, std::string_view expected) {
  std::string out = "invalid length ";
  out += std::to_string(n);
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field_text(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field_text(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

}  // namespace tolva
