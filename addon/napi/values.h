#pragma once
// Readers and writers of JavaScript values. Every reader takes the environment
// and a value and returns the C++ value, or throws BoundaryError with the
// status of the Node-API call that refused it; every object reader follows the
// rules of ObjectReader. Call them only inside a method frame (napi/classes.h),
// which turns the thrown error into the JavaScript exception.
#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/readable.h"
#include "models/enum_traits.h"
#include "models/enums.h"
#include "napi/boundary.h"

namespace tolva::js {

// ---------------------------------------------------------------- types

napi_valuetype type_of(napi_env env, napi_value value);
// "Undefined", "Null", "Boolean", "Number", "String", "Symbol", "Object",
// "Function", "External", "BigInt".
std::string_view type_name(napi_valuetype type) noexcept;
// True for `undefined` and `null`: an absent optional argument.
bool is_absent(napi_env env, napi_value value);

// ---------------------------------------------------------------- scalar readers

// A JavaScript string, as UTF-8. Nothing is coerced: any other value fails
// with StringExpected and a reason describing the value found.
std::string read_string(napi_env env, napi_value value);
// A JavaScript number; fractions are cut toward zero as Node-API does.
std::int32_t read_i32(napi_env env, napi_value value);
std::int64_t read_i64(napi_env env, napi_value value);
double read_f64(napi_env env, napi_value value);
bool read_bool(napi_env env, napi_value value);

// The member of E whose name is the given string, byte for byte.
template <class E>
E read_enum(napi_env env, napi_value value);
inline Direction read_direction(napi_env env, napi_value value) { return read_enum<Direction>(env, value); }

// ---------------------------------------------------------------- optional and list readers

// `undefined` and `null` read as absent; any other value goes to `reader`.
template <class F>
auto read_optional(napi_env env, napi_value value, F&& reader)
    -> std::optional<std::decay_t<decltype(reader(env, value))>>;

inline std::optional<std::string> read_optional_string(napi_env env, napi_value value) {
  return read_optional(env, value, read_string);
}
inline std::optional<std::int64_t> read_optional_i64(napi_env env, napi_value value) {
  return read_optional(env, value, read_i64);
}
inline std::optional<bool> read_optional_bool(napi_env env, napi_value value) {
  return read_optional(env, value, read_bool);
}
template <class E>
std::optional<E> read_optional_enum(napi_env env, napi_value value) {
  return read_optional(env, value, read_enum<E>);
}

// A JavaScript array, each element read by `element` in index order; the first
// element that fails throws its reader's error unchanged.
template <class F>
auto read_array(napi_env env, napi_value value, F&& element)
    -> std::vector<std::decay_t<decltype(element(env, value))>>;

// ---------------------------------------------------------------- object reader

// Reads the keys of one object argument, in the order the caller asks for them.
// A key that is missing or `undefined` is absent (`null` is present and goes to
// the key's reader). A missing required key throws InvalidArg "Missing field
// `k`"; any other failure of a key gets " on <Type>.<k>" appended.
//
//   ObjectReader o(env, value, "JsAccount");
//   account.name = o.string("name");
//   account.branch_no = o.string("branchNo");
class ObjectReader {
 public:
  ObjectReader(napi_env env, napi_value object, std::string_view type) : env_(env), object_(object), type_(type) {}

  template <class F>
  auto required(const char* key, F&& reader) -> std::decay_t<decltype(reader(napi_env{}, napi_value{}))> {
    napi_value v = fetch(key);
    if (v == nullptr) throw missing(key);
    return read_key(key, v, reader);
  }

  template <class F>
  auto optional(const char* key, F&& reader) -> std::optional<std::decay_t<decltype(reader(napi_env{}, napi_value{}))>> {
    napi_value v = fetch(key);
    if (v == nullptr) return std::nullopt;
    return read_key(key, v, reader);
  }

  std::string string(const char* key) { return required(key, read_string); }
  std::optional<std::string> optional_string(const char* key) { return optional(key, read_string); }
  std::int32_t i32(const char* key) { return required(key, read_i32); }
  std::int64_t i64(const char* key) { return required(key, read_i64); }
  std::optional<std::int64_t> optional_i64(const char* key) { return optional(key, read_i64); }
  double f64(const char* key) { return required(key, read_f64); }
  std::optional<double> optional_f64(const char* key) { return optional(key, read_f64); }
  bool boolean(const char* key) { return required(key, read_bool); }
  std::optional<bool> optional_bool(const char* key) { return optional(key, read_bool); }
  template <class E>
  E enumeration(const char* key) { return required(key, read_enum<E>); }
  template <class E>
  std::optional<E> optional_enum(const char* key) { return optional(key, read_enum<E>); }

