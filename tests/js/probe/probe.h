#pragma once
// The test probe module (build/tolva_probe.node, never shipped): plain
// functions that let JavaScript tests drive the addon's conversions without a
// class method or a broker. Each probe source registers its functions at load:
//
//   const tolva::probe::Registration kMine{
//       {"orderResultFromBackend", 1, order_result_from_backend},
//   };
//
// A body is `napi_value f(napi_env, const tolva::probe::Args&)`; failures are
// thrown (BoundaryError or any std::exception) and become JavaScript errors.
#include <node_api.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::probe {

inline constexpr std::size_t kMaxArgs = 4;
using Args = std::array<napi_value, kMaxArgs>;
using Body = napi_value (*)(napi_env, const Args&);

struct Function {
  const char* name;
  std::size_t argc;
  Body body;
};

struct Registration {
  Registration(std::initializer_list<Function> functions);
};

// A JSON text argument parsed; a parse failure throws its message.
nlohmann::json parse_json_arg(napi_env env, napi_value text);

}  // namespace tolva::probe
