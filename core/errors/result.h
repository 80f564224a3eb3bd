/*
 * Carries either a value or an Error, so failures come back through ordinary returns. ok() tells
 * which one is held, and value() and error() assert that only the matching side is read.
 * Result<void> keeps just an optional Error, where empty means success. TOLVA_TRY and TOLVA_CHECK
 * return early with the error from an enclosing function whose own return type can take an Error.
 */
#pragma once
// Result<T>: a value or the generic error value. Errors inside the SDK travel
// as values; nothing in the core throws past its caller.
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "errors/error.h"

namespace tolva {

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  // Any error kind that the generic error value can carry converts implicitly.
  template <class E, class = std::enable_if_t<Error::carries<std::decay_t<E>> &&
                                              !std::is_convertible_v<E, T>>>
  Result(E&& e) : v_(std::in_place_index<1>, Error(std::forward<E>(e))) {}  // NOLINT

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  Error& error() & { assert(!ok()); return std::get<1>(v_); }
  const Error& error() const& { assert(!ok()); return std::get<1>(v_); }
  Error&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}  // NOLINT
  template <class E, class = std::enable_if_t<Error::carries<std::decay_t<E>>>>
  Result(E&& e) : e_(Error(std::forward<E>(e))) {}  // NOLINT

  bool ok() const noexcept { return !e_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  // Only asserts success, which is checked in debug builds alone; there is no value to return.
  void value() const { assert(ok()); }
  Error& error() & { assert(!ok()); return *e_; }
  const Error& error() const& { assert(!ok()); return *e_; }
  Error&& error() && { assert(!ok()); return std::move(*e_); }

 private:
  std::optional<Error> e_;
};

// The success value for Result<void> functions, as in return ok();.
inline Result<void> ok() { return {}; }

}  // namespace tolva

// Propagates the error of a Result-returning expression; binds its value.
#define TOLVA_CONCAT_INNER(a, b) a##b
#define TOLVA_CONCAT(a, b) TOLVA_CONCAT_INNER(a, b)
// tmp holds the whole Result; on failure its error is moved out and returned, otherwise decl is
// bound to the moved value. It has no do/while wrapper because decl must stay visible after the
// macro.
#define TOLVA_TRY_IMPL(tmp, decl, expr)          \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return std::move(tmp).error();  \
  decl = std::move(tmp).value()
// Appending __LINE__ gives each use its own temporary name, so several TRYs can share a scope,
// though not a single line.
#define TOLVA_TRY(decl, expr) TOLVA_TRY_IMPL(TOLVA_CONCAT(tolva_try_, __LINE__), decl, expr)
// The do/while(0) makes the macro a single statement, so it behaves correctly after an unbraced
// if.
#define TOLVA_CHECK(expr)                                      \
  do {                                                         \
    auto tolva_check_r = (expr);                               \
    if (!tolva_check_r.ok()) return std::move(tolva_check_r).error(); \
  } while (0)
