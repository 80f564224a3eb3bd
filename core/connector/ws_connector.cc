#include "connector/ws_connector.h"
#include "logging/targets.h"

#include <system_error>
#include <vector>

#include "connector/incoming.h"
#include "requests/json_text.h"

namespace tolva {
namespace {

// The first `count` code points of `text` (the whole text when shorter).
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_code_point(text, pos);
  return text.substr(0, pos);
}

}  // namespace

Result<nlohmann::json> wait_for_reply(PendingReply& pending, std::chrono::nanoseconds timeout) {
  auto r = timeout > std::chrono::nanoseconds::zero() ? pending.recv_for(timeout) : pending.try_recv();
  switch (r.status) {
    case RecvStatus::Value:
      return std::move(*r.value);
    case RecvStatus::Disconnected:
      // Nobody holds the sending end any more: no reply can come.
      return ConnectionClosed{};
    case RecvStatus::Empty:
    case RecvStatus::Timeout:
      break;
  }
  return Timeout{};
}

Result<void> sign_request(nlohmann::json& body, const CertificateHolder& holder) {
  std::string fields;
  std::string signed_text;
  bool first = true;
  // The object keeps its keys in ascending byte order: the order written.
  for (const auto& [key, value] : body.items()) {
    if (!first) {
      fields.push_back(',');
      signed_text.push_back(',');
    }
    first = false;
    fields.append(key);
    if (value.is_string()) {
      signed_text.append(value.get_ref<const std::string&>());
    } else {
      append_json_compact_text(signed_text, value);
    }
  }
  TOLVA_TRY(std::string signature, sign_base64(holder, signed_text));
  body["_sigs"] = serial_to_decimal(holder.serial());
  body["_sigf"] = std::move(fields);
  body["_sign"] = std::move(signature);
  return ok();
}

WsConnector::WsConnector(ConnectorSettings settings, Sender<CallbackMessage> callbacks, Sender<SdkEvent> events)
    : settings_(std::move(settings)), callback_sender_(std::move(callbacks)), event_sender_(std::move(events)) {}

WsConnector::~WsConnector() {
  disconnect();
  LOG_INFO(log::kConnectorTarget, "dropping tolva websocket connector");
}

void WsConnector::set_certificate_holder(std::shared_ptr<const CertificateHolder> holder) {
  std::shared_ptr<const CertificateHolder> previous;
  std::lock_guard lk(state_mu_);
  previous = std::exchange(certificate_, std::move(holder));
}

std::shared_ptr<const CertificateHolder> WsConnector::certificate_holder() const {
  std::lock_guard lk(state_mu_);
  return certificate_;
}

std::shared_ptr<WebSocketConnection> WsConnector::current_connection() const {
  std::lock_guard lk(state_mu_);
  return connection_;
}

