#pragma once
// The native objects of the four service classes. The CoreSdk constructor makes
// one of each with a share of its session and creates the JavaScript object
// around it (new_native_instance); an object made by JavaScript with `new`
// carries none (runtime/service_session.h).
#include "runtime/service_session.h"

namespace tolva::js {

struct JsStock : ServiceObject<JsStock> {
  static constexpr const char* kJsName = "Stock";
  static constexpr const char* kNativeName = "JsStock";
};

struct JsFutOpt : ServiceObject<JsFutOpt> {
  static constexpr const char* kJsName = "FutOpt";
  static constexpr const char* kNativeName = "JsFutOpt";
};

struct JsAccounting : ServiceObject<JsAccounting> {
  static constexpr const char* kJsName = "Accounting";
  static constexpr const char* kNativeName = "JsAccounting";
};

struct JsFutOptAccounting : ServiceObject<JsFutOptAccounting> {
  static constexpr const char* kJsName = "FutOptAccounting";
  static constexpr const char* kNativeName = "JsFutOptAccounting";
};

}  // namespace tolva::js
