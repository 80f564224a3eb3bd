#pragma once
// How a method of a JavaScript class reaches the session and waits for a reply.
//
// The native objects of Stock, FutOpt, Accounting and FutOptAccounting derive
// from ServiceObject: the CoreSdk constructor gives each a share of its
// session; an object made by JavaScript with `new` has none, and its methods
// throw before any request is made.
//
// A query holds the session lock for the whole request (replies of one session
// come one at a time):
//
//   napi_value bank_remain(Call<JsAccounting>& c) {
//     const Account account = c.read(0, js_to_account);             // arguments first
//     const SharedSession& session = c.self().session_share();      // throws without a session
//     auto r = session->lock()->...;                                // Result<...> under the lock
//     return sdk_result_to_js(c.env(), SdkResult<...>::from(std::move(r)));
//   }
//
// An order action sends under the lock and waits with the lock released, so
// the session's other calls are not held up while the broker answers:
//
//   Result<nlohmann::json> reply = send_then_wait(session, [&](TolvaSdk& sdk) {
//     return start_place_order(sdk, account, order);                // -> Result<PendingReply>
//   });
//   // reply: the body as received (status not yet checked), or Timeout /
//   // ConnectionClosed / the send's failure.
#include <chrono>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "connector/ws_connector.h"
#include "errors/result.h"
#include "napi/boundary.h"
#include "session/tolva_sdk.h"
#include "transport/waiting_call_registry.h"

namespace tolva::js {

namespace service_detail {
[[noreturn]] void throw_no_session(const char* js_class);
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
