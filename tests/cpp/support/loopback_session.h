#pragma once
// A session object whose connector is connected to a WebSocket server on
// loopback, with the server's side of the calls: read the next request,
// answer it under its call id, drop the connection, or stay silent.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/channel.h"
#include "common/guarded.h"
#include "events/callback_message.h"
#include "events/sdk_event.h"
#include "session/tolva_sdk.h"
#include "support/loopback_ws_server.h"

namespace tolva::testing {

// The reply text of a refused request: a TAStatus with code 1 and `cause`.
std::string status_failure(const std::string& cause);
// The `_requestID` of a request frame's header.
std::string call_id_of(const std::string& request);

class LoopbackSession {
 public:
  // The waits are generous: the tests run in parallel under sanitizers, where
  // loading a certificate alone can take seconds.
  explicit LoopbackSession(std::chrono::nanoseconds reply_timeout = std::chrono::seconds(60),
                           std::string client_text = "client");
  ~LoopbackSession();
  LoopbackSession(const LoopbackSession&) = delete;
  LoopbackSession& operator=(const LoopbackSession&) = delete;

  // The session behind its lock, and the session itself for checks made
  // while no operation runs.
  Guarded<TolvaSdk>& guarded() { return *session_; }
  TolvaSdk& sdk() { return session_->lock().get(); }
  LoopbackWsServer& server() { return server_; }

  // The next request frame, or nullopt when none came within `timeout`.
  std::optional<std::string> next_request(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Reads the next request and answers it with `body` after the reply header
  // of its call id; "<drop>" ends the connection instead. Returns the request
  // text (empty, with a test failure, when none came).
  std::string answer(const std::string& body);
  bool no_request_within(std::chrono::milliseconds d) { return !next_request(d); }

  std::vector<SdkEvent> drain_events();
  // The kinds of the events sent so far, without Connected and Disconnected.
  std::vector<SdkEvent::Kind> login_events();

 private:
  LoopbackWsServer server_;
  Receiver<CallbackMessage> callbacks_;
  Receiver<SdkEvent> events_;
  std::shared_ptr<Guarded<TolvaSdk>> session_;
};

}  // namespace tolva::testing
