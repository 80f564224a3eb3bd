// One incoming text through the incoming-message handler, as a connection
// hands it over: the split into header and body, the header's record, the
// classification, the reading of notification bodies, the log texts and the
// delivery to a waiting call. No connection and no thread: the handler runs
// on the fuzzing thread until the Shutdown queued after the text.
//
// Checked beyond the sanitizers:
// - a text classified as a reply (or as a failure that names its call) ends
//   exactly that call, with the body or with the failure, never leaves it
//   waiting; every other waiting call gets ConnectionClosed at the end;
// - the handler never reaches its catch-all (an exception while handling);
// - order and fill bodies either read or fail with a message;
// - the events are what the text asks for, then Disconnected once;
// - the text logged for the incoming message shows no value of an "auth"
//   member (the market-data authorisation text), wherever it stands.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connector/incoming.h"
#include "errors/nested_errors.h"
#include "requests/json_text.h"
#include "records/json_text.h"
#include "support/fuzz_check.h"
#include "support/log_sink.h"

namespace tolva::header_frame_fuzz {

constexpr const char* kOtherCall = "other-call";

bool is_order_or_fill(IncomingKind k) {
  switch (k) {
    case IncomingKind::StockOrderNotify:
    case IncomingKind::StockOrderChangedNotify:
    case IncomingKind::StockFilledNotify:
    case IncomingKind::FutOptOrderNotify:
    case IncomingKind::FutOptOrderChangedNotify:
    case IncomingKind::FutOptFilledNotify: return true;
    default: return false;
  }
}

// The string values of every member "auth" inside a value.
void collect_auth(const nlohmann::json& v, std::vector<std::string>& out) {
  if (v.is_object()) {
    for (const auto& [key, member] : v.items()) {
      if (key == "auth" && member.is_string()) out.push_back(member.get<std::string>());
      collect_auth(member, out);
    }
  } else if (v.is_array()) {
    for (const auto& e : v) collect_auth(e, out);
  }
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto pos = text.find(part); pos != std::string_view::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// The authorisation texts of the header and the body that the log line of the
// incoming text must not show: those written as they are (no escapes), long
// enough to tell apart, found nowhere else in the text.
std::vector<std::string> secrets_of(std::string_view text) {
  std::vector<std::string> all;
  JsonTextReader in(text);
  for (int i = 0; i < 2; ++i) {
    nlohmann::json v;
    if (!in.read_value(v)) break;
    collect_auth(v, all);
  }
  std::vector<std::string> out;
  for (const auto& s : all) {
    if (s.size() < 4 || s.find('*') != std::string::npos) continue;
    if (json_compact_text(nlohmann::json(s)) != "\"" + s + "\"") continue;
    const auto n = static_cast<std::size_t>(std::count(all.begin(), all.end(), s));
    if (occurrences(text, s) != n) continue;
    out.push_back(s);
  }
  return out;
}

void run(std::string_view text) {
  // The classification alone, outside the handler's catch-all: an exception
  // here ends the run as a crash.
  Classified classified = classify_incoming(text);
  std::optional<std::string> call_id;
  bool expect_reply_ok = false;
  nlohmann::json reply_body;
  if (auto* failure = std::get_if<IncomingFailure>(&classified)) {
    FUZZ_CHECK(!failure->error.display().empty() || failure->error.kind == SdkError::Kind::ResponseProtocalError,
               "a failure without a text");
    call_id = failure->call_id;
  } else {
    auto& m = std::get<IncomingMessage>(classified);
    if (m.kind == IncomingKind::MethodReply) {
      call_id = m.call_id;
      expect_reply_ok = true;
      reply_body = m.body;
    } else if (is_order_or_fill(m.kind)) {
      auto message = notification_callback(m.kind, nlohmann::json(m.body));
      FUZZ_CHECK(message.ok() || !message.error().display().empty(), "an unreadable body without a message");
    }
    (void)json_compact_text(m.body);
  }

  // The same text through the handler.
  auto registry = WaitingCallRegistry::create();
  PendingReply other = registry->register_call(kOtherCall);
  PendingReply answered;
  const bool own_call = call_id && *call_id != kOtherCall;
  if (own_call) answered = registry->register_call(*call_id);

  auto [message_tx, message_rx] = make_channel<HandlerMessage>();
  auto [event_tx, event_rx] = make_channel<SdkEvent>();
  auto [callback_tx, callback_rx] = make_channel<CallbackMessage>();
  message_tx.send(HandlerMessage::make_text(std::string(text)));
  message_tx.send(HandlerMessage::shutdown());
  auto connected = std::make_shared<std::atomic<bool>>(true);
  fuzz_log::clear();
  fuzz_log::keep(true);
  handle_incoming_messages(HandlerContext{std::make_shared<std::atomic<bool>>(false), std::move(message_rx),
                                          std::move(event_tx), std::move(callback_tx), 1, registry, nullptr,
                                          connected});

  fuzz_log::keep(false);
  const auto secrets = secrets_of(text);
  for (const auto& record : fuzz_log::records()) {
    if (record.rfind("[ws response body]", 0) != 0) continue;
    for (const auto& s : secrets) FUZZ_CHECK(record.find(s) == std::string::npos, "an authorisation text logged");
  }

  FUZZ_CHECK(!connected->load(), "still connected after the handler ended");
  if (own_call) {
    auto item = answered.try_recv();
    FUZZ_CHECK(item.ok(), "the call the text answers got nothing");
    FUZZ_CHECK(item.value->ok() == expect_reply_ok, "the call got the wrong kind of item");
    if (expect_reply_ok) FUZZ_CHECK(**item.value == reply_body, "the call got another body");
  }
  auto closed = other.try_recv();
  FUZZ_CHECK(closed.ok(), "a waiting call was not told the connection closed");
  if (!(call_id && *call_id == kOtherCall)) {
    FUZZ_CHECK(!closed.value->ok() && closed.value->error().is<ConnectionClosed>(), "not ConnectionClosed");
  }

  int disconnected = 0;
  for (auto e = event_rx.try_recv(); e.ok(); e = event_rx.try_recv()) {
    if (e.value->kind == SdkEvent::Kind::Disconnected) {
      ++disconnected;
    } else {
      FUZZ_CHECK(e.value->kind == SdkEvent::Kind::ApiKeyChanged && disconnected == 0, "an unexpected event");
    }
  }
  FUZZ_CHECK(disconnected == 1, "Disconnected not sent once");
  for (auto c = callback_rx.try_recv(); c.ok(); c = callback_rx.try_recv()) {
    FUZZ_CHECK(c.value->slot() >= 0 && c.value->slot() <= 5, "a callback of another slot");
  }
}

}  // namespace tolva::header_frame_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolva::header_frame_fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
