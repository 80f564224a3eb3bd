/*
 * Builds a test session whose connector talks to a loopback WebSocket server, and plays the
 * server's side of each call. The constructor makes the callback and event channels, points a
 * connector at the server's URL, connects it and hands it to a new session object. A test then
 * alternates between session operations and next_request or answer, which read the next text frame
 * at the server and reply under that frame's _requestID or drop the connection. Events the session
 * emits wait in the event channel until drain_events or login_events collects them.
 */
#include "support/loopback_session.h"

#include <gtest/gtest.h>

#include <utility>

namespace tolva::testing {

using namespace std::chrono_literals;

// The date, time, code, count and erro fields are fixed; only `cause` varies, and it is inserted
// between the quotes as given.
std::string status_failure(const std::string& cause) {
  return R"({"TAStatus":{"date":"20240101","time":"090000","code":1,"count":0,"cause":")" + cause +
         R"(","erro":"E1"}})";
}

// Returns the text after the first `"_requestID":"` up to the next quote, or empty when the key is
// absent; e.g. `{"_requestID":"12","Z":0}` gives "12".
std::string call_id_of(const std::string& request) {
  const std::string key = R"("_requestID":")";
  const auto at = request.find(key);
  if (at == std::string::npos) return {};
  const auto begin = at + key.size();
  return request.substr(begin, request.find('"', begin) - begin);
}

LoopbackSession::LoopbackSession(std::chrono::nanoseconds reply_timeout, std::string client_text) {
  auto [cb_tx, cb_rx] = make_channel<CallbackMessage>();
  auto [ev_tx, ev_rx] = make_channel<SdkEvent>();
  callbacks_ = std::move(cb_rx);
  events_ = std::move(ev_rx);
  ConnectorSettings settings;
  settings.url = server_.url();
  // With the first ping an hour away, the connector sends no ping during a test.
  settings.connection.first_ping_delay = 1h;
  settings.reply_timeout = reply_timeout;
  settings.handler_start_delay = 0ms;
  auto connector = std::make_shared<Guarded<WsConnector>>(std::in_place, settings, cb_tx, ev_tx);
  // EXPECT_TRUE does not stop the test, so a failed connect is recorded and construction still
  // goes on.
  EXPECT_TRUE(connector->lock()->connect().ok());
  session_ = std::make_shared<Guarded<TolvaSdk>>(std::in_place, connector, ev_tx, std::move(client_text),
                                                 SessionShares::make());
  // Discards the events that connecting produced, so later drain_events and login_events calls see
  // only what the test's own operations cause.
  drain_events();
}

// The session is released first, while the server and the channel receivers still exist.
LoopbackSession::~LoopbackSession() { session_.reset(); }

std::optional<std::string> LoopbackSession::next_request(std::chrono::milliseconds timeout) {
  // Frames of other opcodes that arrive first, such as pongs, are consumed and lost.
  auto frame = server_.next_frame_of(WsFrame::Text, timeout);
  if (!frame) return std::nullopt;
  return std::move(frame->payload);
}

std::string LoopbackSession::answer(const std::string& body) {
  auto request = next_request();
  if (!request) {
    ADD_FAILURE() << "no request came";
    return {};
  }
  if (body == "<drop>") {
    server_.drop_connection();
  } else {
    // The reply is the header object followed directly by `body`; e.g. id 5 and body `{"x":1}`
    // send `{"_requestID":"5","Z":0,"_code":0}{"x":1}`.
    server_.send_text(R"({"_requestID":")" + call_id_of(*request) + R"(","Z":0,"_code":0})" + body);
  }
  return *request;
}

std::vector<SdkEvent> LoopbackSession::drain_events() {
  std::vector<SdkEvent> out;
  // Takes events until try_recv reports none; it never waits.
  for (auto r = events_.try_recv(); r.ok(); r = events_.try_recv()) out.push_back(std::move(*r.value));
  return out;
}

std::vector<SdkEvent::Kind> LoopbackSession::login_events() {
  std::vector<SdkEvent::Kind> kinds;
  for (const auto& e : drain_events())
    if (e.kind != SdkEvent::Kind::Connected && e.kind != SdkEvent::Kind::Disconnected) kinds.push_back(e.kind);
  return kinds;
}

}  // namespace tolva::testing
