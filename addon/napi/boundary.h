#pragma once
// The error of the JavaScript boundary and the one way it becomes a JavaScript
// exception. Inside the addon layer a failure at the boundary is thrown as a C++
// BoundaryError; the method frame (napi/classes.h) catches it and throws it into
// JavaScript through throw_js_error, so no C++ exception ever reaches Node.
#include <node_api.h>

#include <exception>
#include <string>
#include <string_view>

namespace tolva::js {

// The status of a failure that Node-API reports outside its known range.
inline constexpr int kUnknownStatus = 1024;

// The name of a Node-API status ("InvalidArg", "StringExpected", ...); the
// `code` of every error the addon throws. Numbers outside 0..22 are "Unknown".
std::string_view status_name(int status) noexcept;

// A status as the boundary keeps it: 1..22 unchanged, any other failing number
// becomes kUnknownStatus.
int boundary_status(napi_status status) noexcept;

struct BoundaryError : std::exception {
  int status = napi_generic_failure;
  std::string reason;
  // Present when the error stands for a JavaScript value that already exists
  // (an exception taken from JavaScript); that value is thrown instead of a new
  // error. js_error_value consumes (deletes) the reference.
  mutable napi_ref held = nullptr;

  BoundaryError(napi_status s, std::string r) : status(boundary_status(s)), reason(std::move(r)) {}
  BoundaryError(int s, std::string r) : status(s), reason(std::move(r)) {}

  // An error that throws `value` itself.
  static BoundaryError holding(napi_env env, napi_value value);

  const char* what() const noexcept override { return reason.c_str(); }

  // The form used inside other messages: "Status, reason", or "Status" alone
  // when the reason is empty.
  std::string shown() const;

  // Appends `suffix` to the reason (" on JsAccount.name" and the like).
  BoundaryError&& with_suffix(std::string_view suffix) && {
    reason.append(suffix);
    return std::move(*this);
  }
};

// Throws `error` into JavaScript. A pending JavaScript exception wins: it is
// rethrown and `error` is dropped; a PendingException error throws nothing new.
void throw_js_error(napi_env env, const BoundaryError& error) noexcept;

// The JavaScript value of `error` without throwing it: the held value, or a new
// Error whose message is the reason and whose `code` is the status name.
// Returns nullptr only if Node-API cannot make the value.
napi_value js_error_value(napi_env env, const BoundaryError& error) noexcept;

// Drops the JavaScript exception pending in `env`, if any.
void clear_pending_exception(napi_env env) noexcept;

// Throws BoundaryError{status, reason} when `status` is not napi_ok.
inline void check(napi_status status, std::string_view reason) {
  if (status != napi_ok) throw BoundaryError(status, std::string(reason));
}

// The error for a method whose body has not been written yet.
BoundaryError not_implemented(std::string_view js_class, std::string_view member);

}  // namespace tolva::js
