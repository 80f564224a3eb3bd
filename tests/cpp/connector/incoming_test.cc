// The incoming-message handler: classification of texts, and the handler
// thread fed through its channels (no socket).
#include "connector/incoming.h"
#include "logging/targets.h"

#include <gtest/gtest.h>

#include <thread>

#include "connector/ws_connector.h"
#include "support/log_capture.h"
#include "support/waits.h"

namespace tolva {
namespace incoming_test {

using namespace std::chrono_literals;
using nlohmann::json;
using K = IncomingKind;

// A reply header for call 7 with a nonzero `_code` and a message; the cases below show it still
// classifies as a MethodReply carrying its body, so a nonzero code alone does not fail the call
// here.
constexpr const char* kReply7 = R"({"_requestID":"7","Z":0,"_code":5,"_mesg":"m"})";

// Header and body are dumped back to back with no separator, the same shape as a live notification
// text: a header object with `_c`, `_t` (the topic) and `U`, then the body object.
std::string notify(const std::string& t, const json& body) {
  return json{{"_c", "c"}, {"_t", t}, {"U", "u"}}.dump() + body.dump();
}

// The baseline stock order body with `domn` 1; the routing and handler tests make their variants
// from this through `with`.
json stock_order_body() {
  return {{"domn", 1}, {"date", "20240105"}, {"txse", "1"}, {"comp", 6460}, {"sett", "1"}, {"lino", 0},
          {"sess", 0}, {"txen", "委託成功"}};
}

// The baseline fill body has no `domn` at all; the routing cases show that an absent `domn` yields
// StockFilledNotify.
json fill_body() {
  return {{"date", "20240105"}, {"comp", 646}, {"sett", "1"}, {"comm", "A"}, {"symb", "2330"}, {"losh", 1},
          {"txtr", 0},          {"fxse", "F"}, {"agpr", 1},   {"agsh", 1},   {"fxpr", 1},      {"fxtm", "t"}};
}

// Takes the body by value, so the baseline stays untouched. A null value (`nullptr`) removes the
// key instead of storing JSON null, which is how the tests say "field absent", as in the
// unreadable order that drops `date`.
json with(json body, const std::string& key, json value) {
  if (value.is_null()) {
    body.erase(key);
  } else {
    body[key] = std::move(value);
  }
  return body;
}

// Flattens a Classified into one comparable line. A failure gives its variant name, then " call
// <id>" only when it carries a call id, then ": " and its text. For example, call id 7 with "empty
// body" gives "ResponseFormatError call 7: empty body".
std::string describe(const Classified& c) {
  if (auto* f = std::get_if<IncomingFailure>(&c)) {
    return std::string(f->error.variant_name()) + (f->call_id ? " call " + *f->call_id : "") + ": " + f->error.err;
  }
  const auto& m = std::get<IncomingMessage>(c);
  // Indexed by the integer value of IncomingKind, so this order has to follow the enum's
  // declaration order; a kind added there without an entry here reads past the table.
  static const char* names[] = {"MethodReply",   "SystemMessage",      "StockOrderNotify",      "StockOrderChangedNotify",
                                "StockFilledNotify", "FutOptOrderNotify", "FutOptOrderChangedNotify",
                                "FutOptFilledNotify", "CalendarNotify",  "ApiKeyNotify",          "OtherNotify",
                                "OtherMessage"};
  std::string out = names[static_cast<int>(m.kind)];
  // Only replies add their call id and compact body; every other kind is compared by name alone.
  if (m.kind == K::MethodReply) out += " " + m.call_id + " " + m.body.dump();
  return out;
}

// The cases show three rules. Only the first JSON value after the header is read, and trailing
// text is ignored. An empty or blank text fails with no call id. A header that does not read still
// fails call 7 when it opens with `_requestID` written as a plain string, but not when `Z` comes
// first or the id is spelt with an escape.
TEST(ClassifyIncoming, RepliesAndFailures) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {std::string(kReply7) + R"({"a":1})", R"(MethodReply 7 {"a":1})"},
      {std::string(kReply7) + " \n" + R"({"a":1}{"ignored":true})", R"(MethodReply 7 {"a":1})"},
      {R"({"_requestID":"7","Z":0,"_code":0,"Content-Type":"text/html"}<html>)", "ResponseProtocalError call 7: "},
      {R"({"_requestID":"7","Z":0,"_code":0,"Content-Type":"text/HTML"}[])", "MethodReply 7 []"},
      {R"({"_requestID":"7","Z":0,"_code":0,"Content-Type":"text/html; charset=utf-8"}1)", "MethodReply 7 1"},
      // A reply header alone fails its call instead of leaving it waiting.
      {kReply7, "ResponseFormatError call 7: empty body"},
      {std::string(kReply7) + "  ", "ResponseFormatError call 7: empty body"},
      {std::string(kReply7) + "{x", "ResponseParseError call 7: 中台回傳 body 錯誤(key must be a string at line 1 column 48)"},
      {"", "ResponseFormatError: Empty header"},
      {" \r\n\t", "ResponseFormatError: Empty header"},
      {"{nope", "ResponseParseError: 中台回傳 header 錯誤(key must be a string at line 1 column 2)"},
      {R"("header"{})", "ResponseParseError: Failed to deserialize header: data did not match any variant of untagged enum Headers"},
      // A reply header that does not read still names its call when it opens
      // the way reply headers do: that call gets the error instead of waiting.
      {R"({"_requestID":"7","Z":0,"_code":)", "ResponseParseError call 7: 中台回傳 header 錯誤(EOF while parsing a value at line 1 column 32)"},
      {R"( { "_requestID" : "7" ,"Z":0,"_code":0)", "ResponseParseError call 7: 中台回傳 header 錯誤(EOF while parsing an object at line 1 column 38)"},
      {R"({"_requestID":"7","Z":"0","_code":0}{})", "ResponseParseError call 7: Failed to deserialize header: data did not match any variant of untagged enum Headers"},
      {R"({"Z":0,"_requestID":"7","_code":}{})", "ResponseParseError: 中台回傳 header 錯誤(expected value at line 1 column 33)"},
      {R"({"_requestID":"\u0037","Z":0,"_code":)", "ResponseParseError: 中台回傳 header 錯誤(EOF while parsing a value at line 1 column 37)"},
      {R"({"_requestID":"7)", "ResponseParseError: 中台回傳 header 錯誤(EOF while parsing a string at line 1 column 16)"},
      {R"({"_c":"c","_t":"t","Z":1,"_code":0,"_time":"t"}{"s":1})", "SystemMessage"},
      {R"({"_c":"c","_t":"t","Z":1,"_code":0,"_time":"t"})", "ResponseFormatError: empty body"},
      {R"({"other":1}{"s":1})", "OtherMessage"},
  };
  // Streaming the input text makes a failing case name the text it came from.
  for (const auto& c : cases) EXPECT_EQ(describe(classify_incoming(c.text)), c.expected) << c.text;
}

