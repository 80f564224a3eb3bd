#pragma once
// JavaScript classes of the addon: their declaration, the method frame every
// callback runs through, and the creation of instances from native code.
//
// A class is its native type T, which names itself:
//
//   struct JsStock {
//     static constexpr const char* kJsName = "Stock";
//     static constexpr const char* kNativeName = "JsStock";
//     ...
//   };
//
// and one table of its properties, registered at load:
//
//   using P = Props<JsStock>;
//   const ClassRegistration<JsStock> kStock{
//       P::method("batchCancelOrder", 2, batch_cancel_order),
//       P::constructor(),
//       P::method("placeOrder", 3),            // no body yet: throws "not implemented: Stock.placeOrder"
//       ...
//   };
//
// A body is `napi_value body(Call<JsStock>& c)`. The frame has already read the
// call and checked that `this` carries a JsStock (c.self()); the body reads its
// arguments (c.arg(i) with the readers of napi/values.h, or the shortcuts of
// Call), does its work and returns the value. Any failure is thrown: a
// BoundaryError as it is, any other std::exception as GenericFailure. The frame
// turns it into the JavaScript exception; nothing is thrown past the frame.
#include <node_api.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "napi/boundary.h"
#include "napi/values.h"

namespace tolva::js {

inline constexpr std::size_t kMaxArgs = 10;

enum class PropertyKind : std::uint8_t { Constructor, Method, Getter };

// Whether a callback needs `this` to carry the class's native object.
enum class This : std::uint8_t { Checked, Ignored };

// One row of a class's property table. `body` is the member's C++ body with
// its type erased (null while it is not implemented); `callback` is the frame
// of the class's native type that runs it.
struct Property {
  const char* name;
  PropertyKind kind;
  std::uint8_t argc;
  This self;
  napi_callback callback;
  void (*body)();
};

// ---------------------------------------------------------------- registration tables

struct ClassRow {
  std::string native_name;
  std::string js_name;
  std::vector<const Property*> properties;
};

// Adds `properties` to the row of `native_name` (a second registration of the
// same native type appends to the first).
void register_class(std::string_view native_name, std::string_view js_name, const std::vector<Property>& properties);

// An entry of the export table: a builder of the value defined under `name`.
using ExportBuilder = napi_value (*)(napi_env);
void register_export(std::string_view name, ExportBuilder builder);

// Defines every export, then every class, on `exports` (the module entry).
napi_value define_module(napi_env env, napi_value exports);

// ---------------------------------------------------------------- native objects

namespace detail {
constexpr std::uint64_t fnv1a(std::string_view s, std::uint64_t h) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}
// Set only while native code creates an instance (new_native_instance).
bool native_construction_active() noexcept;
void set_native_construction(bool on) noexcept;
napi_value class_constructor(napi_env env, std::string_view js_name);
[[noreturn]] void throw_unwrap_failure(napi_status status, std::string_view native_name);
[[noreturn]] void throw_undeclared_argument(std::string_view member, std::size_t index);
}  // namespace detail

// The type tag that marks an object as carrying a native T.
template <class T>
const napi_type_tag* type_tag() {
  static constexpr napi_type_tag tag{detail::fnv1a(T::kNativeName, 0xcbf29ce484222325ull),
                                     detail::fnv1a(T::kNativeName, 0x746f6c76615f6a73ull)};
  return &tag;
}

// Attaches `native` to `object` with a finalizer that deletes it when the
// object is collected, and tags the object with T's type tag.
template <class T>
void wrap_native(napi_env env, napi_value object, std::unique_ptr<T> native, std::string_view failure_reason) {
  napi_status s = napi_wrap(
      env, object, native.get(), [](napi_env, void* data, void*) { delete static_cast<T*>(data); }, nullptr, nullptr);
  if (s != napi_ok) throw BoundaryError(s, std::string(failure_reason));
  native.release();
  check(napi_type_tag_object(env, object, type_tag<T>()), failure_reason);
}

