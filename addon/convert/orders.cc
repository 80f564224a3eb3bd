/*
 * Gives each order and fill record its named converter, all through model_to_js and model_from_js,
 * and each result-object writer, all through the generic sdk_result_to_js, whose data goes through
 * value_to_js.
 */
#include "convert/orders.h"

namespace tolva::js {

napi_value order_result_to_js(napi_env env, const OrderResult& order) { return model_to_js(env, order); }
OrderResult order_result_from_js(napi_env env, napi_value value) { return model_from_js<OrderResult>(env, value); }
napi_value futopt_order_result_to_js(napi_env env, const FutOptOrderResult& order) { return model_to_js(env, order); }
FutOptOrderResult futopt_order_result_from_js(napi_env env, napi_value value) {
  return model_from_js<FutOptOrderResult>(env, value);
}

// Named _to_napi unlike its neighbours, yet built the same way from model_to_js.
napi_value filled_data_to_napi(napi_env env, const FilledData& fill) { return model_to_js(env, fill); }
napi_value futopt_filled_to_napi(napi_env env, const FutOptFilledData& fill) { return model_to_js(env, fill); }

// This writer and the list writers below take their object or array shape from value_to_js; a list
// gives an array in list order, also when empty.
napi_value sdk_result_order_to_js(napi_env env, const SdkResult<OrderResult>& result) {
  return sdk_result_to_js(env, result);
}
napi_value sdk_result_orders_to_js(napi_env env, const SdkResult<std::vector<OrderResult>>& result) {
  return sdk_result_to_js(env, result);
}
napi_value sdk_result_futopt_order_to_js(napi_env env, const SdkResult<FutOptOrderResult>& result) {
  return sdk_result_to_js(env, result);
}
napi_value sdk_result_futopt_orders_to_js(napi_env env, const SdkResult<std::vector<FutOptOrderResult>>& result) {
  return sdk_result_to_js(env, result);
}
napi_value sdk_result_filled_to_js(napi_env env, const SdkResult<std::vector<FilledData>>& result) {
  return sdk_result_to_js(env, result);
}
napi_value sdk_result_futopt_filled_to_js(napi_env env, const SdkResult<std::vector<FutOptFilledData>>& result) {
  return sdk_result_to_js(env, result);
}

}  // namespace tolva::js
