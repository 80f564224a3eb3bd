// Entry of the test probe module: defines every registered probe function.
#include <vector>

#include "napi/classes.h"
#include "probe.h"

namespace tolva::probe {
namespace {

// A function-local static, so the list is built on first use and exists whenever a Registration in
// another source runs at load.
std::vector<Function>& functions() {
  static std::vector<Function> all;
  return all;
}

napi_value frame(napi_env env, napi_callback_info info) {
  return js::guarded(env, [&]() -> napi_value {
    std::size_t argc = kMaxArgs;
    Args args{};
    void* data = nullptr;
    js::check(napi_get_cb_info(env, info, &argc, args.data(), nullptr, &data), "Failed to read the call");
    // Slots past the given arguments are set to undefined, so a body may read any of the four;
    // arguments beyond kMaxArgs are not read.
    for (std::size_t i = argc; i < kMaxArgs; ++i) args[i] = js::make_undefined(env);
    return static_cast<const Function*>(data)->body(env, args);
  });
}

}  // namespace

Registration::Registration(std::initializer_list<Function> list) {
  for (const Function& f : list) functions().push_back(f);
}

nlohmann::json parse_json_arg(napi_env env, napi_value text) {
  const std::string s = js::read_string(env, text);
  try {
    return nlohmann::json::parse(s);
  } catch (const nlohmann::json::exception& e) {
    throw js::BoundaryError(napi_invalid_arg, e.what());
  }
}

}  // namespace tolva::probe

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  using namespace tolva;
  return js::guarded(env, [&]() -> napi_value {
    for (const probe::Function& f : probe::functions()) {
      napi_value fn = nullptr;
      // The function's data is the address of its list element, which frame casts back to find the
      // body; the list must not grow after this loop.
      js::check(napi_create_function(env, f.name, NAPI_AUTO_LENGTH, probe::frame, const_cast<probe::Function*>(&f), &fn),
                f.name);
      js::check(napi_set_named_property(env, exports, f.name, fn), f.name);
    }
    return exports;
  });
}
