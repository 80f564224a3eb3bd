// The JavaScript class VeskoRealtime: the built-in endpoints of the trading and
// market-data services. Its instances carry no state.
#include "marketdata/endpoints.h"
#include "napi/classes.h"

namespace tolva::js {

// No fields, so instances differ in nothing; kConstructorLabel is declared here besides the two
// names every class in this addon carries.
struct VeskoRealtime {
  static constexpr const char* kJsName = "VeskoRealtime";
  static constexpr const char* kNativeName = "VeskoRealtime";
  static constexpr const char* kConstructorLabel = "VeskoRealtime";
};

namespace {

using P = Props<VeskoRealtime>;

// Each read builds a new string from the endpoint function, so nothing is stored on the instance.
napi_value tolva_ws_url(Call<VeskoRealtime>& c) { return make_string(c.env(), trading_ws_url()); }
napi_value realtime_rest(Call<VeskoRealtime>& c) { return make_string(c.env(), realtime_rest_url()); }
napi_value realtime_ws_normal(Call<VeskoRealtime>& c) { return make_string(c.env(), realtime_ws_normal_url()); }
napi_value realtime_ws_speed(Call<VeskoRealtime>& c) { return make_string(c.env(), realtime_ws_speed_url()); }

// Every getter is marked This::Ignored, and none of their handlers reads c.self().
const ClassRegistration<VeskoRealtime> kVeskoRealtime{
    P::constructor(),
    P::getter("tolvaWsUrl", tolva_ws_url, This::Ignored),
    P::getter("realtimeRestUrl", realtime_rest, This::Ignored),
    P::getter("realtimeWsNormalUrl", realtime_ws_normal, This::Ignored),
    P::getter("realtimeWsSpeedUrl", realtime_ws_speed, This::Ignored),
};

}  // namespace
}  // namespace tolva::js