// The native T behind `value`; throws "Failed to unwrap exclusive reference of
// `T` type from napi value" when `value` carries no T (another class's object
// included).
template <class T>
T& unwrap(napi_env env, napi_value value) {
  bool tagged = false;
  napi_status s = napi_check_object_type_tag(env, value, type_tag<T>(), &tagged);
  if (s == napi_ok && !tagged) s = napi_invalid_arg;
  void* native = nullptr;
  if (s == napi_ok) s = napi_unwrap(env, value, &native);
  if (s == napi_ok && native == nullptr) s = napi_invalid_arg;
  if (s != napi_ok) detail::throw_unwrap_failure(s, T::kNativeName);
  return *static_cast<T*>(native);
}

// Creates an instance of T's JavaScript class from native code, carrying
// `native`: the class's own constructor runs with the native-construction flag
// set and returns at once, then `native` is attached here. Uses the
// constructor reference kept by the module entry of this environment.
template <class T>
napi_value new_native_instance(napi_env env, std::unique_ptr<T> native) {
  napi_value ctor = detail::class_constructor(env, T::kJsName);
  napi_value instance = nullptr;
  detail::set_native_construction(true);
  const napi_status s = napi_new_instance(env, ctor, 0, nullptr, &instance);
  detail::set_native_construction(false);
  if (s != napi_ok) throw BoundaryError(s, std::string("Failed to construct class `") + T::kJsName + "`");
  wrap_native(env, instance, std::move(native), std::string("Failed to wrap native object of class `") + T::kJsName + "`");
  return instance;
}

// A reference with count 1 to `value` ("Failed to ref napi reference").
napi_ref make_strong_ref(napi_env env, napi_value value);

// ---------------------------------------------------------------- the call

template <class T>
class Call {
 public:
  Call(napi_env env, napi_callback_info info) : env_(env) {
    std::size_t argc = kMaxArgs;
    void* data = nullptr;
    check(napi_get_cb_info(env, info, &argc, args_.data(), &this_, &data), "Failed to initialize napi function call.");
    property_ = static_cast<const Property*>(data);
  }

  napi_env env() const { return env_; }
  const Property& property() const { return *property_; }
  napi_value this_value() const { return this_; }
  // The native object behind `this` (methods and getters with This::Checked).
  T& self() const { return *self_; }

  // Argument i (< the declared count); `undefined` when the caller passed fewer.
  napi_value arg(std::size_t i) const {
    if (i >= property_->argc) detail::throw_undeclared_argument(property_->name, i);
    return args_[i];
  }

  std::string string(std::size_t i) const { return read_string(env_, arg(i)); }
  std::optional<std::string> optional_string(std::size_t i) const { return read_optional_string(env_, arg(i)); }
  std::int64_t i64(std::size_t i) const { return read_i64(env_, arg(i)); }
  std::optional<std::int64_t> optional_i64(std::size_t i) const { return read_optional_i64(env_, arg(i)); }
  double f64(std::size_t i) const { return read_f64(env_, arg(i)); }
  std::optional<bool> optional_bool(std::size_t i) const { return read_optional_bool(env_, arg(i)); }
  template <class E>
  E enumeration(std::size_t i) const { return read_enum<E>(env_, arg(i)); }
  template <class E>
  std::optional<E> optional_enum(std::size_t i) const { return read_optional_enum<E>(env_, arg(i)); }
  // Argument i read by `reader(env, value)`.
  template <class F>
  auto read(std::size_t i, F&& reader) const { return reader(env_, arg(i)); }
  template <class F>
  auto read_optional(std::size_t i, F&& reader) const { return js::read_optional(env_, arg(i), reader); }
  template <class F>
  auto read_array(std::size_t i, F&& element) const { return js::read_array(env_, arg(i), element); }

  void bind_self(T& self) { self_ = &self; }

 private:
  napi_env env_;
  napi_value this_ = nullptr;
  std::array<napi_value, kMaxArgs> args_{};
  const Property* property_ = nullptr;
  T* self_ = nullptr;
};

