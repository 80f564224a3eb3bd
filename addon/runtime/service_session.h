#pragma once
// How a method of a JavaScript service class reaches the session and waits for
// a reply.
//
// The native objects of Stock, FutOpt, Accounting and FutOptAccounting derive
// from ServiceObject: the CoreSdk constructor gives each a share of its
// session; an object made by JavaScript with `new` has none, and its methods
// throw before any request is made.
//
// A method body reads all its arguments first (the first that fails throws;
// the session is not touched and nothing is sent), then makes ONE service call
// through one of the two runners below and writes the result object with the
// method's writer. Failures of the call come back inside the result object
// (isSuccess false, the error's text as message); only the boundary throws.
//
// A query, whose service waits for its own reply, holds the session lock for
// the whole request (queries of one session run one at a time):
//
//   napi_value order_history_method(Call<JsStock>& c) {
//     const Account account = c.read(0, js_to_account);
//     const std::string start = c.string(1);
//     const std::optional<std::string> end = c.optional_string(2);
//     return sdk_result_orders_to_js(c.env(), run_query(c.self(), [&](TolvaSdk& sdk) {
//       return order_history(sdk, account, start, end);          // -> Result<std::vector<OrderResult>>
//     }));
//   }
//
// An order action is sent under the lock and its reply awaited with the lock
// released, so the session's other calls are not held up while the broker
// answers; "[<tag>]: <elapsed>" is logged (target "client") for every outcome,
// after the reply wait and status check and before the result is read:
//
//   napi_value place_order_method(Call<JsStock>& c) {
//     Account account = c.read(0, js_to_account);
//     Order order = c.read(1, js_to_order);
//     const bool unblock = c.optional_bool(2).value_or(false);
//     return sdk_result_order_to_js(c.env(), run_order_action(c.self(), "place_order", [&](TolvaSdk& sdk) {
//       return place_order(sdk, std::move(account), std::move(order), unblock);  // -> Result<PendingAction<R>>
//     }));
//   }
//
// A service that hands back a bare PendingReply instead waits with
// send_then_wait (the reply as received, status not yet checked).
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "connector/ws_connector.h"
#include "convert/sdk_result.h"
#include "errors/result.h"
#include "logging/log.h"
#include "napi/boundary.h"
#include "session/tolva_sdk.h"
#include "stock/pending_action.h"
#include "transport/waiting_call_registry.h"

namespace tolva::js {

namespace service_detail {
[[noreturn]] void throw_no_session(const char* js_class);
// Logs "[<tag>]: <time since started>" at INFO under "client".
void log_elapsed(std::string_view tag, std::chrono::steady_clock::time_point started);
}  // namespace service_detail

// The native part of a service class T (T names itself with kJsName).
template <class T>
struct ServiceObject {
  SharedSession session;  // null for an object made by JavaScript with `new`

  // The session share; throws GenericFailure "`Stock` object is not tied to a
  // CoreSdk session" when there is none.
  const SharedSession& session_share() const {
    if (!session) service_detail::throw_no_session(T::kJsName);
    return session;
  }
};

// ---------------------------------------------------------------- the runners

// Runs `query(TolvaSdk&) -> Result<R>` with the session locked; its outcome as
// the content of a result object.
template <class T, class Query>
auto run_query(const ServiceObject<T>& self, Query&& query) {
  const SharedSession session = self.session_share();  // held for the call
  auto result = [&] {
    // The lines made before the request goes out are written while it travels.
    log::HeldLines held;
    auto sdk = session->lock();
    return query(*sdk);
  }();
  using R = typename decltype(result)::value_type;
  return SdkResult<R>::from(std::move(result));
}

namespace service_detail {
template <class R>
SdkResult<R> await_order_action(Result<PendingAction<R>> sent, std::string_view tag,
                                std::chrono::steady_clock::time_point started) {
  Result<nlohmann::json> reply = sent ? sent->wait_reply() : Result<nlohmann::json>(std::move(sent).error());
  log_elapsed(tag, started);
  if (!reply) return SdkResult<R>::failure(reply.error());
  return SdkResult<R>::from(sent->read(*reply));
}
}  // namespace service_detail

// Runs `send(TolvaSdk&) -> Result<PendingAction<R>>` with the session locked,
// releases the lock, waits for the reply (at once when it arrives; Timeout
// after the SDK's reply time-out; ConnectionClosed as soon as the call can no
// longer be answered), logs the elapsed time under `tag`, and reads the
// result from the status-checked reply. A refused action (nothing sent) is
// logged too.
template <class T, class Send>
auto run_order_action(const ServiceObject<T>& self, std::string_view tag, Send&& send) {
  const SharedSession session = self.session_share();  // held for the call
  const auto started = std::chrono::steady_clock::now();
  auto sent = [&] {
    // The lines made before the action goes out are written while it travels.
    log::HeldLines held;
    auto sdk = session->lock();
    return send(*sdk);
  }();
  return service_detail::await_order_action(std::move(sent), tag, started);
}

// ---------------------------------------------------------------- bare replies

// The reply wait of the classes: the reply item as received, at once when it
// arrives; ConnectionClosed as soon as the call can no longer be answered
// (the connection ended or the registry dropped the call); Timeout after
// `timeout` (the SDK's reply time-out: in practice never).
inline Result<nlohmann::json> wait_for_call_reply(PendingReply& pending,
                                                  std::chrono::nanoseconds timeout = kDefaultReplyTimeout) {
  return tolva::wait_for_reply(pending, timeout);
}

// Runs `send(TolvaSdk&) -> Result<PendingReply>` under the session lock,
// releases the lock, then waits for the reply.
template <class Send>
Result<nlohmann::json> send_then_wait(const SharedSession& session, Send&& send,
                                      std::chrono::nanoseconds timeout = kDefaultReplyTimeout) {
  Result<PendingReply> pending = [&]() -> Result<PendingReply> {
    auto sdk = session->lock();
    return send(*sdk);
  }();
  if (!pending) return std::move(pending).error();
  return wait_for_call_reply(*pending, timeout);
}

}  // namespace tolva::js