  napi_env env() const { return env_; }

 private:
  // The key's value, or nullptr when it is absent (missing or undefined).
  napi_value fetch(const char* key);
  BoundaryError missing(const char* key) const;
  std::string suffix(const char* key) const;

  template <class F>
  auto read_key(const char* key, napi_value v, F& reader) {
    try {
      return reader(env_, v);
    } catch (BoundaryError& e) {
      throw std::move(e).with_suffix(suffix(key));
    }
  }

  napi_env env_;
  napi_value object_;
  std::string_view type_;
};

// ---------------------------------------------------------------- writers

napi_value make_undefined(napi_env env);
napi_value make_null(napi_env env);
napi_value make_string(napi_env env, std::string_view text);
napi_value make_bool(napi_env env, bool value);
napi_value make_i32(napi_env env, std::int32_t value);
napi_value make_i64(napi_env env, std::int64_t value);
napi_value make_f64(napi_env env, double value);
template <class E, class = decltype(EnumTraits<E>::kName)>
napi_value make_enum(napi_env env, E value) {
  return make_string(env, enum_name(value));
}

napi_value make_array(napi_env env, std::size_t length);
// "Failed to set element with index `i`" on failure.
void set_element(napi_env env, napi_value array, std::uint32_t index, napi_value value);

// A new array of writer(env, item) for each item, in order.
template <class T, class F>
napi_value write_array(napi_env env, const std::vector<T>& items, F&& writer) {
  napi_value array = make_array(env, items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    set_element(env, array, static_cast<std::uint32_t>(i), writer(env, items[i]));
  return array;
}

// Builds one object key by key, in the order of the calls. A failed store
// throws "Failed to set property with field `k`".
class ObjectWriter {
 public:
  explicit ObjectWriter(napi_env env);

  ObjectWriter& set(const char* key, napi_value value);
  ObjectWriter& set_string(const char* key, std::string_view text) { return set(key, make_string(env_, text)); }
  ObjectWriter& set_bool(const char* key, bool v) { return set(key, make_bool(env_, v)); }
  ObjectWriter& set_i32(const char* key, std::int32_t v) { return set(key, make_i32(env_, v)); }
  ObjectWriter& set_i64(const char* key, std::int64_t v) { return set(key, make_i64(env_, v)); }
  ObjectWriter& set_f64(const char* key, double v) { return set(key, make_f64(env_, v)); }
  template <class E>
  ObjectWriter& set_enum(const char* key, E v) { return set(key, make_enum(env_, v)); }
  // Leaves the key out when `value` is absent.
  template <class T, class F>
  ObjectWriter& set_optional(const char* key, const std::optional<T>& value, F&& writer) {
    if (value) set(key, writer(env_, *value));
    return *this;
  }

  napi_value value() const { return object_; }
  napi_env env() const { return env_; }

 private:
  napi_env env_;
  napi_value object_ = nullptr;
};

// ---------------------------------------------------------------- template bodies

namespace detail {
// "value `\"x\"` does not match any variant of enum `E`"
std::string enum_mismatch_reason(std::string_view enum_name, std::string_view text);
// "Failed to convert napi value into enum `E`. " followed by the reader's error.
std::string enum_text_failure_reason(std::string_view enum_name, const BoundaryError& text_error);
// "Failed to get element with index `i`"
std::string element_reason(std::size_t index);
void array_length(napi_env env, napi_value value, std::uint32_t& length);
napi_value array_element(napi_env env, napi_value array, std::uint32_t index);
}  // namespace detail

template <class E>
E read_enum(napi_env env, napi_value value) {
  std::string text;
  try {
    text = read_string(env, value);
  } catch (const BoundaryError& e) {
    throw BoundaryError(e.status, detail::enum_text_failure_reason(EnumTraits<E>::kName, e));
  }
  if (auto member = enum_from_name<E>(text)) return *member;
  throw BoundaryError(napi_invalid_arg, detail::enum_mismatch_reason(EnumTraits<E>::kName, text));
}

template <class F>
auto read_optional(napi_env env, napi_value value, F&& reader)
    -> std::optional<std::decay_t<decltype(reader(env, value))>> {
  if (is_absent(env, value)) return std::nullopt;
  return reader(env, value);
}

template <class F>
auto read_array(napi_env env, napi_value value, F&& element)
    -> std::vector<std::decay_t<decltype(element(env, value))>> {
  std::uint32_t length = 0;
  detail::array_length(env, value, length);
  std::vector<std::decay_t<decltype(element(env, value))>> out;
  out.reserve(length);
  for (std::uint32_t i = 0; i < length; ++i) out.push_back(element(env, detail::array_element(env, value, i)));
  return out;
}

}  // namespace tolva::js