// ---------------------------------------------------------------- the frame

// Runs `f`, turning every C++ failure into a JavaScript exception.
template <class F>
napi_value guarded(napi_env env, F&& f) noexcept {
  try {
    return f();
  } catch (const BoundaryError& e) {
    throw_js_error(env, e);
  } catch (const std::exception& e) {
    throw_js_error(env, BoundaryError(napi_generic_failure, e.what()));
  } catch (...) {
    throw_js_error(env, BoundaryError(napi_generic_failure, "unknown failure"));
  }
  return nullptr;
}

template <class T>
using Body = napi_value (*)(Call<T>&);
template <class T>
using ConstructorBody = std::unique_ptr<T> (*)(Call<T>&);

template <class T>
napi_value member_frame(napi_env env, napi_callback_info info) {
  return guarded(env, [&]() -> napi_value {
    Call<T> call(env, info);
    const Property& p = call.property();
    if (p.self == This::Checked) call.bind_self(unwrap<T>(env, call.this_value()));
    if (p.body == nullptr) throw not_implemented(T::kJsName, p.name);
    return reinterpret_cast<Body<T>>(p.body)(call);
  });
}

// The failure text of a constructor that cannot attach its native object.
template <class T>
constexpr const char* constructor_label() {
  if constexpr (requires { T::kConstructorLabel; })
    return T::kConstructorLabel;
  else
    return "constructor";
}

template <class T>
napi_value constructor_frame(napi_env env, napi_callback_info info) {
  return guarded(env, [&]() -> napi_value {
    Call<T> call(env, info);
    if (detail::native_construction_active()) return call.this_value();
    napi_value new_target = nullptr;
    check(napi_get_new_target(env, info, &new_target), "Failed to initialize napi function call.");
    if (new_target == nullptr)
      throw BoundaryError(napi_generic_failure,
                          std::string("Class constructor ") + T::kJsName + " cannot be invoked without 'new'");
    const Property& p = call.property();
    if (p.body == nullptr) throw not_implemented(T::kJsName, p.name);
    std::unique_ptr<T> native = reinterpret_cast<ConstructorBody<T>>(p.body)(call);
    wrap_native(env, call.this_value(), std::move(native),
                std::string("Failed to initialize class `") + constructor_label<T>() + "`");
    return call.this_value();
  });
}

// ---------------------------------------------------------------- declaring a class

template <class T>
struct Props {
  // A method taking `argc` arguments; without a body it throws "not implemented".
  static Property method(const char* name, std::uint8_t argc, Body<T> body = nullptr, This self = This::Checked) {
    if (argc > kMaxArgs) std::terminate();  // a declaration error: the first test run shows it
    return {name, PropertyKind::Method, argc, self, &member_frame<T>, reinterpret_cast<void (*)()>(body)};
  }
  static Property getter(const char* name, Body<T> body = nullptr, This self = This::Checked) {
    return {name, PropertyKind::Getter, 0, self, &member_frame<T>, reinterpret_cast<void (*)()>(body)};
  }
  // The constructor: a plain native object made with T's default constructor.
  static Property constructor() { return constructor(&default_constructor, 0); }
  // A constructor whose body reads `argc` arguments and makes the native
  // object; a null body throws "not implemented".
  static Property constructor(ConstructorBody<T> body, std::uint8_t argc) {
    return {"constructor", PropertyKind::Constructor, argc, This::Ignored, &constructor_frame<T>,
            reinterpret_cast<void (*)()>(body)};
  }

 private:
  static std::unique_ptr<T> default_constructor(Call<T>&) { return std::make_unique<T>(); }
};

// Registers T's property table at load (one static object per class file).
template <class T>
class ClassRegistration {
 public:
  ClassRegistration(std::initializer_list<Property> properties) : properties_(properties) {
    register_class(T::kNativeName, T::kJsName, properties_);
  }
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  std::vector<Property> properties_;
};

}  // namespace tolva::js
