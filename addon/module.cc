// The module entry: the host calls it once per environment that loads the addon.
#include "napi/classes.h"

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return tolva::js::define_module(env, exports);
}
