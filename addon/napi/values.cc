/*
 * Converts between JavaScript values and C++ values through Node-API. The readers never coerce: a
 * failed read throws a BoundaryError whose reason describes the value actually found. ObjectReader
 * fetches named keys and treats `undefined` as a missing key; the make_* writers and ObjectWriter
 * wrap each creation call with check. The detail helpers give the enum and array templates their
 * failure texts, and their length and element access.
 */
#include "napi/values.h"

#include <fmt/format.h>

namespace tolva::js {
namespace {

// What a text conversion found instead of a string: "Number 5 ", "Boolean true ",
// "Object {\"a\":1}", "function f(..) ", or the type name.
std::string describe_value(napi_env env, napi_value value, napi_valuetype type) {
  // Every description starts with the type name; the cases below add the value when it can be
  // shown.
  std::string out(type_name(type));
  // First the length is measured, then the string is read. length + 1 is passed because the call
  // writes a terminating NUL, which lands on the string's own terminator.
  auto string_of = [&](napi_value v, std::string& text) {
    std::size_t length = 0;
    if (napi_get_value_string_utf8(env, v, nullptr, 0, &length) != napi_ok) return false;
    text.resize(length);
    return napi_get_value_string_utf8(env, v, text.data(), length + 1, &length) == napi_ok;
  };
  switch (type) {
    case napi_boolean:
    case napi_number: {
      napi_value s = nullptr;
      std::string text;
      // For example, the number 5 gives "Number 5 " and false gives "Boolean false ", each with a
      // trailing space.
      if (napi_coerce_to_string(env, value, &s) == napi_ok && string_of(s, text)) {
        out.push_back(' ');
        out.append(text);
        out.push_back(' ');
      }
      return out;
    }
    case napi_object: {
      // JSON.stringify may run user code (toJSON) or throw (a cycle); the
      // description then falls back to the type name.
      napi_value global = nullptr, json = nullptr, stringify = nullptr, result = nullptr;
      std::string text;
      // For example, {a: 1} gives `Object {"a":1}` with no trailing space.
      if (napi_get_global(env, &global) == napi_ok && napi_get_named_property(env, global, "JSON", &json) == napi_ok &&
          napi_get_named_property(env, json, "stringify", &stringify) == napi_ok &&
          napi_call_function(env, json, stringify, 1, &value, &result) == napi_ok && string_of(result, text)) {
        out.push_back(' ');
        out.append(text);
        return out;
      }
      // A failed stringify may leave an exception pending, and throw_js_error lets a pending
      // exception win over the boundary error being built. Clearing it keeps the conversion error
      // the one reported.
      clear_pending_exception(env);
      return out;
    }
    case napi_function: {
      napi_value name = nullptr;
      std::string text;
      // A function named f gives "function f(..) ". When the name cannot be read as a string, the
      // result is "function (..) ".
      if (napi_get_named_property(env, value, "name", &name) == napi_ok && string_of(name, text))
        return fmt::format("function {}(..) ", text);
      return "function (..) ";
    }
    // Strings, symbols, null, undefined and the rest are described by their type name alone, such
    // as "Undefined".
    default:
      return out;
  }
}

// Used only while an error is being built, so it never throws; a failed typeof is reported as
// Undefined.
napi_valuetype type_or_undefined(napi_env env, napi_value value) {
  napi_valuetype t = napi_undefined;
  if (napi_typeof(env, value, &t) != napi_ok) return napi_undefined;
  return t;
}

}  // namespace

// The error carries the status name and an empty reason.
napi_valuetype type_of(napi_env env, napi_value value) {
  napi_valuetype t = napi_undefined;
  check(napi_typeof(env, value, &t), {});
  return t;
}

std::string_view type_name(napi_valuetype type) noexcept {
  switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    case napi_bigint: return "BigInt";
  }
  // Reached for a type value outside these enumerators.
  return "Unknown";
}

// Both `undefined` and `null` count as absent.
bool is_absent(napi_env env, napi_value value) {
  napi_valuetype t = napi_undefined;
  check(napi_typeof(env, value, &t), "Failed to convert napi value into an optional value");
  return t == napi_undefined || t == napi_null;
}

// There is no coercion: a number fails with StringExpected. For example, read_string of 5 throws
// "Failed to convert JavaScript value `Number 5 ` into a string".
std::string read_string(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status s = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (s == napi_ok) {
    std::string text(length, '\0');
    s = napi_get_value_string_utf8(env, value, text.data(), length + 1, &length);
    if (s == napi_ok) return text;
  }
  throw BoundaryError(s, fmt::format("Failed to convert JavaScript value `{}` into a string",
                                     describe_value(env, value, type_or_undefined(env, value))));
}

namespace {
// `get` is the Node-API getter. Its failure status is kept, and the message names only the type
// found, not the value.
template <class T, class Get>
T read_number(napi_env env, napi_value value, Get get, std::string_view what) {
  T out{};
  const napi_status s = get(env, value, &out);
  if (s != napi_ok)
    throw BoundaryError(s, fmt::format("Failed to convert JavaScript value `{}` into {}",
                                       type_name(type_or_undefined(env, value)), what));
  return out;
}
}  // namespace

std::int32_t read_i32(napi_env env, napi_value value) {
  return read_number<std::int32_t>(env, value, napi_get_value_int32, "a 32-bit integer");
}
// A numeric string such as "5" fails with NumberExpected instead of being parsed.
std::int64_t read_i64(napi_env env, napi_value value) {
  return read_number<std::int64_t>(env, value, napi_get_value_int64, "a 64-bit integer");
}
double read_f64(napi_env env, napi_value value) {
  return read_number<double>(env, value, napi_get_value_double, "a number");
}
bool read_bool(napi_env env, napi_value value) {
  // Only a JavaScript boolean passes; 0 or "" fails with BooleanExpected.
  return read_number<bool>(env, value, napi_get_value_bool, "a boolean");
}

