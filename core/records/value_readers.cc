/*
 * Turns single JSON values into typed field values, and writes free-form values back as compact
 * JSON text. The numeric readers classify the value's nlohmann::json number kind through
 * integer_of or number_of and then range-check it. The optional and text readers handle null first
 * and reuse a plain reader through TOLVA_TRY. compact_json_text walks the value recursively, using
 * append_json_f64 for number text and append_json_string for string text.
 */
#include "records/value_readers.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

#include "records/read_error.h"

namespace tolva {
namespace {

using J = nlohmann::json;

// The integer a value holds, by kind; nullopt for anything that is not an integer.
struct IntegerView {
  // Only one of magnitude and signed_value carries the number: magnitude when negative is false,
  // signed_value otherwise.
  bool negative = false;
  std::uint64_t magnitude = 0;  // unsigned value when !negative
  std::int64_t signed_value = 0;
};

std::optional<IntegerView> integer_of(const J& v) {
  if (v.is_number_unsigned()) return IntegerView{false, v.get_ref<const J::number_unsigned_t&>(), 0};
  if (v.is_number_integer()) {
    const auto s = v.get_ref<const J::number_integer_t&>();
    // Non-negative signed values go into magnitude, so range checks on positives compare one field
    // whichever JSON kind held them.
    if (s >= 0) return IntegerView{false, static_cast<std::uint64_t>(s), 0};
    return IntegerView{true, 0, s};
  }
  return std::nullopt;
}

std::optional<double> number_of(const J& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get_ref<const J::number_unsigned_t&>());
  if (v.is_number_integer()) return static_cast<double>(v.get_ref<const J::number_integer_t&>());
  if (v.is_number_float()) return v.get_ref<const J::number_float_t&>();
  return std::nullopt;
}

// Writes a double as serde's JSON writer does: the shortest round-trip digits,
// plain notation for decimal exponents from -5 to 16, scientific otherwise;
// a whole value in plain notation keeps ".0".
void append_json_f64(std::string& out, double v) {
  char buf[64];
  // The scientific form gives the shortest round-trip digits and the decimal exponent, for example
  // 1234.5 as "1.2345e+03"; every output layout is rebuilt from these.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (r.ec != std::errc()) return;
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exp10 = 0;
  // from_chars for int accepts a '-' but not a '+', so a '+' after the 'e' is skipped first.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(), exp10);
  const int length = static_cast<int>(digits.size());
  // For 1234.5: digits "12345", exp10 3 and length 5, so k is -1 and kk is 4.
  const int k = exp10 - (length - 1);  // value = digits * 10^k
  const int kk = length + k;           // 10^(kk-1) <= value < 10^kk
  // A whole value such as 100 ("1e+02": k 2, kk 3) is written as "100.0".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

void append_json_string(std::string& out, const std::string& s) {
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_compact(std::string& out, const J& v) {
  using T = J::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      out += "null";
      return;
    case T::boolean:
      out += v.get_ref<const J::boolean_t&>() ? "true" : "false";
      return;
    case T::number_unsigned:
      out += std::to_string(v.get_ref<const J::number_unsigned_t&>());
      return;
    case T::number_integer:
      out += std::to_string(v.get_ref<const J::number_integer_t&>());
      return;
    case T::number_float:
      append_json_f64(out, v.get_ref<const J::number_float_t&>());
      return;
    case T::string:
      append_json_string(out, v.get_ref<const std::string&>());
      return;
    case T::array:
    // Binary values share this case but write only "[]", since the loop runs only for arrays.
    case T::binary: {
      out += '[';
      bool first = true;
      if (v.is_array()) {
        for (const auto& e : v) {
          if (!first) out += ',';
          first = false;
          append_compact(out, e);
        }
      }
      out += ']';
      return;
    }
    case T::object: {
      out += '{';
      bool first = true;
      // Keys come out in the object's iteration order, which for nlohmann::json's default map is
      // sorted by key.
      for (const auto& [key, value] : v.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_compact(out, value);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

Result<std::string> value_to_string(J&& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  // The text is moved out of v rather than copied; v is consumed.
  return std::move(v.get_ref<std::string&>());
}

Result<std::int32_t> i32_from_value(J&& v) {
  const auto i = integer_of(v);
  if (!i) return invalid_type(v, "i32");
  if (i->negative) {
    // Only the lower bound can fail for negatives; for example -2147483649 is rejected as a signed
    // value.
    if (i->signed_value < std::numeric_limits<std::int32_t>::min())
      return invalid_value(Unexpected::of_signed(i->signed_value), "i32");
    return static_cast<std::int32_t>(i->signed_value);
  }
  // 2147483648 and above fail here and are reported as an unsigned value.
  if (i->magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return invalid_value(Unexpected::of_unsigned(i->magnitude), "i32");
  return static_cast<std::int32_t>(i->magnitude);
}

Result<std::int64_t> i64_from_value(J&& v) {
  const auto i = integer_of(v);
  if (!i) return invalid_type(v, "i64");
  // Any negative fits, since it was already held as a signed 64-bit number.
  if (i->negative) return i->signed_value;
  if (i->magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return invalid_value(Unexpected::of_unsigned(i->magnitude), "i64");
  return static_cast<std::int64_t>(i->magnitude);
}

Result<double> f64_from_value(J&& v) {
  // Floats are taken as they are and integers are converted, so 5 gives 5.0.
  if (const auto d = number_of(v)) return *d;
  return invalid_type(v, "f64");
}

Result<bool> bool_from_value(J&& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get_ref<const J::boolean_t&>();
}

Result<std::optional<std::string>> opt_string_from_value(J&& v) {
  // Null is tested before the plain reader, which would reject it.
  if (v.is_null()) return std::optional<std::string>();
  TOLVA_TRY(auto s, value_to_string(std::move(v)));
  return std::optional<std::string>(std::move(s));
}

Result<std::optional<std::int32_t>> opt_i32_from_value(J&& v) {
  if (v.is_null()) return std::optional<std::int32_t>();
  TOLVA_TRY(auto i, i32_from_value(std::move(v)));
  return std::optional<std::int32_t>(i);
}

Result<std::optional<std::int64_t>> opt_i64_from_value(J&& v) {
  if (v.is_null()) return std::optional<std::int64_t>();
  TOLVA_TRY(auto i, i64_from_value(std::move(v)));
  return std::optional<std::int64_t>(i);
}

Result<std::optional<double>> opt_f64_from_value(J&& v) {
  if (v.is_null()) return std::optional<double>();
  TOLVA_TRY(auto d, f64_from_value(std::move(v)));
  return std::optional<double>(d);
}

Result<std::optional<J>> opt_value_from_value(J&& v) {
  if (v.is_null()) return std::optional<J>();
  return std::optional<J>(std::move(v));
}

Result<std::optional<double>> opt_strike_price_from_value(J&& v) {
  if (v.is_null()) return std::optional<double>();
  TOLVA_TRY(auto d, f64_from_value(std::move(v)));
  // For example, 1234 tenths gives 123.4, up to double rounding.
  return std::optional<double>(d / 10.0);
}

Result<std::string> number_text_from_value(J&& v) {
  TOLVA_TRY(auto d, f64_from_value(std::move(v)));
  return f64_plain_text(d);
}

Result<std::string> number_text_or_empty_from_value(J&& v) {
  // Null is handled here because f64_from_value would reject it.
  if (v.is_null()) return std::string();
  return number_text_from_value(std::move(v));
}

Result<std::string> integer_text_from_value(J&& v) {
  TOLVA_TRY(auto i, i64_from_value(std::move(v)));
  return std::to_string(i);
}

Result<std::optional<std::string>> opt_integer_text_from_value(J&& v) {
  if (v.is_null()) return std::optional<std::string>();
  TOLVA_TRY(auto s, integer_text_from_value(std::move(v)));
  return std::optional<std::string>(std::move(s));
}

std::string compact_json_text(const J& v) {
  std::string out;
  append_compact(out, v);
  return out;
}

Result<std::optional<std::string>> opt_text_from_value(J&& v) {
  // opt_value_from_value never fails, so TOLVA_TRY only unwraps; a null gives absent before any
  // text is written.
  TOLVA_TRY(auto value, opt_value_from_value(std::move(v)));
  if (!value) return std::optional<std::string>();
  return std::optional<std::string>(compact_json_text(*value));
}

Result<Market> market_from_value(J&& v) {
  const auto by_text = [](std::string_view text) {
    if (text == "TAIEX") return Market::Taiex;
    if (text == "TAISDAQ") return Market::Taisdaq;
    if (text == "TAIEMG") return Market::Taiemg;
    return Market::Unsupported;
  };
  // A string outside the three names maps to Unsupported rather than failing.
  if (v.is_string()) return by_text(v.get_ref<const std::string&>());
  if (v.is_object()) {
    // The object form, such as {"TAIEX": null}, must have exactly one member; its key is then
    // matched like a string.
    if (v.size() != 1) return invalid_value(Unexpected::map(), "map with a single key");
    const auto entry = v.begin();
    if (!entry.value().is_null()) return invalid_type(entry.value(), "unit");
    return by_text(entry.key());
  }
  return invalid_type(v, "string or map");
}

}  // namespace tolva