Result<void> WsConnector::connect() {
  std::lock_guard lifecycle(lifecycle_mu_);
  auto [handler_tx, handler_rx] = make_channel<HandlerMessage>();
  Sender<HandlerMessage> wake = handler_tx;
  // Replies go to their calls straight from the connection's thread; the
  // handler thread takes everything else.
  auto take_reply = [registry = registry_](const std::string& text) { return take_reply_at_once(text, *registry); };
  TOLVA_TRY(std::shared_ptr<WebSocketConnection> connection,
            WebSocketConnection::connect(settings_.url, settings_.connection, std::move(handler_tx), take_reply));

  // The handler of an earlier connection must not outlive it: its ending
  // would clear the new connection's flag.
  stop_handler_locked();

  if (!event_sender_.send(SdkEvent::connected())) LOG_ERROR(log::kConnectorTarget, "send ws connected info error");
  connected_->store(true);
  std::shared_ptr<WebSocketConnection> previous;
  {
    std::lock_guard lk(state_mu_);
    previous = std::exchange(connection_, connection);
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_flag_ = stop;
  stop_wake_ = std::move(wake);
  // The previous connection is released here, outside every lock but ours.
  previous.reset();

  std::this_thread::sleep_for(settings_.handler_start_delay);
  LOG_TRACE(log::kConnectorTarget, "Starting handle_incoming_messages");
  HandlerContext ctx{std::move(stop),
                     std::move(handler_rx),
                     event_sender_,
                     callback_sender_,
                     settings_.connection.sdk_id,
                     registry_,
                     connection,
                     connected_};
  try {
    handler_thread_ = std::thread(handle_incoming_messages, std::move(ctx));
  } catch (const std::system_error& e) {
    LOG_ERROR(log::kConnectorTarget, "Cannot start the incoming-message handler: {}", e.what());
    connection->shutdown();
    connected_->store(false);
    registry_->cancel_outstanding_calls();
    stop_flag_.reset();
    stop_wake_.reset();
    return Error::message(std::string("Cannot start the incoming-message handler: ") + e.what());
  }
  return ok();
}

void WsConnector::disconnect() {
  std::lock_guard lifecycle(lifecycle_mu_);
  if (auto connection = current_connection()) connection->shutdown();
  stop_handler_locked();
}

void WsConnector::stop_handler_locked() {
  if (stop_flag_) {
    stop_flag_->store(true);
    // A message wakes a handler that waits; one that has ended no longer
    // takes it, which is fine.
    stop_wake_.send(HandlerMessage::shutdown());
    stop_wake_.reset();
    stop_flag_.reset();
  }
  // The handler's ending steps never block, so this wait is short.
  if (handler_thread_.joinable()) handler_thread_.join();
}

Result<PendingReply> WsConnector::start_call(const CallDescription& desc, nlohmann::json body,
                                             const void* body_record, FrameLogForm log_form) {
  if (!connected()) return ConnectionClosed{};
  std::shared_ptr<WebSocketConnection> connection;
  std::shared_ptr<const CertificateHolder> holder;
  {
    std::lock_guard lk(state_mu_);
    connection = connection_;
    if (desc.sign) holder = certificate_;
  }
  if (!connection) return ConnectionClosed{};

  const std::string id = call_id_text(request_counter_.fetch_add(1));
  const nlohmann::json header = header_object(desc.oprn, desc.intf, id);
  if (holder) {
    if (auto signed_ok = sign_request(body, *holder); !signed_ok) {
      // Never send an order action unsigned when a certificate is held.
      LOG_ERROR(log::kConnectorTarget, "Cannot sign call {}: {}", id, signed_ok.error().readable());
      return std::move(signed_ok).error();
    }
  }
  std::string frame = frame_text(header, body);
  const bool log_frame = log::enabled(log::Level::Debug);

  PendingReply pending = registry_->register_call(id);
  // The handler clears `connected` before it tells the registered calls that
  // the connection ended: a call registered after that point sees the flag
  // here, one registered before is told.
  if (!connected()) return ConnectionClosed{};
  // The frame is handed to the connection's thread without waiting for the
  // write: a frame that cannot be written ends its call with the write's
  // error, which the caller's reply wait returns. The log line is written
  // while the frame travels.
  std::string logged_frame = log_frame && !log_form ? frame : std::string();
  auto queued = connection->queue_text(
      std::move(frame), [registry = std::weak_ptr<WaitingCallRegistry>(registry_), id](Result<void> written) {
        if (written) return;
        LOG_DEBUG(log::kConnectorTarget, "call {} could not be sent: {}", id, written.error().readable());
        if (auto r = registry.lock()) r->fail_call(id, std::move(written).error());
      });
  if (log_frame) {
    if (log_form) {
      LOG_DEBUG(log::kConnectorTarget, "[method call] = {}", log_form(body_record, header, body));
    } else {
      LOG_DEBUG(log::kConnectorTarget, "[method call] = {}", logged_frame);
    }
  }
  // A caller that holds its log lines (see log::HeldLines) gets them written
  // now, while the frame travels.
  log::HeldLines::write_now();
  if (!queued) {
    registry_->deregister_call(id);
    return std::move(queued).error();
  }
  return pending;
}

Result<nlohmann::json> WsConnector::finish_call(PendingReply pending, const std::string* readable_body) {
  if (readable_body) {
    LOG_TRACE(log::kConnectorTarget, "sent method call to browser via websocket");
    LOG_TRACE(log::kConnectorTarget, "waiting for response from call registry: {} {}", pending.call_id(),
              quoted_text(first_chars(*readable_body, 400)));
  }
  auto reply = wait_for_reply(pending, settings_.reply_timeout);
  if (readable_body) {
    LOG_TRACE(log::kConnectorTarget, "received response for: {} {}", pending.call_id(), quoted_text(*readable_body));
  }
  if (!reply) return std::move(reply).error();
  return check_ta_status(std::move(*reply));
}

}  // namespace tolva
