// The JavaScript class Stock: stock orders, condition orders and stock queries.
#include "classes/service_objects.h"
#include "napi/classes.h"

namespace tolva::js {
namespace {

using P = Props<JsStock>;

const ClassRegistration<JsStock> kStock{
    P::method("batchCancelOrder", 2),
    P::method("batchModifyPrice", 2),
    P::method("batchModifyQuantity", 2),
    P::method("batchOrderDetail", 2),
    P::method("batchOrderLists", 1),
    P::method("batchPlaceOrder", 2),
    P::method("cancelConditionOrders", 2),
    P::method("cancelOrder", 3),
    P::constructor(),
    P::method("daytradeAndStockInfo", 2),
    P::method("filledHistory", 3),
    P::method("getConditionDaytradeById", 2),
    P::method("getConditionHistory", 4),
    P::method("getConditionOrder", 2),
    P::method("getConditionOrderById", 2),
    P::method("getOrderResults", 1),
    P::method("getOrderResultsDetail", 1),
    P::method("getTimeSliceOrder", 2),
    P::method("getTrailHistory", 3),
    P::method("getTrailOrder", 1),
    P::method("makeModifyPriceObj", 3),
    P::method("makeModifyQuantityObj", 2),
    P::method("marginQuota", 2),
    P::method("modifyPrice", 3),
    P::method("modifyQuantity", 3),
    P::method("multiCondition", 7),
    P::method("multiConditionDayTrade", 8),
    P::method("multiConditionStop", 9),
    P::method("orderHistory", 3),
    P::method("placeOrder", 3),
    P::method("queryReservedStocks", 1),
    P::method("queryReserves", 1),
    P::method("querySymbolQuote", 3),
    P::method("querySymbolSnapshot", 3),
    P::method("queryTransferInventory", 1),
    P::method("queryTransfers", 4),
    P::method("reserveCash", 2),
    P::method("reserveStock", 3),
    P::method("singleCondition", 7),
    P::method("singleConditionDayTrade", 8),
    P::method("singleConditionStop", 9),
    P::method("timeSliceOrder", 6),
    P::method("trailProfit", 5),
    P::method("transferStock", 5),
};

}  // namespace
}  // namespace tolva::js
