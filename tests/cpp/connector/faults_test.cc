// A broker that misbehaves while a call waits, against the connector on a
// loopback server: each case ends the call with its result or the right
// error (never a hang), the process stays up, and the next call behaves:
// it succeeds on a connection that stayed open, or fails at once with
// ConnectionClosed on one that is gone. The ways a broker can close the
// connection mid-call, a header without a body and a late reply have tests
// of their own in connector_test.cc.
// Members a case leaves out keep their defaults (g++ 12 warns about
// designated initializers that leave members out).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

#include "connector/ws_connector.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "requests/requests.h"
#include "support/log_capture.h"
#include "support/loopback_ws_server.h"
#include "support/waits.h"

namespace tolva {
namespace faults_test {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::LoopbackWsServer;
using testing::WsFrame;
using Clock = std::chrono::steady_clock;

// The query operation, used in the same form as in connector_test.cc.
inline constexpr WaitOperation<Command<MarginLoanQuota>> kQuery{"RepXBIFSINS", "ICPXBI", false};
Command<MarginLoanQuota> query(const std::string& symbol) { return {{}, {}, {"0", symbol, "2"}}; }

// reply_text places the body directly after the header, with no separator, as a reply is framed.
std::string reply_header(const std::string& id) { return R"({"_requestID":")" + id + R"(","Z":0,"_code":0})"; }
std::string reply_text(const std::string& id, const std::string& body) { return reply_header(id) + body; }

// The call id in a request frame's header.
std::string request_id_of(const std::string& frame) {
  // An empty string is returned when the header has no id. A missing closing quote makes substr
  // take the rest of the frame.
  const std::string key = R"("_requestID":")";
  const auto at = frame.find(key);
  if (at == std::string::npos) return {};
  const auto begin = at + key.size();
  return frame.substr(begin, frame.find('"', begin) - begin);
}

// For example, nested(3) gives "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The outcome of a call in one line: Ok(<body>) or the error's readable form.
std::string outcome(const Result<json>& r) {
  if (!r) return r.error().readable();
  const std::string body = r->dump();
  // Bodies over 200 characters are cut and followed by their size. The 8 MiB case dumps as
  // {"big":" (8 characters) plus 8 << 20 x's plus "} (2), so it shows 192 x's and (8388618 bytes).
  return "Ok(" + (body.size() > 200 ? body.substr(0, 200) + "...(" + std::to_string(body.size()) + " bytes)" : body) +
         ")";
}

struct FaultCase {
  const char* name;
  // What the broker does once it has read the call's request (`id` is its call id).
  std::function<void(LoopbackWsServer&, const std::string& id)> misbehave;
  // The call's outcome; a trailing "*" compares only what comes before it.
  std::string expected;
  // When false, run_case expects the events up to Disconnected and a next call that is refused at
  // once.
  bool connection_stays = true;
  // The events after Connected, up to the next call (Disconnected included when the connection ends).
  std::vector<std::string> events;
  // A warning of the waiting-call registry that the case leaves, if any.
  std::string registry_warning;
  // When false, the connector pings soon and declares the connection lost after repeated misses.
  bool answer_pings = true;
  // 60 s keeps every case but the silent one far from its reply time-out.
  std::chrono::nanoseconds reply_timeout = 60s;
};

using Server = LoopbackWsServer;
using Id = const std::string&;

const std::vector<FaultCase>& fault_cases() {
  // The static vector is built on first use and reused afterwards.
  static const std::vector<FaultCase> cases = {
      {.name = "silent: the reply time-out ends the call",
       .misbehave = [](Server&, Id) {},
       .expected = "Timeout",
       .reply_timeout = 300ms},
      {.name = "pings unanswered: the call ends when the connection is declared lost, not at its time-out",
       .misbehave = [](Server&, Id) {},
       .expected = "ConnectionClosed",
       .connection_stays = false,
       .events = {"PongMissed", "PongMissed", "Disconnected"},
       .answer_pings = false},
      {.name = "reply header cut short: the call gets the parse error",
       .misbehave = [](Server& s, Id id) { s.send_text(R"({"_requestID":")" + id + R"(","Z":0,"_code":)"); },
       .expected = R"(ResponseParseError { err: "中台回傳 header 錯誤(EOF while parsing a value at line 1 column *)"},
      {.name = "reply header with an unreadable member: the call gets the parse error",
       .misbehave = [](Server& s, Id id) { s.send_text(R"({"_requestID":")" + id + R"(","Z":"zero","_code":0}{})"); },
       .expected = R"(ResponseParseError { err: "Failed to deserialize header: data did not match any variant of )"
                   R"(untagged enum Headers", call_id: None })"},
      {.name = "texts that are no reply are dropped; the reply after them counts",
       .misbehave =
           [](Server& s, Id id) {
             for (const char* junk : {"hello", "\x01\x02", "42", R"("text")", "null", "true", "[]", "[1,2]", "{}",
                                      R"({"_requestID":"\u0030"}{"escaped":1})", "{\"_requestID\":", "}{"})
               s.send_text(junk);
             // The real reply comes last, after the junk.
             s.send_text(reply_text(id, R"({"after":"junk"})"));
           },
       .expected = R"(Ok({"after":"junk"}))"},
      {.name = "a body without its header is dropped; the reply after it counts",
       .misbehave =
           [](Server& s, Id id) {
             // A lone TAStatus object where a header should be.
             s.send_text(R"({"TAStatus":{"date":"20240105","time":"090000","code":0,"count":1}})");
             s.send_text(reply_text(id, R"({"whole":true})"));
           },
       .expected = R"(Ok({"whole":true}))"},
      {.name = "reply body cut short: the call gets the parse error",
       .misbehave = [](Server& s, Id id) { s.send_text(reply_text(id, R"({"TAStatus":)")); },
       .expected = R"(ResponseParseError { err: "中台回傳 body 錯誤(EOF while parsing a value at line 1 column *)"},
      {.name = "nesting within the reader's limit is delivered",
       .misbehave = [](Server& s, Id id) { s.send_text(reply_text(id, R"({"deep":)" + nested(60) + "}")); },
       .expected = "Ok({\"deep\":" + nested(60) + "})"},
      {.name = "nesting far beyond the reader's limit fails the call, without exhausting the stack",
       .misbehave = [](Server& s, Id id) { s.send_text(reply_text(id, R"({"deep":)" + nested(200'000) + "}")); },
       .expected = R"(ResponseParseError { err: "中台回傳 body 錯誤(recursion limit exceeded at line 1 column *)"},
      {.name = "a huge reply is delivered whole",
       .misbehave =
           [](Server& s, Id id) { s.send_text(reply_text(id, R"({"big":")" + std::string(8 << 20, 'x') + R"("})")); },
       .expected = "Ok({\"big\":\"" + std::string(192, 'x') + "...(" + std::to_string((8 << 20) + 10) + " bytes))"},
      {.name = "a reply for an unknown call id is dropped; the connection stays",
       .misbehave =
           [](Server& s, Id id) {
             // Id 4242 has no waiting call. The expected warning shows the registry logs it as a
             // duplicate requestID.
             s.send_text(reply_text("4242", R"({"stray":true})"));
             s.send_text(reply_text(id, R"({"mine":true})"));
           },
       .expected = R"(Ok({"mine":true}))",
       .registry_warning = "duplicate requestID, 4242 "},
      {.name = "a reply sent twice: the call takes the first, the second is dropped",
       .misbehave =
           [](Server& s, Id id) {
             s.send_text(reply_text(id, R"({"copy":1})"));
             // The second copy finds no waiting call, since the first ended the call.
             s.send_text(reply_text(id, R"({"copy":2})"));
           },
       .expected = R"(Ok({"copy":1}))",
       .registry_warning = "duplicate requestID, "},
      {.name = "a text frame that is not UTF-8 ends the connection",
       .misbehave = [](Server& s, Id id) { s.send_text(reply_text(id, "{\"bad\":\"\xC3\x28\"}")); },
       .expected = "ConnectionClosed",
       .connection_stays = false,
       .events = {"Disconnected"}},
  };
  return cases;
}

bool matches(const std::string& actual, const std::string& expected) {
  // A trailing "*" makes this a prefix test, so "column *" matches whatever column number the
  // parser reports.
  if (!expected.empty() && expected.back() == '*') return actual.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
  return actual == expected;
}

std::vector<std::string> drain(Receiver<SdkEvent>& events) {
  std::vector<std::string> out;
  // Only the events already queued are taken; there is no wait.
  for (auto e = events.try_recv(); e.ok(); e = events.try_recv()) out.push_back(e.value->readable());
  return out;
}

void run_case(const FaultCase& c) {
  testing::LogCapture log;
  LoopbackWsServer::Options options;
  options.answer_pings = c.answer_pings;
  LoopbackWsServer server(options);
  auto [ctx, crx] = make_channel<CallbackMessage>();
  auto [etx, erx] = make_channel<SdkEvent>();
  ConnectorSettings settings;
  settings.url = server.url("/TASP/XCPXWS");
  settings.handler_start_delay = 0ms;
  settings.reply_timeout = c.reply_timeout;
  // When pings are answered, the one-hour delay keeps them out of the way. Otherwise the first
  // ping goes out after 50 ms, and two missed pongs at a 300 ms interval give PongMissed twice,
  // then Disconnected.
  if (c.answer_pings) {
    settings.connection.first_ping_delay = 1h;
  } else {
    settings.connection.first_ping_delay = 50ms;
    settings.connection.pong_interval = 300ms;
    settings.connection.max_pong_misses = 2;
  }
  WsConnector connector(settings, std::move(ctx), std::move(etx));
  ASSERT_TRUE(connector.connect());
  ASSERT_EQ(drain(erx), std::vector<std::string>{"Connected"});

  auto waiting = std::async(std::launch::async, [&] { return call(connector, kQuery, query("2330")); });
  auto request = server.next_frame_of(WsFrame::Text);
  ASSERT_TRUE(request);
  // The id is read from the frame, so the broker answers the call's real id.
  const std::string id = request_id_of(request->payload);
  c.misbehave(server, id);
  // The wait is bounded. disconnect ends the call, since the future of std::async blocks in its
  // destructor until the task returns.
  if (waiting.wait_for(testing::kDueWithin) != std::future_status::ready) {
    connector.disconnect();  // ends the call, so that the failure is reported at once
    FAIL() << "the call hangs";
  }
  const std::string result = outcome(waiting.get());
  EXPECT_TRUE(matches(result, c.expected)) << result;

  if (c.connection_stays) {
    auto next = std::async(std::launch::async, [&] { return call(connector, kQuery, query("2331")); });
    auto second = server.next_frame_of(WsFrame::Text);
    ASSERT_TRUE(second);
    // The second call's reply echoes that call's own id.
    server.send_text(reply_text(request_id_of(second->payload), R"({"next":true})"));
    if (next.wait_for(testing::kDueWithin) != std::future_status::ready) {
      connector.disconnect();
      FAIL() << "the next call hangs";
    }
    EXPECT_EQ(outcome(next.get()), R"(Ok({"next":true}))");
    EXPECT_TRUE(connector.connected());
    EXPECT_EQ(drain(erx), c.events);
  } else {
    // Collects events until Disconnected arrives or none comes within the limit.
    auto end = erx.recv_for(testing::kDueWithin);
    std::vector<std::string> events;
    while (end.ok()) {
      events.push_back(end.value->readable());
      if (events.back() == "Disconnected") break;
      end = erx.recv_for(testing::kDueWithin);
    }
    EXPECT_EQ(events, c.events);
    const auto started = Clock::now();
    // The connection is gone, so the call must fail at once rather than after a reply time-out.
    auto refused = call(connector, kQuery, query("2331"));
    EXPECT_EQ(outcome(refused), "ConnectionClosed");
    EXPECT_LT(Clock::now() - started, 2s) << "refused at once";
    EXPECT_FALSE(connector.connected());
  }
  // Every case, whatever its ending, leaves no call registered.
  EXPECT_EQ(connector.registry()->size(), 0u);
  if (!c.registry_warning.empty()) {
    // Taking only the registry target's messages keeps other log lines out of the match.
    const auto warnings = log.take_messages(log::kRegistryTarget);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [&](const std::string& m) { return m.rfind(c.registry_warning, 0) == 0; }))
        << c.registry_warning;
  }
}

TEST(BrokerFaults, EveryCallEndsAndTheNextCallBehaves) {
  // Logs are captured once for all cases. Each case still opens its own LogCapture for registry
  // warnings.
  testing::capture_logs();
  for (const auto& c : fault_cases()) {
    SCOPED_TRACE(c.name);
    run_case(c);
  }
}

}  // namespace faults_test
}  // namespace tolva
