#pragma once
// The result object of data-returning methods: {isSuccess, data, message},
// keys set in that order, an absent data or message left out (never null).
// One generic writer; the data is written by value_to_js (a declared record
// as an object, a list as an array in list order, also when empty, a text as
// a string).
#include <node_api.h>

#include <optional>
#include <string>
#include <utility>

#include "convert/model_js.h"
#include "errors/error.h"
#include "errors/result.h"
#include "napi/values.h"

namespace tolva::js {

template <class T>
struct SdkResult {
  bool is_success = false;
  std::optional<T> data;
  std::optional<std::string> message;

  static SdkResult success(T value, std::optional<std::string> message = std::nullopt) {
    return SdkResult{true, std::move(value), std::move(message)};
  }
  // A failed SDK call: no data, the error's display text as the message.
  static SdkResult failure(const Error& error) {
    return SdkResult{false, std::nullopt, sdk_error_from_generic(error).display()};
  }
  static SdkResult from(Result<T>&& r) { return r ? success(std::move(*r)) : failure(r.error()); }
};

// The data written by `data_writer(env, data)`, for data without a declared form.
template <class T, class F>
napi_value sdk_result_to_js(napi_env env, const SdkResult<T>& result, F&& data_writer) {
  ObjectWriter out(env);
  out.set_bool("isSuccess", result.is_success);
  if (result.data) out.set("data", data_writer(env, *result.data));
  if (result.message) out.set_string("message", *result.message);
  return out.value();
}

template <class T>
napi_value sdk_result_to_js(napi_env env, const SdkResult<T>& result) {
  return sdk_result_to_js(env, result, [](napi_env e, const T& data) { return value_to_js(e, data); });
}

}  // namespace tolva::js