// ---------------------------------------------------------------- object reader

napi_value ObjectReader::fetch(const char* key) {
  // `v` is the value of `key` on the object, read as a normal property access.
  napi_value v = nullptr;
  napi_status s = napi_get_named_property(env_, object_, key, &v);
  if (s != napi_ok) {
    // Node-API refuses `undefined` and `null` with ObjectExpected and leaves
    // the host's TypeError pending; the boundary error is the one reported.
    // An exception thrown by the object's own getter stays pending and wins.
    if (s == napi_object_expected) clear_pending_exception(env_);
    throw BoundaryError(s, fmt::format("Failed to get property with field `{}`{}", key, suffix(key)));
  }
  napi_valuetype t = napi_undefined;
  s = napi_typeof(env_, v, &t);
  // This error carries only the " on Type.key" suffix as its reason.
  if (s != napi_ok) throw BoundaryError(s, suffix(key));
  // A missing key and an explicit `undefined` both come back as nullptr. `null` is returned as a
  // value, so readers see it as present.
  return t == napi_undefined ? nullptr : v;
}

// The message names only the key, without the object's type. For example: "Missing field
// `symbol`".
BoundaryError ObjectReader::missing(const char* key) const {
  return BoundaryError(napi_invalid_arg, fmt::format("Missing field `{}`", key));
}

// For example, type "JsOrder" with key "price" gives " on JsOrder.price".
std::string ObjectReader::suffix(const char* key) const { return fmt::format(" on {}.{}", type_, key); }

// ---------------------------------------------------------------- writers

napi_value make_undefined(napi_env env) {
  napi_value v = nullptr;
  check(napi_get_undefined(env, &v), {});
  return v;
}

napi_value make_null(napi_env env) {
  napi_value v = nullptr;
  check(napi_get_null(env, &v), {});
  return v;
}

napi_value make_string(napi_env env, std::string_view text) {
  napi_value v = nullptr;
  check(napi_create_string_utf8(env, text.data(), text.size(), &v), "Failed to convert a text into a JavaScript string");
  return v;
}

napi_value make_bool(napi_env env, bool value) {
  napi_value v = nullptr;
  check(napi_get_boolean(env, value, &v), {});
  return v;
}

napi_value make_i32(napi_env env, std::int32_t value) {
  napi_value v = nullptr;
  check(napi_create_int32(env, value, &v), {});
  return v;
}

napi_value make_i64(napi_env env, std::int64_t value) {
  napi_value v = nullptr;
  check(napi_create_int64(env, value, &v), {});
  return v;
}

napi_value make_f64(napi_env env, double value) {
  napi_value v = nullptr;
  check(napi_create_double(env, value, &v), {});
  return v;
}

// The array is created with `length` slots, which set_element then fills.
napi_value make_array(napi_env env, std::size_t length) {
  napi_value v = nullptr;
  check(napi_create_array_with_length(env, length, &v), {});
  return v;
}

void set_element(napi_env env, napi_value array, std::uint32_t index, napi_value value) {
  const napi_status s = napi_set_element(env, array, index, value);
  if (s != napi_ok) throw BoundaryError(s, fmt::format("Failed to set element with index `{}`", index));
}

// The constructor throws if the object cannot be made, so a built writer always has an object.
ObjectWriter::ObjectWriter(napi_env env) : env_(env) { check(napi_create_object(env, &object_), {}); }

// Returns the writer so that calls can be chained.
ObjectWriter& ObjectWriter::set(const char* key, napi_value value) {
  const napi_status s = napi_set_named_property(env_, object_, key, value);
  if (s != napi_ok) throw BoundaryError(s, fmt::format("Failed to set property with field `{}`", key));
  return *this;
}

// ---------------------------------------------------------------- helpers of the templates

namespace detail {

// Builds "value `<text>` does not match any variant of enum `<enum_name>`", with the text written
// by append_quoted.
std::string enum_mismatch_reason(std::string_view enum_name, std::string_view text) {
  std::string out("value `");
  append_quoted(out, text);
  out.append("` does not match any variant of enum `");
  out.append(enum_name);
  out.push_back('`');
  return out;
}

// For example, enum `BSAction` with a StringExpected error whose reason is R gives "Failed to
// convert napi value into enum `BSAction`. StringExpected, R".
std::string enum_text_failure_reason(std::string_view enum_name, const BoundaryError& text_error) {
  return fmt::format("Failed to convert napi value into enum `{}`. {}", enum_name, text_error.shown());
}

std::string element_reason(std::size_t index) { return fmt::format("Failed to get element with index `{}`", index); }

void array_length(napi_env env, napi_value value, std::uint32_t& length) {
  bool is_array = false;
  // The array check comes first, so a plain object with a `length` key is rejected with
  // InvalidArg.
  check(napi_is_array(env, value, &is_array), "Failed to check given napi value is array");
  if (!is_array) throw BoundaryError(napi_invalid_arg, "Given napi value is not an array");
  check(napi_get_array_length(env, value, &length), "Failed to get Array length");
}

napi_value array_element(napi_env env, napi_value array, std::uint32_t index) {
  napi_value v = nullptr;
  const napi_status s = napi_get_element(env, array, index, &v);
  // A failure keeps Node-API's status and names the index, for example "Failed to get element with
  // index `3`".
  if (s != napi_ok) throw BoundaryError(s, element_reason(index));
  return v;
}

}  // namespace detail
}  // namespace tolva::js
