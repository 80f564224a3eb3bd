#pragma once
// JavaScript forms of SDK records declared with describe_model
// (models/model.h): one writer and one reader for every declared record.
//
// Writer: a new object with the declared keys in declared order; an absent
// optional value leaves its key out (never null); texts become strings,
// integers and doubles numbers (64-bit integers as plain numbers), booleans
// booleans, enumerations their member names, nested records objects and lists
// arrays. A failed store throws "Failed to set property with field `k`".
//
// Reader: the declared keys in declared order through ObjectReader: a missing
// or undefined key is absent, null is a present value that fails its
// conversion; a missing required key throws "Missing field `k`", any other
// failure of a key gets " on <Record>.<k>" appended (a failure inside a
// nested list element carries both suffixes, the element's first).
#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "models/model.h"
#include "napi/values.h"

namespace tolva::js {

template <Model T>
napi_value model_to_js(napi_env env, const T& rec);
template <Model T>
T model_from_js(napi_env env, napi_value object);

namespace model_detail {
template <class V>
struct is_vector : std::false_type {};
template <class X>
struct is_vector<std::vector<X>> : std::true_type {};
template <class V>
struct is_optional : std::false_type {};
template <class X>
struct is_optional<std::optional<X>> : std::true_type {};
template <class>
inline constexpr bool kUnsupported = false;
}  // namespace model_detail

// The JavaScript value of one field value (or of a result's data).
template <class V>
napi_value value_to_js(napi_env env, const V& v) {
  if constexpr (std::is_same_v<V, std::string>) return make_string(env, v);
  else if constexpr (std::is_same_v<V, bool>) return make_bool(env, v);
  else if constexpr (std::is_same_v<V, std::int32_t>) return make_i32(env, v);
  else if constexpr (std::is_same_v<V, std::int64_t>) return make_i64(env, v);
  else if constexpr (std::is_same_v<V, double>) return make_f64(env, v);
  else if constexpr (std::is_enum_v<V>) return make_enum(env, v);
  else if constexpr (Model<V>) return model_to_js(env, v);
  else if constexpr (model_detail::is_vector<V>::value)
    return write_array(env, v, [](napi_env e, const auto& item) { return value_to_js(e, item); });
  else static_assert(model_detail::kUnsupported<V>, "no JavaScript form for this type");
}

// One field value from a JavaScript value (throws BoundaryError).
template <class V>
V value_from_js(napi_env env, napi_value v) {
  if constexpr (std::is_same_v<V, std::string>) return read_string(env, v);
  else if constexpr (std::is_same_v<V, bool>) return read_bool(env, v);
  else if constexpr (std::is_same_v<V, std::int32_t>) return read_i32(env, v);
  else if constexpr (std::is_same_v<V, std::int64_t>) return read_i64(env, v);
  else if constexpr (std::is_same_v<V, double>) return read_f64(env, v);
  else if constexpr (std::is_enum_v<V>) return read_enum<V>(env, v);
  else if constexpr (Model<V>) return model_from_js<V>(env, v);
  else if constexpr (model_detail::is_vector<V>::value)
    return read_array(env, v, value_from_js<typename V::value_type>);
  else static_assert(model_detail::kUnsupported<V>, "no JavaScript form for this type");
}

template <Model T>
napi_value model_to_js(napi_env env, const T& rec) {
  ObjectWriter out(env);
  for_each_prop<T>([&](const auto& p) {
    const auto& value = rec.*(p.member);
    using M = typename std::remove_cvref_t<decltype(p)>::member_type;
    if constexpr (model_detail::is_optional<M>::value) {
      if (value) out.set(p.key, value_to_js(env, *value));
    } else {
      out.set(p.key, value_to_js(env, value));
    }
  });
  return out.value();
}

template <Model T>
T model_from_js(napi_env env, napi_value object) {
  ObjectReader in(env, object, kModelSpec<T>.name);
  T rec{};
  for_each_prop<T>([&](const auto& p) {
    using M = typename std::remove_cvref_t<decltype(p)>::member_type;
    if constexpr (model_detail::is_optional<M>::value)
      rec.*(p.member) = in.optional(p.key, value_from_js<typename M::value_type>);
    else
      rec.*(p.member) = in.required(p.key, value_from_js<M>);
  });
  return rec;
}

}  // namespace tolva::js