// `domn` is read as an integer. When it is missing, a float, a string or beyond int64, the cases
// show the stock kinds; 2 and -1 give the FutOpt kinds. `_oxtp` 30 marks a changed order, while
// 10, 90, the string "30" and 3.0 do not.
TEST(ClassifyIncoming, NotificationRouting) {
  // The topic's part after its last dot picks the family, and it must match exactly. A topic with
  // no dot is a format error; a lower-case or empty part gives OtherNotify.
  const json order = stock_order_body();
  const struct {
    std::string t;
    json body;
    std::string expected;
  } cases[] = {
      {"a.b.XBFTXORD", with(order, "_oxtp", 30), "StockOrderChangedNotify"},
      {"a.b.XBFTXORD", with(with(order, "domn", 2), "_oxtp", 30), "FutOptOrderChangedNotify"},
      {"a.b.XBFTXORD", with(with(order, "domn", 2), "_oxtp", 10), "FutOptOrderNotify"},
      {"a.b.XBFTXORD", with(with(order, "domn", 2), "_oxtp", 90), "FutOptOrderNotify"},
      {"a.b.XBFTXORD", with(with(order, "domn", 2), "_oxtp", "30"), "FutOptOrderNotify"},  // not an integer: 0
      {"a.b.XBFTXORD", with(with(order, "domn", 2), "_oxtp", 3.0), "FutOptOrderNotify"},
      {"a.XBFTXORD", with(order, "domn", nullptr), "StockOrderNotify"},
      {"a.XBFTXORD", with(order, "domn", 1.0), "StockOrderNotify"},
      {"a.XBFTXORD", with(order, "domn", "2"), "StockOrderNotify"},
      {"a.XBFTXORD", with(order, "domn", 18446744073709551615ULL), "StockOrderNotify"},  // beyond int64: absent
      {"a.XBFTXORD", with(order, "domn", -1), "FutOptOrderNotify"},
      {"a.XBFTXORD", json::array({1, 2}), "StockOrderNotify"},
      {"x.XBFTXFIL", fill_body(), "StockFilledNotify"},
      {"x.XBFTXFIL", with(fill_body(), "domn", 1), "StockFilledNotify"},
      {"x.XBFTXFIL", with(fill_body(), "domn", 2), "FutOptFilledNotify"},
      {"XBFTXORD", order, "ResponseFormatError: 無效的主題格式: XBFTXORD"},
      {"a.xbftxord", order, "OtherNotify"},
      {"a.", order, "OtherNotify"},
      {"a.XBSAUTHN", json{{"_oxtp", 78}}, "ApiKeyNotify"},
      {"a.NGCCALND", json{{"domn", 1}, {"sbdm", 0}, {"lino", 0}, {"mark", "TWSE"}, {"sess", 0}, {"c15", nullptr}},
       "CalendarNotify"},
      {"a.NGCCALND", json{{"domn", 1}, {"lino", 0}, {"mark", "TWSE"}},
       "ResponseParseError: Failed to deserialize calendar data: missing field `sbdm`"},
  };
  // Every case goes through `notify`, so each one checks the header and body path together, not
  // the body alone.
  for (const auto& c : cases) {
    EXPECT_EQ(describe(classify_incoming(notify(c.t, c.body))), c.expected) << c.t << " " << c.body;
  }
}

