/*
 * Keeps the process-wide tables that static registrations fill at load. define_module, run once
 * per environment, builds every export and then defines every class on the exports object. Each
 * class constructor is kept as a strong reference in the environment's instance data;
 * class_constructor reads it back when new_native_instance creates an object from native code. A
 * thread-local flag tells the constructor frame that such a native construction is under way.
 */
#include "napi/classes.h"

#include <fmt/format.h>

#include <mutex>
#include <unordered_map>

namespace tolva::js {
namespace {

struct ExportRow {
  std::string name;
  ExportBuilder builder;
};

// Filled at load, before any other thread of the addon exists; never emptied.
struct Tables {
  std::mutex classes_lock;
  std::vector<ClassRow> classes;
  std::mutex exports_lock;
  std::vector<ExportRow> exports;
};

// A function-local static is built on first use, so registrations running in other files' static
// initializers find the tables ready whatever the initialization order.
Tables& tables() {
  static Tables t;
  return t;
}

// What one environment keeps: the constructor of each class it defined.
struct EnvData {
  // Keyed by JavaScript class name. Each reference has count 1, so the constructor stays alive
  // until the instance-data finalizer deletes it.
  std::unordered_map<std::string, napi_ref> constructors;
};

EnvData* env_data(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<EnvData*>(data);
}

// thread_local, so a native construction on one thread does not change how constructors behave on
// another.
thread_local bool g_native_construction = false;

void define_class(napi_env env, napi_value exports, const ClassRow& row, EnvData& data) {
  const Property* ctor = nullptr;
  std::vector<napi_property_descriptor> descriptors;
  descriptors.reserve(row.properties.size());
  for (const Property* p : row.properties) {
    if (p->kind == PropertyKind::Constructor) {
      // Only the first Constructor row is used; any later one is skipped.
      if (!ctor) ctor = p;
      continue;
    }
    napi_property_descriptor d{};
    d.utf8name = p->name;
    d.method = p->kind == PropertyKind::Method ? p->callback : nullptr;
    d.getter = p->kind == PropertyKind::Getter ? p->callback : nullptr;
    d.attributes = napi_default_jsproperty;
    // The frame gets this row back through napi_get_cb_info to find the member's name, argument
    // count and body. The pointer targets the registration's vector, which is never changed after
    // construction.
    d.data = const_cast<Property*>(p);
    descriptors.push_back(d);
  }
  const std::string failure =
      fmt::format("Failed to register class `{}` generate by struct `{}`", row.js_name, row.native_name);
  // A class with no constructor row fails with InvalidArg, and nothing is defined for it.
  if (!ctor) throw BoundaryError(napi_invalid_arg, failure);
  // The members go onto the prototype as plain properties rather than through
  // napi_define_class, whose methods carry a V8 signature: a method called on
  // another object must reach the frame, which reports the wrong `this` itself.
  napi_value cls = nullptr;
  napi_value prototype = nullptr;
  // No properties go through napi_define_class. The constructor row rides along as callback data
  // for constructor_frame.
  check(napi_define_class(env, row.js_name.c_str(), row.js_name.size(), ctor->callback, const_cast<Property*>(ctor),
                          0, nullptr, &cls),
        failure);
  check(napi_get_named_property(env, cls, "prototype", &prototype), failure);
  check(napi_define_properties(env, prototype, descriptors.size(), descriptors.data()), failure);
  napi_ref ref = nullptr;
  check(napi_create_reference(env, cls, 1, &ref), failure);
  // If a second class claims the same JavaScript name, its constructor replaces the stored one and
  // the old reference is released.
  if (auto [it, inserted] = data.constructors.emplace(row.js_name, ref); !inserted) {
    napi_delete_reference(env, it->second);
    it->second = ref;
  }
  check(napi_set_named_property(env, exports, row.js_name.c_str(), cls), failure);
}

}  // namespace

// Rows are matched by native name, so a later registration keeps the first row's JavaScript name.
// The stored pointers target the caller's vector elements, which must outlive the table.
void register_class(std::string_view native_name, std::string_view js_name, const std::vector<Property>& properties) {
  Tables& t = tables();
  std::lock_guard lock(t.classes_lock);
  ClassRow* row = nullptr;
  for (ClassRow& r : t.classes)
    if (r.native_name == native_name) row = &r;
  if (!row) row = &t.classes.emplace_back(ClassRow{std::string(native_name), std::string(js_name), {}});
  for (const Property& p : properties) row->properties.push_back(&p);
}

void register_export(std::string_view name, ExportBuilder builder) {
  Tables& t = tables();
  std::lock_guard lock(t.exports_lock);
  t.exports.push_back({std::string(name), builder});
}

napi_value define_module(napi_env env, napi_value exports) {
  // The environment owns this data; the finalizer below frees it and its constructor references
  // when the environment is torn down.
  auto* data = new EnvData;
  if (napi_set_instance_data(
          env, data,
          [](napi_env env, void* raw, void*) {
            auto* d = static_cast<EnvData*>(raw);
            for (auto& [name, ref] : d->constructors) napi_delete_reference(env, ref);
            delete d;
          },
          nullptr) != napi_ok) {
    // Without instance data no class could be found later, so the module is returned with no
    // members and a JavaScript error is thrown.
    delete data;
    throw_js_error(env, BoundaryError(napi_generic_failure, "Failed to keep the addon's data"));
    return exports;
  }
  Tables& t = tables();
  for (const ExportRow& row : t.exports) {
    // Each export and each class runs in its own guarded frame, so a C++ failure becomes a
    // JavaScript exception instead of escaping the module entry.
    guarded(env, [&]() -> napi_value {
      napi_value value = row.builder(env);
      check(napi_set_named_property(env, exports, row.name.c_str(), value),
            fmt::format("Failed to register export `{}`", row.name));
      return nullptr;
    });
  }
  for (const ClassRow& row : t.classes) {
    guarded(env, [&]() -> napi_value {
      define_class(env, exports, row, *data);
      return nullptr;
    });
  }
  return exports;
}

napi_ref make_strong_ref(napi_env env, napi_value value) {
  napi_ref ref = nullptr;
  check(napi_create_reference(env, value, 1, &ref), "Failed to ref napi reference");
  return ref;
}

namespace detail {

bool native_construction_active() noexcept { return g_native_construction; }
void set_native_construction(bool on) noexcept { g_native_construction = on; }

// Fails with InvalidArg when this environment has no data or never defined `js_name`.
napi_value class_constructor(napi_env env, std::string_view js_name) {
  EnvData* data = env_data(env);
  napi_ref ref = nullptr;
  if (data) {
    if (const auto it = data->constructors.find(std::string(js_name)); it != data->constructors.end()) ref = it->second;
  }
  if (!ref) throw BoundaryError(napi_invalid_arg, fmt::format("Failed to get constructor of class `{}`", js_name));
  napi_value ctor = nullptr;
  napi_status s = napi_get_reference_value(env, ref, &ctor);
  // A reference that yields no value is treated as a GenericFailure.
  if (s == napi_ok && ctor == nullptr) s = napi_generic_failure;
  check(s, fmt::format("Failed to get constructor reference of class `{}`", js_name));
  return ctor;
}

void throw_unwrap_failure(napi_status status, std::string_view native_name) {
  throw BoundaryError(status, fmt::format("Failed to unwrap exclusive reference of `{}` type from napi value", native_name));
}

void throw_undeclared_argument(std::string_view member, std::size_t index) {
  throw BoundaryError(napi_generic_failure, fmt::format("{} declares no argument {}", member, index));
}

}  // namespace detail
}  // namespace tolva::js
