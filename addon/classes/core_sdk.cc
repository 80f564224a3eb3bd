// The JavaScript class CoreSdk: the session as a whole (construction, logins,
// logout, callbacks, market-data endpoints) and the four service objects.
#include "classes/service_objects.h"
#include "napi/classes.h"

namespace tolva::js {

struct JsCoreSDK {
  static constexpr const char* kJsName = "CoreSdk";
  static constexpr const char* kNativeName = "JsCoreSDK";
};

namespace {

using P = Props<JsCoreSDK>;

const ClassRegistration<JsCoreSDK> kCoreSdk{
    P::getter("accounting"),
    P::method("apikeyDmaLogin", 2),
    P::method("apikeyLogin", 4),
    P::constructor(nullptr, 4),
    P::method("dmaLogin", 2),
    P::method("exchangeRealtimeToken", 0),
    P::getter("futopt"),
    P::getter("futoptAccounting"),
    P::method("innerSetOnEvent", 1),
    P::method("innerSetOnFutoptOrder", 1),
    P::method("innerSetOnFutoptOrderChanged", 1),
    P::method("innerSetOnOrder", 1),
    P::method("innerSetOnOrderChanged", 1),
    P::method("login", 4),
    P::method("logout", 0),
    P::method("realtimeWsUrl", 1),
    P::method("recoverEventData", 0),
    P::method("setOnFilled", 1),
    P::method("setOnFutoptFilled", 1),
    P::method("shutdown", 0),
    P::getter("stock"),
};

}  // namespace
}  // namespace tolva::js
