// The 26 string enumerations on the exports object: plain objects whose keys
// are the member names and whose values are the same names.
#include <fmt/format.h>

#include "models/enums.h"
#include "napi/classes.h"

namespace tolva::js {
namespace {

template <class E>
napi_value build_enum(napi_env env) {
  napi_value object = nullptr;
  check(napi_create_object(env, &object), "Failed to create napi object");
  for (std::string_view member : EnumTraits<E>::kMembers) {
    napi_value name = make_string(env, member);
    check(napi_set_property(env, object, name, name),
          fmt::format("Failed to defined enum `{}`", EnumTraits<E>::kName));
  }
  return object;
}

const bool kRegistered = [] {
  for_each_exported_enum([]<class E>() { register_export(EnumTraits<E>::kName, &build_enum<E>); });
  return true;
}();

}  // namespace
}  // namespace tolva::js
