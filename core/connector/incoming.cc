// g++ 12 reports moves of the error variant as maybe-uninitialized when it
// inlines them with sanitizers on; the reports are false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "connector/incoming.h"
#include "logging/targets.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <vector>

#include "common/readable.h"
#include "connector/ws_connector.h"
#include "logging/log.h"
#include "records/calendar.h"
#include "records/headers.h"
#include "records/json_text.h"
#include "requests/json_text.h"

namespace tolva {
namespace {


std::string sdk_id_text(const std::optional<std::uint32_t>& id) {
  return id ? "Some(" + std::to_string(*id) + ")" : "None";
}

// A member of an object body that is a JSON integer within the signed 64-bit range.
std::optional<std::int64_t> member_i64(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

std::optional<std::string> member_string(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// One past the closing quote of the JSON string that starts at `start` when
// its text is "auth", however its letters are written (\u escapes included);
// npos otherwise.
std::size_t auth_key_end(std::string_view text, std::size_t start) {
  std::size_t i = start + 1;
  for (const char want : std::string_view("auth")) {
    if (i >= text.size()) return std::string_view::npos;
    if (text[i] != '\\') {
      if (text[i] != want) return std::string_view::npos;
      ++i;
      continue;
    }
    // Only a \u escape can stand for a letter.
    if (text.size() - i < 6 || text[i + 1] != 'u') return std::string_view::npos;
    unsigned code = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const char c = text[k];
      const int digit = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return std::string_view::npos;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    if (code != static_cast<unsigned char>(want)) return std::string_view::npos;
    i += 6;
  }
  return i < text.size() && text[i] == '"' ? i + 1 : std::string_view::npos;
}

// The text for log lines: the string value of every member "auth" (the
// authorisation text that the broker hands out for the market-data service)
// shown as "***", also when the key is written with escapes. Works on the raw
// text, readable or not.
std::string loggable_text(std::string_view text) {
  std::size_t pos = text.find('"');
  if (pos == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t done = 0;
  while (pos != std::string_view::npos) {
    std::size_t i = auth_key_end(text, pos);
    std::size_t next = pos + 1;
    if (i != std::string_view::npos) {
      const auto skip_ws = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
      };
      skip_ws();
      if (i < text.size() && text[i] == ':') {
        ++i;
        skip_ws();
        if (i < text.size() && text[i] == '"') {
          std::size_t end = i + 1;
          while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
          out.append(text.substr(done, i + 1 - done)).append("***");
          done = std::min(end, text.size());
          next = done;  // the closing quote may open the next key
        }
      }
    }
    pos = next < text.size() ? text.find('"', next) : std::string_view::npos;
  }
  out.append(text.substr(done));
  return out;
}

IncomingFailure parse_failure(std::string err, std::optional<std::string> call_id = std::nullopt) {
  return IncomingFailure{SdkError::response_parse(std::move(err)), std::move(call_id)};
}

IncomingFailure format_failure(std::string err, std::optional<std::string> call_id = std::nullopt) {
  return IncomingFailure{SdkError::with_text(SdkError::Kind::ResponseFormatError, std::move(err)), std::move(call_id)};
}

// Reads the body that follows the header. `call_id` is known for replies.
std::variant<nlohmann::json, IncomingFailure> read_body(JsonTextReader& in, const std::optional<std::string>& call_id) {
  if (in.skip_ws() < 0) return format_failure("empty body", call_id);
  nlohmann::json body;
  if (!in.read_value(body)) return parse_failure("中台回傳 body 錯誤(" + in.error_text() + ")", call_id);
  return body;
}

Classified route_notification(const NotifyHeader& header, nlohmann::json&& body) {
  const auto dot = header.t.rfind('.');
  if (dot == std::string::npos) return format_failure("無效的主題格式: " + header.t);
  std::string code = header.t.substr(dot + 1);
  const auto domn = member_i64(body, "domn");
  const bool stock = !domn || *domn == 1;
  IncomingKind kind;
  if (code == "XBFTXORD") {
    const auto oxtp = member_i64(body, "_oxtp").value_or(0);
    const bool new_order = oxtp == 0 || oxtp == 10 || oxtp == 90;
    if (stock) {
      kind = new_order ? IncomingKind::StockOrderNotify : IncomingKind::StockOrderChangedNotify;
    } else {
      kind = new_order ? IncomingKind::FutOptOrderNotify : IncomingKind::FutOptOrderChangedNotify;
    }
  } else if (code == "XBFTXFIL") {
    kind = stock ? IncomingKind::StockFilledNotify : IncomingKind::FutOptFilledNotify;
  } else if (code == "NGCCALND") {
    auto calendar = calendar_from_value(nlohmann::json(body));
    if (!calendar) return parse_failure("Failed to deserialize calendar data: " + calendar.error().display());
    kind = IncomingKind::CalendarNotify;
  } else if (code == "XBSAUTHN") {
    kind = IncomingKind::ApiKeyNotify;
  } else {
    kind = IncomingKind::OtherNotify;
  }
  return IncomingMessage{kind, {}, std::move(code), std::move(body)};
}

// The call id of a reply whose header does not read, where the text still
// opens the way every reply header does: `{"_requestID":"<id>"` (white space
// allowed between the tokens, an id without escapes). Without it nobody can
// tell which call the text answers, and that call goes on waiting.
std::optional<std::string> broken_reply_call_id(std::string_view text) {
  constexpr std::string_view kKey = "\"_requestID\"";
  std::size_t i = 0;
  const auto skip_ws = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  const auto take = [&](std::string_view token) {
    skip_ws();
    if (text.substr(i, token.size()) != token) return false;
    i += token.size();
    return true;
  };
  if (!take("{") || !take(kKey) || !take(":") || !take("\"")) return std::nullopt;
  const std::size_t begin = i;
  while (i < text.size() && text[i] != '"') {
    if (text[i] == '\\' || static_cast<unsigned char>(text[i]) < 0x20) return std::nullopt;
    ++i;
  }
  if (i >= text.size()) return std::nullopt;
  return std::string(text.substr(begin, i - begin));
}

}  // namespace

Classified classify_incoming(std::string_view text) {
  JsonTextReader in(text);
  if (in.skip_ws() < 0) return format_failure("Empty header");
  nlohmann::json header_value;
  if (!in.read_value(header_value))
    return parse_failure("中台回傳 header 錯誤(" + in.error_text() + ")", broken_reply_call_id(text));
  auto header = read_message_header(header_value);
  if (!header)
    return parse_failure("Failed to deserialize header: " + header.error().display(), broken_reply_call_id(text));

  if (auto* reply = std::get_if<ResponseHeader>(&*header)) {
    if (reply->content_type && *reply->content_type == "text/html") {
      return IncomingFailure{SdkError::protocol(reply->request_id), reply->request_id};
    }
    auto body = read_body(in, reply->request_id);
    if (auto* failure = std::get_if<IncomingFailure>(&body)) return std::move(*failure);
    return IncomingMessage{IncomingKind::MethodReply, std::move(reply->request_id), {},
                           std::get<nlohmann::json>(std::move(body))};
  }
  auto body = read_body(in, std::nullopt);
  if (auto* failure = std::get_if<IncomingFailure>(&body)) return std::move(*failure);
  auto& value = std::get<nlohmann::json>(body);
  if (auto* push = std::get_if<PushHeaders>(&*header)) {
    if (auto* notify = std::get_if<NotifyHeader>(push)) return route_notification(*notify, std::move(value));
    return IncomingMessage{IncomingKind::SystemMessage, {}, {}, std::move(value)};
  }
  return IncomingMessage{IncomingKind::OtherMessage, {}, {}, std::move(value)};
}

namespace {

// The text at debug level, as the handler logs every text.
void log_incoming_text(const std::string& text) {
  if (log::enabled(log::Level::Debug)) LOG_DEBUG(log::kConnectorTarget, "[ws response body]{}", loggable_text(text));
}

// A reply to a call whose caller stopped waiting is dropped; the connection stays.
void deliver_reply(WaitingCallRegistry& registry, const std::string& call_id, CallReply item) {
  if (registry.resolve_call(call_id, std::move(item)) == ResolveStatus::ReceiverGone) {
    LOG_WARN(log::kConnectorTarget, "The tolva caller registered a call but then closed its receiving channel");
  }
}

// Whether the first JSON value of the text (the header) has the key of a
// reply header. A quick look only: it may say yes for a text that is not a
// reply, which classify_incoming then tells.
bool looks_like_reply(std::string_view text) {
  constexpr std::string_view kKey = "\"_requestID\"";
  const std::size_t header_end = text.find('}');
  const std::size_t key = text.find(kKey);
  return key != std::string_view::npos && (header_end == std::string_view::npos || key < header_end);
}

// The handler of one connection. Handling a text writes its log lines and
// collects what the text leads to (a reply for its call, a callback message,
// a session event); send() then does those things in order. The handler
// thread handles a burst of texts with their log lines held (written with one
// write per file) and sends after the lines are written: whoever is told
// about a text finds its log lines already there.
class Handler {
 public:
  explicit Handler(HandlerContext& ctx) : ctx_(ctx) {}

  void on_text(const std::string& text) {
    log_incoming_text(text);
    Classified c = classify_incoming(text);
    if (auto* failure = std::get_if<IncomingFailure>(&c)) {
      on_failure(std::move(*failure), loggable_text(text));
    } else {
      on_message(std::get<IncomingMessage>(std::move(c)));
    }
  }

  void on_pong_missed() { outbox_.emplace_back(EventOut{SdkEvent::pong_missed(), "Pong missed event send error"}); }

  // Does what the texts handled since the last send() led to, in order.
  void send() {
    for (Outgoing& out : outbox_) {
      if (auto* reply = std::get_if<ReplyOut>(&out)) {
        deliver_reply(*ctx_.registry, reply->call_id, std::move(reply->item));
      } else if (auto* callback = std::get_if<CallbackOut>(&out)) {
        if (!ctx_.callbacks.send(std::move(callback->message))) LOG_ERROR(log::kConnectorTarget, "{}", callback->error);
      } else if (auto* event = std::get_if<EventOut>(&out)) {
        if (!ctx_.events.send(std::move(event->event))) LOG_ERROR(log::kConnectorTarget, "{}", event->error);
      }
    }
    outbox_.clear();
  }

 private:
  struct ReplyOut {
    std::string call_id;
    CallReply item;
  };
  struct CallbackOut {
    CallbackMessage message;
    const char* error;  // logged when the message cannot be sent
  };
  struct EventOut {
    SdkEvent event;
    const char* error;
  };
  using Outgoing = std::variant<ReplyOut, CallbackOut, EventOut>;

  void deliver(const std::string& call_id, CallReply item) {
    outbox_.emplace_back(ReplyOut{call_id, std::move(item)});
  }

  void on_failure(IncomingFailure failure, const std::string& text) {
    switch (failure.error.kind) {
      case SdkError::Kind::ResponseParseError:
        LOG_ERROR(log::kConnectorTarget, "Response parse error: {} for message: {}", failure.error.err, text);
        if (!failure.call_id) LOG_ERROR(log::kConnectorTarget, "Could not extract call_id from message string: {}", text);
        break;
      case SdkError::Kind::ResponseProtocalError:
        break;
      default:
        LOG_ERROR(log::kConnectorTarget, "Incoming message isn't recognised as event or method response: {}", text);
        break;
    }
    // A reply whose call is known ends that call with the error, also a reply
    // header without a body: no call is left waiting for it.
    if (failure.call_id) deliver(*failure.call_id, CallReply(std::move(failure.error)));
  }

  void on_message(IncomingMessage m) {
    switch (m.kind) {
      case IncomingKind::MethodReply:
        deliver(m.call_id, CallReply(std::move(m.body)));
        return;
      case IncomingKind::SystemMessage: {
        const std::string body = json_compact_text(m.body);
        LOG_INFO(log::kNotify, "[notify] systen body={}", body);
        LOG_WARN(log::kConnectorTarget, "[ws system body]{}", body);
        return;
      }
      case IncomingKind::StockOrderNotify:
      case IncomingKind::FutOptOrderNotify:
        LOG_INFO(log::kNotify, "[notify] body={}", json_compact_text(m.body));
        send_notification(m, "send order response error");
        return;
      case IncomingKind::StockOrderChangedNotify:
      case IncomingKind::FutOptOrderChangedNotify:
        LOG_INFO(log::kNotify, "[notify order_change] body={}", json_compact_text(m.body));
        send_notification(m, "send order response error");
        return;
      case IncomingKind::StockFilledNotify:
      case IncomingKind::FutOptFilledNotify:
        LOG_INFO(log::kNotify, "[notify filled] body={}", json_compact_text(m.body));
        send_notification(m, "send filled response error");
        return;
      case IncomingKind::CalendarNotify:
        return;
      case IncomingKind::ApiKeyNotify:
        on_api_key_change(m.body);
        return;
      case IncomingKind::OtherNotify:
        LOG_ERROR(log::kConnectorTarget, "notify else {}, need to handle", json_compact_text(m.body));
        return;
      case IncomingKind::OtherMessage:
        LOG_ERROR(log::kConnectorTarget, "ws else body = {}", json_compact_text(m.body));
        return;
    }
  }

  void send_notification(IncomingMessage& m, const char* send_error) {
    auto message = notification_callback(m.kind, std::move(m.body));
    if (!message) {
      LOG_ERROR(log::kConnectorTarget, "Dropped a {} notification whose body could not be read: {}", m.code,
                message.error().display());
      return;
    }
    outbox_.emplace_back(CallbackOut{std::move(*message), send_error});
  }

  void on_api_key_change(const nlohmann::json& body) {
    const std::int64_t oxtp = member_i64(body, "_oxtp").value_or(0);
    std::optional<std::string> aupt = member_string(body, "aupt");
    if (log::enabled(log::Level::Info)) {
      std::string aupt_form;
      append_readable(aupt_form, aupt);
      LOG_INFO(log::kNotify, "[notify apikey change] oxtp={}, aupt={}, body={}", oxtp, aupt_form,
               json_compact_text(body));
    }
    std::optional<ApiKeyChangeKind> change;
    if (oxtp == 58) change = ApiKeyChangeKind::Modified;
    if (oxtp == 78) change = ApiKeyChangeKind::Revoked;
    if (!change) return;
    outbox_.emplace_back(EventOut{SdkEvent::api_key_changed(std::move(aupt), *change), "send apikey revoked event error"});
  }

  HandlerContext& ctx_;
  std::vector<Outgoing> outbox_;
};

// The most texts handled with their log lines held before they are written
// and the texts' effects sent.
constexpr std::size_t kHandlerChunk = 256;

bool stop_requested(const HandlerContext& ctx) { return ctx.stop && ctx.stop->load(); }

}  // namespace

bool take_reply_at_once(const std::string& text, WaitingCallRegistry& registry) {
  if (!looks_like_reply(text)) return false;
  Classified c;
  try {
    c = classify_incoming(text);
  } catch (const std::exception&) {
    return false;  // the handler thread deals with it
  }
  auto* reply = std::get_if<IncomingMessage>(&c);
  if (!reply || reply->kind != IncomingKind::MethodReply) return false;
  deliver_reply(registry, reply->call_id, CallReply(std::move(reply->body)));
  log_incoming_text(text);
  return true;
}

void handle_incoming_messages(HandlerContext ctx) {
  LOG_TRACE(log::kConnectorTarget, "Inside handle_incoming_messages thread");
  Handler handler(ctx);
  // Messages are taken in bursts (one lock and one wake-up for all that have
  // queued up) and handled one by one, in order.
  std::deque<HandlerMessage> batch;
  const auto stopped = [&] {
    if (!stop_requested(ctx)) return false;
    LOG_INFO(log::kConnectorTarget, "Transport incoming message loop received shutdown message");
    return true;
  };
  for (bool running = !stopped(); running;) {
    // No time limit: a quiet connection is not a lost one (the ping schedule
    // tells those apart), and the calls have time limits of their own.
    if (ctx.messages.recv_all(batch) != RecvStatus::Value) {
      if (!stopped()) {
        LOG_ERROR(log::kConnectorTarget, "Transport loop got disconnected from WS's sender ({})", sdk_id_text(ctx.sdk_id));
      }
      break;
    }
    for (std::size_t next = 0; running && next < batch.size();) {
      {
        log::HeldLines held;
        for (const std::size_t end = std::min(batch.size(), next + kHandlerChunk); next < end; ++next) {
          HandlerMessage& message = batch[next];
          if (stopped()) {
            running = false;
            break;
          }
          if (message.kind == HandlerMessage::Kind::Shutdown) {
            LOG_INFO(log::kConnectorTarget, "Received shutdown message inner");
            running = false;
            break;
          }
          if (message.kind == HandlerMessage::Kind::PongMissed) {
            handler.on_pong_missed();
            continue;
          }
          try {
            handler.on_text(message.text);
          } catch (const std::exception& e) {
            // One text that could not be handled never ends the loop.
            LOG_ERROR(log::kConnectorTarget, "Could not handle an incoming message ({}): {}", e.what(),
                      loggable_text(message.text));
          }
        }
      }
      handler.send();
    }
  }

  LOG_INFO(log::kConnectorTarget, "Shutting down message handling loop, send event to handler");
  if (ctx.connection) ctx.connection->shutdown();
  ctx.connected->store(false);
  ctx.registry->cancel_outstanding_calls();
  if (!ctx.events.send(SdkEvent::disconnected())) LOG_ERROR(log::kConnectorTarget, "disconnect event send error");
}

}  // namespace tolva
