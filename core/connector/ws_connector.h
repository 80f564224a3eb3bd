#pragma once
// WsConnector: the one object through which the session talks to the broker.
// It holds the connection's settings, the state every backend call uses (the
// connected flag, the call-id counter, the waiting-call registry, the
// certificate that signs order actions, the current connection) and the
// sending ends of the callback and session event channels.
//
// Lifecycle: connect() opens the connection, sends Connected and, after the
// handler start delay, starts the incoming-message handler thread; the thread
// ends when the connection ends (it then clears `connected`, gives every
// waiting call ConnectionClosed and sends Disconnected) or when disconnect()
// stops it. disconnect() returns once the handler has ended, whether or not
// the broker acknowledges the close. There is no automatic reconnection.
//
// Calls: every request goes through one sequence (call id, header, body,
// signature, one text frame, registration, send), in two forms:
//   call_and_wait(desc, body) -> Result<nlohmann::json>  the reply, status-checked
//   call_pending(desc, body)  -> Result<PendingReply>     wait later with wait_for_reply
// The caller serialises calls of one session (the session's lock over the
// connector); the connector itself is safe to use from several threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "cert/certificate.h"
#include "common/channel.h"
#include "common/readable.h"
#include "connector/operation.h"
#include "errors/result.h"
#include "events/callback_message.h"
#include "events/sdk_event.h"
#include "logging/log.h"
#include "records/ta_status.h"
#include "requests/record.h"
#include "transport/handler_message.h"
#include "transport/waiting_call_registry.h"
#include "transport/websocket_connection.h"

namespace tolva {

inline constexpr std::string_view kConnectorTarget = "sdk_core::tolva::ws_connector";

// The reply time-out the SDK uses: in practice a call ends with its reply or
// with the end of the connection, never by this limit.
inline constexpr std::chrono::nanoseconds kDefaultReplyTimeout = std::chrono::seconds(100'000'000);

struct ConnectorSettings {
  std::string url;                 // the trading endpoint, ws:// or wss://
  ConnectionSettings connection;   // sdk_id, pong interval and allowed misses, time limits
  std::chrono::nanoseconds reply_timeout = kDefaultReplyTimeout;
  // Pause between the opening of a connection and the start of its handler
  // thread; connect() returns after it. Replies arriving meanwhile wait in
  // the handler channel.
  std::chrono::milliseconds handler_start_delay{500};
};

// Waits for the one item of a call's reply channel: the reply body, or the
// error delivered instead (a reply that could not be read, ConnectionClosed).
// Wakes at once when the item arrives. ConnectionClosed as soon as the reply
// channel's sender is gone (the call can no longer be answered); Timeout when
// nothing came within `timeout`. The reply is not status-checked here.
Result<nlohmann::json> wait_for_reply(PendingReply& pending, std::chrono::nanoseconds timeout);

// Adds `_sigf` (the body's keys joined with ","), `_sign` (Base64 RSA
// PKCS#1 v1.5 SHA-1 signature over the values joined with ",", a string value
// without its quotes, any other value as its compact JSON) and `_sigs` (the
// certificate serial in decimal). Fails only when the signature cannot be
// made; the body is then unchanged.
Result<void> sign_request(nlohmann::json& body, const CertificateHolder& holder);

class WsConnector {
 public:
  WsConnector(ConnectorSettings settings, Sender<CallbackMessage> callbacks, Sender<SdkEvent> events);
  // Disconnects, waits for the handler thread and releases everything.
  ~WsConnector();
  WsConnector(const WsConnector&) = delete;
  WsConnector& operator=(const WsConnector&) = delete;

  // Opens a new connection and starts its handler. A handler of an earlier
  // connection still running is stopped first (once the new connection is
  // open). On failure the connector is left as it was.
  Result<void> connect();
  // Shuts the current connection down and stops its handler; returns when the
  // handler has ended (connected() is then false, the waiting calls have had
  // ConnectionClosed and Disconnected has been sent). Does nothing on a
  // connector that never connected.
  void disconnect();

