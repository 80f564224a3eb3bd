#pragma once
// The incoming-message handler: the thread that consumes everything a
// connection receives. It hands each reply to its waiting call by call id,
// turns order, fill and API-key notifications into callback messages and
// session events, logs and drops what it cannot use, and, when the connection
// ends or the connector stops it, shuts the connection down, clears
// `connected`, gives every waiting call ConnectionClosed and sends
// Disconnected once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/channel.h"
#include "errors/sdk_error.h"
#include "events/callback_message.h"
#include "events/sdk_event.h"
#include "transport/handler_message.h"
#include "transport/waiting_call_registry.h"
#include "transport/websocket_connection.h"

namespace tolva {

// What one incoming text is.
enum class IncomingKind {
  MethodReply,               // a reply to call `call_id`
  SystemMessage,
  StockOrderNotify,          // "XBFTXORD", new order, stock
  StockOrderChangedNotify,   // "XBFTXORD", order change, stock
  StockFilledNotify,         // "XBFTXFIL", stock
  FutOptOrderNotify,         // "XBFTXORD", new order, futures/options
  FutOptOrderChangedNotify,  // "XBFTXORD", order change, futures/options
  FutOptFilledNotify,        // "XBFTXFIL", futures/options
  CalendarNotify,            // "NGCCALND" whose body reads as a calendar
  ApiKeyNotify,              // "XBSAUTHN"
  OtherNotify,               // any other function code
  OtherMessage,              // a header of no known kind
};

struct IncomingMessage {
  IncomingKind kind = IncomingKind::OtherMessage;
  std::string call_id;  // MethodReply
  std::string code;     // notifications: the backend function code
  nlohmann::json body;
};

// A text that could not be classified. `call_id` is set where the text is a
// reply whose call is known: the call then gets `error`.
struct IncomingFailure {
  SdkError error;
  std::optional<std::string> call_id;
};

using Classified = std::variant<IncomingMessage, IncomingFailure>;

// Reads the header (the text's first JSON value) and the body (the second);
// anything after the body is ignored.
Classified classify_incoming(std::string_view text);

// The callback message of an order or fill notification (kinds 0..5), or the
// reader's failure, whose display text says why the body did not read.
Result<CallbackMessage> notification_callback(IncomingKind kind, nlohmann::json&& body);

// The reply fast path, run by the connection's own thread for every incoming
// text: a readable reply goes to its waiting call at once (then its text is
// logged), without the hop through the handler thread; true when the text was
// taken. Everything else (notifications, system messages, texts that do not
// read, replies whose body does not read) is left to the handler thread.
bool take_reply_at_once(const std::string& text, WaitingCallRegistry& registry);

struct HandlerContext {
  // Set by the connector to stop the handler; checked before each message.
  // The connector wakes a waiting handler with a message on `messages`.
  std::shared_ptr<std::atomic<bool>> stop;
  Receiver<HandlerMessage> messages;
  Sender<SdkEvent> events;
  Sender<CallbackMessage> callbacks;
  std::optional<std::uint32_t> sdk_id;  // shown in log texts only
  std::shared_ptr<WaitingCallRegistry> registry;
  std::shared_ptr<WebSocketConnection> connection;  // may be null (tests)
  std::shared_ptr<std::atomic<bool>> connected;
};

// The body of the handler thread; returns after the ending steps.
void handle_incoming_messages(HandlerContext ctx);

}  // namespace tolva
