// The JavaScript class FutOpt: futures/options orders, condition orders and queries.
#include "classes/service_objects.h"
#include "napi/classes.h"

namespace tolva::js {
namespace {

using P = Props<JsFutOpt>;

// Each entry gives a name and an argument count but no handler. Counts differ from Stock's methods
// of the same name, for example getOrderResults takes 2 here and 1 there, filledHistory 4 here and
// 3 there, so a change to one registration does not carry over to the other.
const ClassRegistration<JsFutOpt> kFutOpt{
    P::method("batchCancelOrder", 2),
    P::method("batchModifyLot", 2),
    P::method("batchModifyPrice", 2),
    P::method("batchOrderDetail", 2),
    P::method("batchOrderLists", 1),
    P::method("batchPlaceOrder", 2),
    P::method("cancelConditionOrders", 3),
    P::method("cancelOrder", 3),
    P::constructor(),
    P::method("convertSymbol", 4),
    P::method("filledHistory", 4),
    P::method("getConditionHistory", 5),
    P::method("getConditionOrder", 3),
    P::method("getConditionOrderById", 3),
    P::method("getOrderResults", 2),
    P::method("getOrderResultsDetail", 2),
    P::method("getTimeSliceOrder", 3),
    P::method("getTrailHistory", 4),
    P::method("getTrailOrder", 2),
    P::method("makeModifyLotObj", 2),
    P::method("makeModifyPriceObj", 3),
    P::method("modifyLot", 3),
    P::method("modifyPrice", 3),
    P::method("multiCondition", 7),
    P::method("orderHistory", 4),
    P::method("placeOrder", 3),
    P::method("queryEstimateMargin", 2),
    P::method("singleCondition", 7),
    P::method("timeSliceOrder", 6),
    P::method("trailProfit", 5),
};

}  // namespace
}  // namespace tolva::js