// The handler thread, fed through its channels.
class HandlerRun {
 public:
  // `registry`, `connected` and `stop` are built by their member initializers before this body
  // runs, so the context receives live pointers. `connected` is set before the thread starts, so a
  // later false can only come from the handler.
  HandlerRun() {
    auto [tx, rx] = make_channel<HandlerMessage>();
    auto [etx, erx] = make_channel<SdkEvent>();
    auto [ctx_tx, crx] = make_channel<CallbackMessage>();
    messages_ = std::move(tx);
    events = std::move(erx);
    callbacks = std::move(crx);
    connected->store(true);
    thread_ = std::thread(handle_incoming_messages,
                          HandlerContext{stop, std::move(rx), std::move(etx), std::move(ctx_tx), 3, registry,
                                         nullptr, connected});
  }
  // A failed ASSERT returns from the test body, and this destructor then still joins the thread.
  // After an explicit `end()`, `joinable()` keeps the second join from happening.
  ~HandlerRun() { end(); }

  // Wraps plain text as a text message; the overload below carries control messages such as
  // `pong_missed`.
  void push(std::string text) { messages_.send(HandlerMessage::make_text(std::move(text))); }
  void push(HandlerMessage m) { messages_.send(std::move(m)); }
  // Ends the handler with the connection's own end and waits for it.
  void end() {
    // The shutdown is queued behind everything pushed earlier, unlike the `stop` flag, which the
    // stop test shows ending the handler without reading the queue.
    messages_.send(HandlerMessage::shutdown());
    if (thread_.joinable()) thread_.join();
  }
  // Waits until the handler has dealt with everything pushed so far.
  void sync() {
    // The handler takes the queue in order, so once this reply reaches its call, every text pushed
    // before it has been handled. A failed ASSERT here returns only from `sync`.
    auto p = registry->register_call("sync");
    push(R"({"_requestID":"sync","Z":0,"_code":0}{})");
    auto r = wait_for_reply(p, testing::kDueWithin);
    ASSERT_TRUE(r) << r.error().readable();
  }
  // Non-blocking: this takes only what is already queued, so call it after `sync()` or `end()`.
  std::vector<std::string> drain_events() {
    std::vector<std::string> out;
    for (auto r = events.try_recv(); r.ok(); r = events.try_recv()) out.push_back(r.value->readable());
    return out;
  }
  // Moves each message out until the channel is empty.
  std::vector<CallbackMessage> drain_callbacks() {
    std::vector<CallbackMessage> out;
    for (auto r = callbacks.try_recv(); r.ok(); r = callbacks.try_recv()) out.push_back(std::move(*r.value));
    return out;
  }

