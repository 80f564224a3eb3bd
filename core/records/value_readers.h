#pragma once
// Element readers of backend record fields. Each takes one parsed JSON value,
// consumes it (texts and nested values are moved out) and gives the field's
// value or a read error (records/read_error.h). No reader converts between
// kinds: a text field never takes a number, an integer field never takes a
// double (not even 5.0), a double field never takes a numeric string.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "models/enums.h"

namespace tolva {

// A JSON string; anything else (null included) fails expecting "a string".
Result<std::string> value_to_string(nlohmann::json&& v);
// An integer from -2147483648 to 2147483647 ("i32").
Result<std::int32_t> i32_from_value(nlohmann::json&& v);
// A negative integer or an unsigned one up to 9223372036854775807 ("i64").
Result<std::int64_t> i64_from_value(nlohmann::json&& v);
// Any number, integers converted to the nearest double ("f64").
Result<double> f64_from_value(nlohmann::json&& v);
// true or false ("a boolean").
Result<bool> bool_from_value(nlohmann::json&& v);

// Optional readers: null gives absent, anything else as the plain reader.
Result<std::optional<std::string>> opt_string_from_value(nlohmann::json&& v);
Result<std::optional<std::int32_t>> opt_i32_from_value(nlohmann::json&& v);
Result<std::optional<std::int64_t>> opt_i64_from_value(nlohmann::json&& v);
Result<std::optional<double>> opt_f64_from_value(nlohmann::json&& v);
// Never fails: null gives absent, any other value is kept as it is.
Result<std::optional<nlohmann::json>> opt_value_from_value(nlohmann::json&& v);

// Strike prices arrive in tenths: null gives absent, a number n gives n / 10.0 ("f64").
Result<std::optional<double>> opt_strike_price_from_value(nlohmann::json&& v);

// Any number, taken as a double and written as its shortest round-trip text
// without exponent and without a fraction when whole: 6460 and 6460.0 give
// "6460", 12.5 gives "12.5". Anything else fails expecting "f64".
Result<std::string> number_text_from_value(nlohmann::json&& v);
// As number_text_from_value, but null gives the empty text.
Result<std::string> number_text_or_empty_from_value(nlohmann::json&& v);
// An integer in the signed 64-bit range as its decimal text; other values fail
// as i64_from_value does.
Result<std::string> integer_text_from_value(nlohmann::json&& v);
Result<std::optional<std::string>> opt_integer_text_from_value(nlohmann::json&& v);

// The compact JSON text of a free-form field: null gives absent; a string gives
// its JSON form with the quotes ("abc" gives the five characters "abc" in quotes),
// numbers as JSON writes them (1.5, 5.0, 1e20), arrays and objects as compact JSON.
Result<std::optional<std::string>> opt_text_from_value(nlohmann::json&& v);
std::string compact_json_text(const nlohmann::json& v);

// The market of a stock: the string "TAIEX", "TAISDAQ" or "TAIEMG" (exact case),
// or an object with exactly one such key whose value is null; any other text
// gives Market::Unsupported. An object with no or several keys fails with
// "invalid value: map, expected map with a single key"; a non-null value of the
// single key fails expecting "unit"; other kinds fail expecting "string or map".
Result<Market> market_from_value(nlohmann::json&& v);

}  // namespace tolva
