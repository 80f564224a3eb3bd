// Probes of the order-result and fill conversions.
#include "convert/orders.h"
#include "orders/notifications.h"
#include "probe.h"

namespace tolva::probe {
namespace {

using js::SdkResult;

// The value of a read, or a JavaScript error carrying the reader's text.
template <class T>
T value_or_throw(Result<T>&& r) {
  // A failed read becomes a BoundaryError with napi_generic_failure and the error's display text;
  // on success the value is moved out of the Result.
  if (!r) throw js::BoundaryError(napi_generic_failure, r.error().display());
  return std::move(*r);
}

// Reads the backend JSON text in a[0] into the hidden form, builds the public order result from it
// and converts that to JavaScript; bad JSON throws from parse_json_arg, and a failed read throws
// through value_or_throw.
napi_value order_result_from_backend(napi_env env, const Args& a) {
  auto hidden = value_or_throw(order_result_hidden_from_value(parse_json_arg(env, a[0])));
  return js::order_result_to_js(env, build_order_result(std::move(hidden)));
}

// Converts the JavaScript object in a[0] to the native order result and straight back, with no
// JSON step in between.
napi_value order_result_round_trip(napi_env env, const Args& a) {
  return js::order_result_to_js(env, js::order_result_from_js(env, a[0]));
}

napi_value futopt_order_result_from_backend(napi_env env, const Args& a) {
  auto hidden = value_or_throw(futopt_order_result_hidden_from_value(parse_json_arg(env, a[0])));
  return js::futopt_order_result_to_js(env, build_futopt_order_result(std::move(hidden)));
}

napi_value futopt_order_result_round_trip(napi_env env, const Args& a) {
  return js::futopt_order_result_to_js(env, js::futopt_order_result_from_js(env, a[0]));
}

// Fills have no build step: the record that was read is converted to JavaScript directly.
napi_value filled_from_backend(napi_env env, const Args& a) {
  return js::filled_data_to_napi(env, value_or_throw(filled_data_from_value(parse_json_arg(env, a[0]))));
}

napi_value futopt_filled_from_backend(napi_env env, const Args& a) {
  return js::futopt_filled_to_napi(env, value_or_throw(futopt_filled_data_from_value(parse_json_arg(env, a[0]))));
}

// Result objects as the order methods build them from a whole reply.
napi_value order_reply_result(napi_env env, const Args& a) {
  // Unlike the backend probes, a failure of the reply reader is not thrown here; its Result is
  // passed whole to SdkResult::from, as the order methods do.
  return js::sdk_result_order_to_js(env, SdkResult<OrderResult>::from(order_result_from_reply(parse_json_arg(env, a[0]))));
}

napi_value order_list_reply_result(napi_env env, const Args& a) {
  return js::sdk_result_orders_to_js(
      env, SdkResult<std::vector<OrderResult>>::from(order_results_from_reply(parse_json_arg(env, a[0]))));
}

napi_value futopt_order_reply_result(napi_env env, const Args& a) {
  return js::sdk_result_futopt_order_to_js(
      env, SdkResult<FutOptOrderResult>::from(futopt_order_result_from_reply(parse_json_arg(env, a[0]))));
}

napi_value futopt_order_list_reply_result(napi_env env, const Args& a) {
  return js::sdk_result_futopt_orders_to_js(
      env, SdkResult<std::vector<FutOptOrderResult>>::from(futopt_order_results_from_reply(parse_json_arg(env, a[0]))));
}

// A fill history result from the fill list (a JSON array of fill records).
napi_value filled_list_result(napi_env env, const Args& a) {
  // read_list reads the JSON array as a list of FilledData, and its Result goes whole to
  // SdkResult::from rather than through value_or_throw.
  return js::sdk_result_filled_to_js(
      env, SdkResult<std::vector<FilledData>>::from(read_list<FilledData>(parse_json_arg(env, a[0]))));
}

napi_value futopt_filled_list_result(napi_env env, const Args& a) {
  return js::sdk_result_futopt_filled_to_js(
      env, SdkResult<std::vector<FutOptFilledData>>::from(read_list<FutOptFilledData>(parse_json_arg(env, a[0]))));
}

// The payload an order notification callback receives.
napi_value stock_order_notification(napi_env env, const Args& a) {
  // A notification that fails to read throws; one that reads is wrapped as a success result of its
  // record and message, so it converts through the same sdk_result_order_to_js used for order
  // replies.
  auto n = value_or_throw(read_stock_order_notification(parse_json_arg(env, a[0])));
  return js::sdk_result_order_to_js(env, SdkResult<OrderResult>::success(std::move(n.record), std::move(n.message)));
}

napi_value futopt_order_notification(napi_env env, const Args& a) {
  auto n = value_or_throw(read_futopt_order_notification(parse_json_arg(env, a[0])));
  return js::sdk_result_futopt_order_to_js(
      env, SdkResult<FutOptOrderResult>::success(std::move(n.record), std::move(n.message)));
}

// Constructing this object at load appends these entries to the module's function list; each name
// becomes a property of the module's exports, and each probe takes its one input in a[0].
const Registration kOrders{
    {"orderResultFromBackend", 1, order_result_from_backend},
    {"orderResultRoundTrip", 1, order_result_round_trip},
    {"futoptOrderResultFromBackend", 1, futopt_order_result_from_backend},
    {"futoptOrderResultRoundTrip", 1, futopt_order_result_round_trip},
    {"filledFromBackend", 1, filled_from_backend},
    {"futoptFilledFromBackend", 1, futopt_filled_from_backend},
    {"orderReplyResult", 1, order_reply_result},
    {"orderListReplyResult", 1, order_list_reply_result},
    {"futoptOrderReplyResult", 1, futopt_order_reply_result},
    {"futoptOrderListReplyResult", 1, futopt_order_list_reply_result},
    {"filledListResult", 1, filled_list_result},
    {"futoptFilledListResult", 1, futopt_filled_list_result},
    {"stockOrderNotification", 1, stock_order_notification},
    {"futoptOrderNotification", 1, futopt_order_notification},
};

}  // namespace
}  // namespace tolva::probe