  // The handler receives its own shared copy, so tests can register calls on the same registry
  // while the thread runs.
  std::shared_ptr<WaitingCallRegistry> registry = WaitingCallRegistry::create();
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
  // Shared with the handler; setting it true ends the handler at once.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  Receiver<SdkEvent> events;
  Receiver<CallbackMessage> callbacks;

 private:
  Sender<HandlerMessage> messages_;
  std::thread thread_;
};

// Four replies settle four calls differently. Call 7 gets its body despite `_code` 5. Call 8 gets
// a protocol error for the HTML body, call 9 a format error for the missing body, and call 10 a
// parse error for the cut-off body. The registry ends empty.
TEST(IncomingHandler, RepliesReachTheirCalls) {
  HandlerRun h;
  auto seven = h.registry->register_call("7");
  auto eight = h.registry->register_call("8");
  auto nine = h.registry->register_call("9");
  auto ten = h.registry->register_call("10");
  h.push(std::string(kReply7) + R"({"a":1})");
  h.push(R"({"_requestID":"8","Z":0,"_code":0,"Content-Type":"text/html"}<html>)");
  h.push(R"({"_requestID":"9","Z":0,"_code":0})");
  h.push(R"({"_requestID":"10","Z":0,"_code":0}{"a":)");

  auto r7 = wait_for_reply(seven, testing::kDueWithin);
  ASSERT_TRUE(r7);
  EXPECT_EQ(*r7, json({{"a", 1}}));
  auto r8 = wait_for_reply(eight, testing::kDueWithin);
  ASSERT_FALSE(r8);
  EXPECT_TRUE(r8.error().is_sdk(SdkError::Kind::ResponseProtocalError));
  auto r9 = wait_for_reply(nine, testing::kDueWithin);
  ASSERT_FALSE(r9);
  EXPECT_EQ(r9.error().readable(), R"(ResponseFormatError { err: "empty body" })");
  auto r10 = wait_for_reply(ten, testing::kDueWithin);
  ASSERT_FALSE(r10);
  EXPECT_TRUE(r10.error().is_sdk(SdkError::Kind::ResponseParseError));
  EXPECT_EQ(r10.error().get<SdkError>()->err.rfind("中台回傳 body 錯誤(", 0), 0u);
  EXPECT_EQ(h.registry->size(), 0u);
}

// The market-data authorisation text reaches its caller, never the log.
TEST(IncomingHandler, AuthorisationTextsStayOutOfTheLog) {
  // Capture starts before the handler exists so that its log lines are recorded.
  testing::capture_logs();
  HandlerRun h;
  auto good = h.registry->register_call("20");
  auto bad = h.registry->register_call("21");
  h.push(R"({"_requestID":"20","Z":0,"_code":0}{"XPSAUTHN":{"auth" : "TOKEN-1\"x"}})");
  h.push(R"({"_requestID":"21","Z":0,"_code":0}{"XPSAUTHN":{"auth":"TOKEN-2", oops}})");
  // The key spelt with escapes is the same key.
  auto escaped = h.registry->register_call("22");
  // The second object mixes spellings: only keys that unescape to exactly `auth` are masked, and
  // the differently cased key keeps its value "x".
  h.push(R"({"_requestID":"22","Z":0,"_code":0}{"a":{"au\u0074h":"TOKEN-3"},"b":{"\u0061\u0055TH":"x","\u0061uth" :"TOKEN-4"}})");
  auto r = wait_for_reply(good, testing::kDueWithin);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["XPSAUTHN"]["auth"], "TOKEN-1\"x");
  ASSERT_FALSE(wait_for_reply(bad, testing::kDueWithin));
  auto e = wait_for_reply(escaped, testing::kDueWithin);
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["a"]["auth"], "TOKEN-3");
  bool seen = false, seen_escaped = false;
  // No line may contain any token, including the one from the unreadable reply 21. The masked
  // forms keep the original spacing around the colon.
  for (const auto& line : testing::program_log()) {
    EXPECT_EQ(line.find("TOKEN-"), std::string::npos) << line;
    seen = seen || line.find(R"({"XPSAUTHN":{"auth" : "***"}})") != std::string::npos;
    seen_escaped = seen_escaped ||
                   line.find(R"({"a":{"au\u0074h":"***"},"b":{"\u0061\u0055TH":"x","\u0061uth" :"***"}})") !=
                       std::string::npos;
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(seen_escaped);
}

