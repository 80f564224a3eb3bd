// The JavaScript class Stock: stock orders, condition orders and stock queries.
// Each method reads its arguments, makes one service call through run_query or
// run_order_action (runtime/service_session.h) and writes the result object.
#include <optional>
#include <string>
#include <utility>

#include "classes/service_objects.h"
#include "convert/accounts.h"
#include "convert/orders.h"
#include "convert/stock_order.h"
#include "napi/classes.h"
#include "stock/history.h"
#include "stock/order.h"

namespace tolva::js {
namespace {

using P = Props<JsStock>;

// ---------------------------------------------------------------- order actions

napi_value place_order_method(Call<JsStock>& c) {
  // Arguments are read in order before any service call, so a bad account or order object throws
  // without touching the session; unblock is false when absent.
  Account account = c.read(0, js_to_account);
  Order order = c.read(1, js_to_order);
  const bool unblock = c.optional_bool(2).value_or(false);
  // The label "place_order" goes to run_order_action along with the call; account and order are
  // moved in, and the outcome becomes a result object holding one order result.
  return sdk_result_order_to_js(c.env(), run_order_action(c.self(), "place_order", [&](TolvaSdk& sdk) {
    return place_order(sdk, std::move(account), std::move(order), unblock);
  }));
}

napi_value cancel_order_method(Call<JsStock>& c) {
  // The order here is an order result object, such as one placeOrder returned, read through
  // order_result_from_js; a missing or bad field throws before the call.
  Account account = c.read(0, js_to_account);
  const OrderResult order = c.read(1, order_result_from_js);
  const bool unblock = c.optional_bool(2).value_or(false);
  // Same path as placeOrder, with the label "cancel_order".
  return sdk_result_order_to_js(c.env(), run_order_action(c.self(), "cancel_order", [&](TolvaSdk& sdk) {
    return cancel_order(sdk, std::move(account), order, unblock);
  }));
}

// ---------------------------------------------------------------- history

napi_value order_history_method(Call<JsStock>& c) {
  // Start is required and end optional; the query's list becomes the data array of the result
  // object, and an empty list still gives an empty array.
  const Account account = c.read(0, js_to_account);
  const std::string start = c.string(1);
  const std::optional<std::string> end = c.optional_string(2);
  return sdk_result_orders_to_js(c.env(), run_query(c.self(), [&](TolvaSdk& sdk) {
    return order_history(sdk, account, start, end);
  }));
}

napi_value filled_history_method(Call<JsStock>& c) {
  const Account account = c.read(0, js_to_account);
  // Both dates are optional here, unlike orderHistory, and are passed on as read.
  const std::optional<std::string> start = c.optional_string(1);
  const std::optional<std::string> end = c.optional_string(2);
  // Fill entries are written through sdk_result_filled_to_js, one object per fill.
  return sdk_result_filled_to_js(c.env(), run_query(c.self(), [&](TolvaSdk& sdk) {
    return filled_history(sdk, account, start, end);
  }));
}

// ---------------------------------------------------------------- the class

const ClassRegistration<JsStock> kStock{
    P::method("batchCancelOrder", 2),
    P::method("batchModifyPrice", 2),
    P::method("batchModifyQuantity", 2),
    P::method("batchOrderDetail", 2),
    P::method("batchOrderLists", 1),
    P::method("batchPlaceOrder", 2),
    P::method("cancelConditionOrders", 2),
    P::method("cancelOrder", 3, cancel_order_method),
    P::constructor(),
    P::method("daytradeAndStockInfo", 2),
    P::method("filledHistory", 3, filled_history_method),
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
    P::method("orderHistory", 3, order_history_method),
    P::method("placeOrder", 3, place_order_method),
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