  bool connected() const { return connected_->load(); }
  const std::shared_ptr<std::atomic<bool>>& connected_flag() const { return connected_; }

  // The certificate that signs the operations that sign; replaced by each
  // password or API-key login.
  void set_certificate_holder(std::shared_ptr<const CertificateHolder> holder);
  std::shared_ptr<const CertificateHolder> certificate_holder() const;

  const std::shared_ptr<WaitingCallRegistry>& registry() const { return registry_; }
  std::chrono::nanoseconds reply_timeout() const { return settings_.reply_timeout; }
  const ConnectorSettings& settings() const { return settings_; }

  // The call sequence; see the file comment. Body is any declared request
  // record (a Command<...> or a record of its own).
  template <class Body>
  Result<PendingReply> call_pending(const CallDescription& desc, const Body& body);
  template <class Body>
  Result<nlohmann::json> call_and_wait(const CallDescription& desc, const Body& body);

 private:
  using FrameLogForm = std::string (*)(const void* body_record, const nlohmann::json& header,
                                       const nlohmann::json& body);
  template <class Body>
  static std::string masked_frame_of(const void* rec, const nlohmann::json& header, const nlohmann::json& body) {
    return masked_frame_text(header, body, *static_cast<const Body*>(rec));
  }

  // Everything after the body object is built: id, header, signature, frame,
  // log line (the masked form of `log_form` when given), registration, send.
  Result<PendingReply> start_call(const CallDescription& desc, nlohmann::json body, const void* body_record,
                                  FrameLogForm log_form);
  // Waits for the reply of a sent call and checks its status.
  Result<nlohmann::json> finish_call(PendingReply pending, const std::string* readable_body);
  std::shared_ptr<WebSocketConnection> current_connection() const;
  void stop_handler_locked();

  const ConnectorSettings settings_;
  const Sender<CallbackMessage> callback_sender_;
  const Sender<SdkEvent> event_sender_;
  const std::shared_ptr<std::atomic<bool>> connected_ = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<WaitingCallRegistry> registry_ = WaitingCallRegistry::create();
  std::atomic<std::uint32_t> request_counter_{0};

  mutable std::mutex state_mu_;  // guards connection_ and certificate_
  std::shared_ptr<WebSocketConnection> connection_;
  std::shared_ptr<const CertificateHolder> certificate_;

  std::mutex lifecycle_mu_;  // serialises connect and disconnect; guards what follows
  std::shared_ptr<std::atomic<bool>> stop_flag_;  // the current handler's stop request
  Sender<HandlerMessage> stop_wake_;              // wakes the current handler for its stop
  std::thread handler_thread_;
};

// Runs an operation declared with Operation<Body, Form>.
template <class Body>
Result<nlohmann::json> call(WsConnector& connector, const WaitOperation<Body>& op, const Body& body) {
  return connector.call_and_wait(op.description(), body);
}
template <class Body>
Result<PendingReply> call(WsConnector& connector, const PendingOperation<Body>& op, const Body& body) {
  return connector.call_pending(op.description(), body);
}

// ---- template definitions ----

template <class Body>
Result<PendingReply> WsConnector::call_pending(const CallDescription& desc, const Body& body) {
  if (!connected()) return ConnectionClosed{};
  // A body without secrets is logged as the frame itself.
  FrameLogForm log_form = nullptr;
  if constexpr (contains_secrets<Body>()) log_form = &masked_frame_of<Body>;
  return start_call(desc, body_object(body), &body, log_form);
}

template <class Body>
Result<nlohmann::json> WsConnector::call_and_wait(const CallDescription& desc, const Body& body) {
  TOLVA_TRY(PendingReply pending, call_pending(desc, body));
  // The readable form serves the trace lines only.
  if (log::enabled(log::Level::Trace)) {
    const std::string form = readable_form(body);
    return finish_call(std::move(pending), &form);
  }
  return finish_call(std::move(pending), nullptr);
}

}  // namespace tolva