// A reply whose caller stopped waiting is dropped; the handler goes on.
TEST(IncomingHandler, LateReplyIsDroppedAndTheHandlerGoesOn) {
  // The pending handle dies at the end of the block, so id 1 has no waiter, and id 404 was never
  // registered. `sync` proves the handler survived both.
  HandlerRun h;
  { auto gone = h.registry->register_call("1"); }
  h.push(R"({"_requestID":"1","Z":0,"_code":0}{"late":true})");
  h.push(R"({"_requestID":"404","Z":0,"_code":0}{"unknown":true})");
  h.sync();
  EXPECT_TRUE(h.connected->load());
  EXPECT_TRUE(h.drain_events().empty());
}

// The numbered comments give each text's expected callback slot. The remaining texts yield no
// callback: the calendar one yields nothing in either list, and the others show up only as events
// or error log lines.
TEST(IncomingHandler, NotificationsBecomeCallbacksAndEvents) {
  testing::capture_logs();
  HandlerRun h;
  const json order = stock_order_body();
  h.push(notify("a.XBFTXORD", order));                                          // 0
  h.push(notify("a.XBFTXORD", with(order, "_oxtp", 30)));                       // 1
  h.push(notify("a.XBFTXFIL", fill_body()));                                    // 2
  h.push(notify("a.XBFTXORD", with(with(order, "domn", 2), "lino", 1)));        // 3
  h.push(notify("a.XBFTXORD", with(with(order, "domn", 2), "_oxtp", 20)));      // 4
  h.push(notify("a.XBFTXFIL", with(fill_body(), "domn", 2)));                   // 5
  h.push(notify("a.XBFTXORD", with(order, "date", nullptr)));                   // unreadable: dropped
  h.push(notify("a.NGCCALND", json{{"domn", 1}, {"sbdm", 0}, {"lino", 0}, {"mark", "M"}, {"sess", 0}}));
  h.push(notify("a.XBSAUTHN", json{{"_oxtp", 78}, {"aupt", "key-1"}}));
  h.push(notify("a.XBSAUTHN", json{{"_oxtp", 58}}));
  h.push(notify("a.XBSAUTHN", json{{"_oxtp", 57}, {"aupt", "key-1"}}));
  h.push(notify("a.XBSAUTHN", json{{"_oxtp", 78}, {"aupt", 5}}));
  h.push(HandlerMessage::pong_missed());
  h.push(notify("a.OTHER", json{{"x", 1}}));
  h.push("not json");
  h.sync();

  const auto messages = h.drain_callbacks();
  std::vector<int> slots;
  for (const auto& m : messages) slots.push_back(m.slot());
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(messages.size(), 6u);
  // The stock order's `txen` text comes back wrapped in square brackets.
  EXPECT_EQ(messages[0].get<0>().message, "[委託成功]");
  EXPECT_EQ(messages[3].get<3>().record.market_type, FutOptMarketType::Future);
  EXPECT_EQ(messages[5].get<5>().record.symbol, "2330");
  // Four XBSAUTHN texts yield three events: the one with `_oxtp` 57 yields none, and a non-string
  // `aupt` gives None. `pong_missed` passes through as PongMissed.
  EXPECT_EQ(h.drain_events(), (std::vector<std::string>{R"(ApiKeyChanged(Some("key-1"), Revoked))",
                                                        "ApiKeyChanged(None, Modified)", "ApiKeyChanged(None, Revoked)",
                                                        "PongMissed"}));
  const auto errors = testing::log_messages("ERROR", std::string(log::kConnectorTarget));
  const auto has = [&](const std::string& needle) {
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& m) { return m.find(needle) != m.npos; });
  };
  EXPECT_TRUE(has("Dropped a XBFTXORD notification whose body could not be read: missing field `date`"));
  EXPECT_TRUE(has("notify else {\"x\":1}, need to handle"));
  EXPECT_TRUE(has("Could not extract call_id from message string: not json"));
}

