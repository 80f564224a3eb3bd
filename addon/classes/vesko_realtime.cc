// The JavaScript class VeskoRealtime: the built-in endpoints of the trading and
// market-data services. Its instances carry no state.
#include "napi/classes.h"

namespace tolva::js {

struct VeskoRealtime {
  static constexpr const char* kJsName = "VeskoRealtime";
  static constexpr const char* kNativeName = "VeskoRealtime";
  static constexpr const char* kConstructorLabel = "VeskoRealtime";
};

namespace {

using P = Props<VeskoRealtime>;

const ClassRegistration<VeskoRealtime> kVeskoRealtime{
    P::constructor(),
    P::getter("tolvaWsUrl", nullptr, This::Ignored),
    P::getter("realtimeRestUrl", nullptr, This::Ignored),
    P::getter("realtimeWsNormalUrl", nullptr, This::Ignored),
    P::getter("realtimeWsSpeedUrl", nullptr, This::Ignored),
};

}  // namespace
}  // namespace tolva::js
