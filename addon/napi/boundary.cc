/*
 * Names Node-API statuses and turns a BoundaryError into the JavaScript value or exception that
 * reaches the caller. A held value is thrown as it is; otherwise a new Error is built from the
 * status name and the reason.
 */
#include "napi/boundary.h"

#include <array>

namespace tolva::js {
namespace {

// The index is the numeric napi_status. For example, 1 is InvalidArg and 22 is
// NoExternalBuffersAllowed.
constexpr std::array<std::string_view, 23> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

}  // namespace

std::string_view status_name(int status) noexcept {
  // A status outside the table, such as kUnknownStatus (1024), is named "Unknown".
  if (status >= 0 && static_cast<std::size_t>(status) < kStatusNames.size()) return kStatusNames[status];
  return "Unknown";
}

int boundary_status(napi_status status) noexcept {
  const int s = static_cast<int>(status);
  // Status 0 (napi_ok) also becomes kUnknownStatus, because a boundary error always stands for a
  // failure. For example, 30 becomes 1024.
  return s >= 1 && s <= 22 ? s : kUnknownStatus;
}

BoundaryError BoundaryError::holding(napi_env env, napi_value value) {
  BoundaryError e(napi_generic_failure, {});
  // If the reference cannot be made, `held` stays null. The error then throws a GenericFailure
  // with an empty message.
  if (napi_create_reference(env, value, 1, &e.held) != napi_ok) e.held = nullptr;
  return e;
}

std::string BoundaryError::shown() const {
  std::string out(status_name(status));
  if (!reason.empty()) {
    out.append(", ");
    out.append(reason);
  }
  return out;
}

napi_value js_error_value(napi_env env, const BoundaryError& error) noexcept {
  if (error.held) {
    napi_value value = nullptr;
    const napi_status s = napi_get_reference_value(env, error.held, &value);
    // The reference is released even if reading it failed. Because `held` is mutable, a const
    // error is consumed, so a second call builds a new Error instead.
    napi_delete_reference(env, error.held);
    error.held = nullptr;
    if (s == napi_ok && value) return value;
  }
  const std::string_view name = status_name(error.status);
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value result = nullptr;
  // Any failed creation yields nullptr, and throw_js_error then throws nothing.
  if (napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok) return nullptr;
  if (napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message) != napi_ok) return nullptr;
  if (napi_create_error(env, code, message, &result) != napi_ok) return nullptr;
  return result;
}

void throw_js_error(napi_env env, const BoundaryError& error) noexcept {
  // A PendingException status means JavaScript already holds the exception, so nothing new is
  // thrown.
  if (error.status == napi_pending_exception) return;
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    // The pending exception is taken and thrown again. The held reference is released here because
    // js_error_value, which would consume it, is never reached.
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    if (error.held) {
      napi_delete_reference(env, error.held);
      error.held = nullptr;
    }
    return;
  }
  if (napi_value value = js_error_value(env, error)) napi_throw(env, value);
}

void clear_pending_exception(napi_env env) noexcept {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env, &ignored);
  }
}

// For example, ("Stock", "placeOrder") gives the reason "not implemented: Stock.placeOrder" with
// GenericFailure.
BoundaryError not_implemented(std::string_view js_class, std::string_view member) {
  std::string reason("not implemented: ");
  reason.append(js_class);
  reason.push_back('.');
  reason.append(member);
  return BoundaryError(napi_generic_failure, std::move(reason));
}

}  // namespace tolva::js