// The end of the connection: the flag is cleared, every waiting call is told,
// Disconnected is sent once.
TEST(IncomingHandler, EndingTellsWaitingCallsOnce) {
  // Call 2 is answered before the end, so only call 1 is still waiting when the handler stops.
  HandlerRun h;
  auto waiting = h.registry->register_call("1");
  auto answered = h.registry->register_call("2");
  h.push(R"({"_requestID":"2","Z":0,"_code":0}{})");
  ASSERT_TRUE(wait_for_reply(answered, testing::kDueWithin));
  h.end();
  EXPECT_FALSE(h.connected->load());
  auto r = wait_for_reply(waiting, testing::kDueWithin);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ConnectionClosed>());
  // Drained before the destructor's second `end()`, so this shows the single Disconnected from the
  // first end.
  EXPECT_EQ(h.drain_events(), std::vector<std::string>{"Disconnected"});
}

// A stop request ends the handler at once, even while it waits, and leaves
// the messages still queued unread.
TEST(IncomingHandler, StopEndsAtOnceWithoutReadingTheQueue) {
  // `sync` first leaves the handler idle and blocked on the queue, so the pushed reply only wakes
  // it after `stop` is set.
  HandlerRun h;
  h.sync();
  auto waiting = h.registry->register_call("5");
  h.stop->store(true);
  h.push(R"({"_requestID":"5","Z":0,"_code":0}{})");  // wakes the handler, is never handled
  auto r = wait_for_reply(waiting, testing::kDueWithin);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ConnectionClosed>());
  h.end();
  EXPECT_EQ(h.drain_events(), std::vector<std::string>{"Disconnected"});
}

// The reply fast path of the connection's thread takes readable replies only;
// everything else is left for the handler thread, which still sees it whole.
TEST(IncomingFastPath, TakesReadableRepliesOnly) {
  // `take_reply_at_once` returns true only when it delivered the reply to the waiting call itself.
  // Every false case must also leave that call's channel empty.
  struct Case {
    std::string text;
    bool taken;
  };
  const std::vector<Case> cases = {
      {std::string(kReply7) + R"({"a":1})", true},
      {R"({ "_requestID" : "7" , "Z":0,"_code":0}{"a":1})", true},
      {kReply7, false},                                               // no body: the handler fails the call
      {std::string(kReply7) + "{x", false},                           // unreadable body
      {R"({"_requestID":"7","Z":0,"_code":0,"Content-Type":"text/html"}<html>)", false},
      {notify("ICPXBF.XBFTXORD", stock_order_body()), false},
      {R"({"_c":"c","_t":"a.OTHER","U":"u"}{"_requestID":"7"})", false},  // the key in the body only
      {"not json", false},
  };
  for (const auto& c : cases) {
    // A fresh registry for each case keeps a delivery from one case out of the next.
    auto registry = WaitingCallRegistry::create();
    auto pending = registry->register_call("7");
    EXPECT_EQ(take_reply_at_once(c.text, *registry), c.taken) << c.text;
    auto r = pending.try_recv();
    EXPECT_EQ(r.ok(), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(r.value->value(), json({{"a", 1}})) << c.text;
    }
  }
}

// Texts that queue up while the handler is busy are handled as a burst: every
// notification becomes its callback message, in order, after its log line.
TEST(IncomingHandler, BurstsKeepEveryNotificationInOrder) {
  testing::capture_logs();
  HandlerRun h;
  constexpr int kCount = 2000;
  for (int i = 0; i < kCount; ++i) {
    // The `txse` field holds the index zero-padded to eight digits, e.g. 42 becomes "00000042",
    // and comes back as `record.seq_no`, so order can be checked one by one.
    h.push(notify("a.XBFTXORD", with(stock_order_body(), "txse", fmt::format("{:08}", i))));
  }
  h.sync();
  const auto messages = h.drain_callbacks();
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(messages[i].slot(), 0);
    ASSERT_EQ(messages[i].get<0>().record.seq_no, fmt::format("{:08}", i));
  }
  // The texts' log lines were written before the reply of sync() was delivered.
  const auto lines = testing::log_messages("DEBUG", log::kConnectorTarget);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(kCount));
  // The second-to-last DEBUG line must name "00001999", the last notification, so none of the
  // burst was logged after the line for the sync reply.
  EXPECT_NE(lines[lines.size() - 2].find(fmt::format("\"txse\":\"{:08}\"", kCount - 1)), std::string::npos)
      << lines[lines.size() - 2];
}

}  // namespace incoming_test
}  // namespace tolva
