// The JavaScript class FutOptAccounting: futures/options account queries.
#include "classes/service_objects.h"
#include "napi/classes.h"

namespace tolva::js {
namespace {

using P = Props<JsFutOptAccounting>;

const ClassRegistration<JsFutOptAccounting> kFutOptAccounting{
    P::method("closePositionRecord", 3),
    P::constructor(),
    P::method("queryHybridPosition", 1),
    P::method("queryMarginEquity", 1),
    P::method("querySinglePosition", 1),
};

}  // namespace
}  // namespace tolva::js
