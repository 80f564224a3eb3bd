#pragma once
// An order action that has been sent: the receiving end of its reply channel
// and the reader of its result. The operation hands it back with the session
// and connector locks already released; the caller waits on it holding no
// lock, so other requests of the session go on meanwhile:
//
//   Result<PendingOrder> sent = place_order(*session->lock(), account, order, false);
//   if (!sent) ...;                                  // refused or not sent
//   Result<nlohmann::json> reply = sent->wait_reply();  // reply wait + status check
//   ... log the elapsed time ...
//   Result<OrderResult> result = reply ? sent->read(*reply) : Result<OrderResult>(reply.error());
//
// or, without a step between, sent->wait().
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "connector/ws_connector.h"
#include "errors/result.h"
#include "records/ta_status.h"
#include "transport/waiting_call_registry.h"

namespace tolva {

template <class T>
class PendingAction {
 public:
  // Reads the action's result from a status-checked reply.
  using Reader = Result<T> (*)(const nlohmann::json& reply);

  PendingAction(PendingReply reply, Reader reader)
      : call_id_(reply.call_id()), reply_(std::move(reply)), reader_(reader) {}

  // The call id the request went out under.
  const std::string& call_id() const { return call_id_; }

  // Waits for the reply (waking as soon as it arrives), releases the reply
  // channel whatever the outcome, and passes the reply through the status
  // check. Timeout when nothing came within `timeout`; the error delivered
  // instead of a reply (ConnectionClosed when the connection ended). A second
  // wait gives ConnectionClosed: the reply has been taken.
  Result<nlohmann::json> wait_reply(std::chrono::nanoseconds timeout = kDefaultReplyTimeout) {
    if (!reply_) return ConnectionClosed{};
    PendingReply pending = std::move(*reply_);
    reply_.reset();
    TOLVA_TRY(nlohmann::json body, wait_for_reply(pending, timeout));
    return check_ta_status(std::move(body));
  }

  // The action's result, read from a status-checked reply.
  Result<T> read(const nlohmann::json& reply) const { return reader_(reply); }

  // wait_reply, then read.
  Result<T> wait(std::chrono::nanoseconds timeout = kDefaultReplyTimeout) {
    TOLVA_TRY(nlohmann::json reply, wait_reply(timeout));
    return read(reply);
  }

 private:
  std::string call_id_;
  std::optional<PendingReply> reply_;
  Reader reader_;
};

}  // namespace tolva
