#pragma once
// The stock order object JavaScript passes to Stock.placeOrder (and, as array
// elements, to Stock.batchPlaceOrder):
//   {buySell, symbol, quantity, marketType, priceType, timeInForce, orderType, price?, userDef?}
#include <node_api.h>

#include "requests/order_records.h"

namespace tolva::js {

// Reads the keys in that order through ObjectReader and builds the SDK's
// order: a new order (`oxtp` NewOrder, no date) whose session text `sess` is
// "1" for Odd, "0" for IntradayOdd and absent for every other market type.
// Nothing is checked here (the order service does that before sending).
// Errors: InvalidArg "Missing field `buySell`" (the first missing required key
// only); any other failure of a key with " on JsOrder.<key>" appended (an
// enumeration text that names no member, a price given as a number, a
// quantity given as a string, a `userDef` of null).
Order js_to_order(napi_env env, napi_value value);

}  // namespace tolva::js
