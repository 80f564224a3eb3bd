#pragma once
// JavaScript forms of the order results and fills, and the result objects of
// the order methods, order notifications and fill history.
#include <node_api.h>

#include <vector>

#include "convert/sdk_result.h"
#include "orders/filled.h"
#include "orders/futopt_order_result.h"
#include "orders/order_result.h"

namespace tolva::js {

napi_value order_result_to_js(napi_env env, const OrderResult& order);
// The order result JavaScript hands back (cancel, batch cancel, modify-object
// builders); failures throw BoundaryError ("Missing field `date`", "... on
// OrderResult.marketType", "... on OrderDetail.beforeQty on OrderResult.details").
OrderResult order_result_from_js(napi_env env, napi_value value);
napi_value futopt_order_result_to_js(napi_env env, const FutOptOrderResult& order);
FutOptOrderResult futopt_order_result_from_js(napi_env env, napi_value value);

// A bare fill object (history entries and fill notifications).
napi_value filled_data_to_napi(napi_env env, const FilledData& fill);
napi_value futopt_filled_to_napi(napi_env env, const FutOptFilledData& fill);

// Result objects: one order result (order methods and order notifications,
// whose message text travels in `message`), lists of them, fill lists.
napi_value sdk_result_order_to_js(napi_env env, const SdkResult<OrderResult>& result);
napi_value sdk_result_orders_to_js(napi_env env, const SdkResult<std::vector<OrderResult>>& result);
napi_value sdk_result_futopt_order_to_js(napi_env env, const SdkResult<FutOptOrderResult>& result);
napi_value sdk_result_futopt_orders_to_js(napi_env env, const SdkResult<std::vector<FutOptOrderResult>>& result);
napi_value sdk_result_filled_to_js(napi_env env, const SdkResult<std::vector<FilledData>>& result);
napi_value sdk_result_futopt_filled_to_js(napi_env env, const SdkResult<std::vector<FutOptFilledData>>& result);

}  // namespace tolva::js
