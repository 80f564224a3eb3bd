// The connector against a WebSocket server on loopback: frames on the wire,
// replies, notifications, the end of the connection, connect and disconnect.
#include "connector/ws_connector.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "connector/operations.h"
#include "requests/requests.h"
#include "support/log_capture.h"
#include "support/loopback_ws_server.h"
#include "support/waits.h"

namespace tolva {
namespace connector_test {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::LoopbackWsServer;
using testing::WsFrame;
using Clock = std::chrono::steady_clock;

// The body starts with a TAStatus of code 0 but is left open. Callers append further members or a
// bare "}" to close it.
constexpr const char* kOkStatus = R"({"TAStatus":{"date":"20240105","time":"090000","code":0,"count":1})";

// A reply is one text message: the header object, with the call's _requestID, followed directly by
// the body object.
std::string reply_text(const std::string& id, const std::string& body) {
  return R"({"_requestID":")" + id + R"(","Z":0,"_code":0})" + body;
}

// A query operation of the tests' own: any declared record goes through the one sequence.
inline constexpr WaitOperation<Command<MarginLoanQuota>> kStockInfo{"RepXBIFSINS", "ICPXBI", false};
// This is the same operation as kStockInfo in its pending form. call returns a handle without
// waiting, and the reply is collected later with wait_for_reply.
inline constexpr PendingOperation<Command<MarginLoanQuota>> kStockInfoPending{"RepXBIFSINS", "ICPXBI", false};
inline constexpr WaitOperation<AuthenticatePhase1> kLogin{"AthMFAAUTHN", std::nullopt, false};

// The three body values reach the frame as lino, symb and _mref, as the frame checked in
// StatusFailureAndHeaderOnlyReplyFailTheCall shows.
Command<MarginLoanQuota> stock_info(const std::string& symbol) { return {{}, {}, {"0", symbol, "2"}}; }

ConnectorSettings settings_for(const std::string& url) {
  ConnectorSettings s;
  s.url = url;
  // A one-hour first ping delay keeps pings out of the exchanges these tests script. A zero start
  // delay lets the handler run as soon as connect returns.
  s.connection.first_ping_delay = std::chrono::hours(1);
  s.handler_start_delay = 0ms;
  return s;
}

class Connected : public ::testing::Test {
 protected:
  // The options let subclasses such as StalledBroker change the loopback server's behaviour before
  // it starts.
  explicit Connected(LoopbackWsServer::Options options = {}) : server_(std::move(options)) {}

  void make_connector(ConnectorSettings settings) {
    // Each connector gets fresh channels. The connector keeps the senders, and the fixture keeps
    // the receivers for notifications and session events.
    auto [ctx, crx] = make_channel<CallbackMessage>();
    auto [etx, erx] = make_channel<SdkEvent>();
    callbacks_ = std::move(crx);
    events_ = std::move(erx);
    connector_ = std::make_unique<WsConnector>(std::move(settings), std::move(ctx), std::move(etx));
  }

  void connect(ConnectorSettings settings) {
    make_connector(std::move(settings));
    auto r = connector_->connect();
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_TRUE(server_.next_handshake());
    EXPECT_EQ(next_event(), "Connected");
  }
  // Logs are captured before connecting, so a test can inspect every frame-log line of its
  // connection.
  void SetUp() override {
    testing::capture_logs();
    connect(settings_for(server_.url("/TASP/XCPXWS")));
  }

  std::string next_event(std::chrono::milliseconds timeout = testing::kDueWithin) {
    auto r = events_.recv_for(timeout);
    return r.ok() ? r.value->readable() : "<none>";
  }
  std::string next_frame(std::chrono::milliseconds timeout = testing::kDueWithin) {
    auto f = server_.next_frame_of(WsFrame::Text, timeout);
    return f ? f->payload : "<none>";
  }

  LoopbackWsServer server_;
  Receiver<CallbackMessage> callbacks_;
  Receiver<SdkEvent> events_;
  std::unique_ptr<WsConnector> connector_;
};

using ConnectorCalls = Connected;

// The phase-2 login call: the exact frame, and the reply back to the caller.
TEST_F(ConnectorCalls, AuthenticatePhase2FrameAndReply) {
  // The call blocks until its reply arrives, so it runs on another thread while the test plays the
  // broker.
  auto running = std::async(std::launch::async, [&] {
    return call_authenticate_phase2(
        *connector_, build_authenticate_phase2("A123456789", "簽章原文", "S3CR3T-SIGNATURE", "255"));
  });
  // The header carries _oprn and _requestID but no _intf here, and the body's keys come out in
  // sorted order. The first call on a new connection gets id "0".
  EXPECT_EQ(next_frame(),
            R"({"_oprn":"AthMFAAUTHN","_requestID":"0"})"
            R"({"_json":1,"auca":100,"auin":"簽章原文","auno":0,"ause":"255","auth":"S3CR3T-SIGNATURE",)"
            R"("clerk":"32800","domn":0,"mode":0,"ptid":"A123456789"})");
  server_.send_text(reply_text("0", std::string(kOkStatus) + R"(,"name":"王小明"})"));
  auto r = running.get();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ((*r)["name"], "王小明");
}

TEST_F(ConnectorCalls, StatusFailureAndHeaderOnlyReplyFailTheCall) {
  // This operation has an interface name, so its header also carries _intf.
  auto running = std::async(std::launch::async, [&] { return call(*connector_, kStockInfo, stock_info("2330")); });
  EXPECT_EQ(next_frame(), R"({"_intf":"ICPXBI","_oprn":"RepXBIFSINS","_requestID":"0"})"
                          R"({"_json":1,"_mref":"2","lino":"0","symb":"2330"})");
  server_.send_text(reply_text(
      "0", R"({"TAStatus":{"date":"20240105","time":"090000","code":9,"count":0,"cause":"查無資料","erro":"E1"}})"));
  auto r = running.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().readable(), R"(ResponseError { err: "查無資料" })");

  running = std::async(std::launch::async, [&] { return call(*connector_, kStockInfo, stock_info("2330")); });
  ASSERT_NE(next_frame(), "<none>");
  // The second call has id "1". A header with no body at all fails with ResponseFormatError, not a
  // parse error.
  server_.send_text(R"({"_requestID":"1","Z":0,"_code":0})");
  r = running.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_sdk(SdkError::Kind::ResponseFormatError));
}

// Passwords and signatures never reach the log; the broker gets them.
TEST_F(ConnectorCalls, SecretsAreMaskedInTheFrameLog) {
  // The password lands in the frame's auin field, as the next check confirms.
  AuthenticatePhase1 login{0, 0, 0, "A123456789", 0, "hunter2-pass", "tolva-1.0", "32800", 1};
  auto call1 = std::async(std::launch::async, [&] { return call(*connector_, kLogin, login); });
  EXPECT_NE(next_frame().find(R"("auin":"hunter2-pass")"), std::string::npos);
  server_.send_text(reply_text("0", "{}"));
  ASSERT_TRUE(call1.get());
  auto call2 = std::async(std::launch::async, [&] {
    return call_authenticate_phase2(*connector_, build_authenticate_phase2("A123456789", "t", "S3CR3T-SIG", "1"));
  });
  EXPECT_NE(next_frame().find("S3CR3T-SIG"), std::string::npos);
  server_.send_text(reply_text("1", "{}"));
  ASSERT_TRUE(call2.get());

  std::vector<std::string> frames;
  // Frame-log lines carry "[method call] = ". The last two are the two login frames in order, each
  // with its secret field replaced by "***", while the wire frames above kept the real values.
  for (const auto& line : testing::program_log()) {
    EXPECT_EQ(line.find("hunter2-pass"), std::string::npos) << line;
    EXPECT_EQ(line.find("S3CR3T-SIG"), std::string::npos) << line;
    if (line.find("[method call] = ") != std::string::npos) frames.push_back(line);
  }
  ASSERT_GE(frames.size(), 2u);
  EXPECT_NE(frames[frames.size() - 2].find(R"("auin":"***")"), std::string::npos);
  EXPECT_NE(frames.back().find(R"("auth":"***")"), std::string::npos);
}

TEST_F(ConnectorCalls, PendingCallAndWaitForReply) {
  // The pending form returns once the frame is sent, without waiting for the reply.
  auto pending = call(*connector_, kStockInfoPending, stock_info("1101"));
  ASSERT_TRUE(pending) << pending.error().display();
  EXPECT_NE(next_frame().find(R"("_requestID":"0")"), std::string::npos);
  server_.send_text(reply_text("0", R"({"v":[1,2]})"));
  // Blocks for at most the given time for the reply of this pending call.
  auto r = wait_for_reply(*pending, testing::kDueWithin);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["v"], json::array({1, 2}));
}

TEST_F(ConnectorCalls, NotificationReachesTheCallbackChannel) {
  const json body = {{"domn", 1}, {"date", "20240105"}, {"txse", "1"}, {"comp", 6460},
                     {"sett", "1"}, {"lino", 0},        {"sess", 0},   {"txen", "委託成功"}};
  // A notification has "_c" and a topic "_t" instead of a request id. This topic arrives on the
  // callback channel as an Order notice whose message is txen in brackets.
  server_.send_text(R"({"_c":"c","_t":"ICPXBF.XBFTXORD","U":"u"})" + body.dump());
  auto m = callbacks_.recv_for(testing::kDueWithin);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m.value->kind(), CallbackKind::Order);
  const auto& notice = m.value->get<0>();
  EXPECT_EQ(notice.message, "[委託成功]");
  EXPECT_EQ(notice.record.market_type, MarketType::Common);
}

// A call that gave up (here by its time-out) leaves nothing behind: its late
// reply is dropped and the connection serves the next call.
TEST_F(ConnectorCalls, LateReplyIsDroppedAndTheNextCallWorks) {
  // The capture starts here, so the registry's warnings can be taken afterwards.
  testing::LogCapture log;
  const auto started = Clock::now();
  {
    auto pending = call(*connector_, kStockInfoPending, stock_info("2330"));
    ASSERT_TRUE(pending);
    auto r = wait_for_reply(*pending, 100ms);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<Timeout>()) << r.error().readable();
    EXPECT_GE(Clock::now() - started, 100ms);
  }
  // Once the pending handle's scope has ended, no waiting call is left in the registry, although
  // the broker has not answered yet.
  EXPECT_EQ(connector_->registry()->size(), 0u);
  ASSERT_NE(next_frame(), "<none>");
  // This reply for id 0 finds no waiting call.
  server_.send_text(reply_text("0", std::string(kOkStatus) + "}"));

  auto next = std::async(std::launch::async, [&] { return call(*connector_, kStockInfo, stock_info("2331")); });
  // Ids keep counting: the abandoned call used "0", so this one is "1".
  EXPECT_NE(next_frame().find(R"("_requestID":"1")"), std::string::npos);
  server_.send_text(reply_text("1", R"({"second":true})"));
  auto second = next.get();
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ((*second)["second"], true);
  EXPECT_TRUE(connector_->connected());
  EXPECT_EQ(connector_->registry()->size(), 0u);
  // The late reply was read (it came before the second one) and dropped.
  const auto warnings = log.take_messages(log::kRegistryTarget);
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                          [](const std::string& m) { return m.rfind("duplicate requestID, 0 ", 0) == 0; }));
}

// The broker ends the connection while a call waits: the call and every
// later call get ConnectionClosed; a new connect continues the call ids.
TEST_F(ConnectorCalls, BrokerClosingMidCallEndsTheCall) {
  // Both ways use the same connector and server. The second pass runs on the connection that the
  // first pass's reconnect opened.
  for (const bool orderly : {false, true}) {
    SCOPED_TRACE(orderly ? "close frame" : "dropped TCP connection");
    auto waiting = std::async(std::launch::async, [&] { return call(*connector_, kStockInfo, stock_info("1")); });
    const std::string frame = next_frame();
    ASSERT_NE(frame, "<none>");
    if (orderly) {
      // 1000 is the normal-closure status of a WebSocket close frame.
      server_.send_close(1000);
    } else {
      server_.drop_connection();
    }
    auto r = waiting.get();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<ConnectionClosed>()) << r.error().readable();
    EXPECT_FALSE(connector_->connected());
    EXPECT_EQ(next_event(), "Disconnected");

    const auto started = Clock::now();
    auto refused = call(*connector_, kStockInfo, stock_info("2"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<ConnectionClosed>());
    // Without an open connection the call fails before anything is sent, so it cannot be waiting
    // for a reply time-out.
    EXPECT_LT(Clock::now() - started, 2s) << "refused at once, not after a reply time-out";

    // Reconnecting must work after either kind of ending, and it yields a fresh Connected event.
    ASSERT_TRUE(connector_->connect());
    ASSERT_TRUE(server_.next_handshake());
    EXPECT_EQ(next_event(), "Connected");
  }
  // Two calls were sent (ids 0 and 1); the refused ones took no id.
  auto pending = call(*connector_, kStockInfoPending, stock_info("3"));
  ASSERT_TRUE(pending);
  EXPECT_NE(next_frame().find(R"("_requestID":"2")"), std::string::npos);
}

// Releasing the connector ends its handler: waiting calls are told, the
// broker sees the connection end, Disconnected is sent once.
TEST_F(ConnectorCalls, ReleaseEndsEverything) {
  auto pending = call(*connector_, kStockInfoPending, stock_info("1"));
  ASSERT_TRUE(pending);
  ASSERT_NE(next_frame(), "<none>");
  // Destroying the connector while a call is still pending.
  connector_.reset();
  auto r = wait_for_reply(*pending, 1s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ConnectionClosed>());
  EXPECT_EQ(next_event(), "Disconnected");
  // A quiet 100 ms after the first Disconnected shows that no second one follows.
  EXPECT_EQ(next_event(100ms), "<none>");
  EXPECT_TRUE(server_.wait_disconnected());
}

// A reply that arrives while connect still waits to start the handler is
// delivered once the handler runs.
TEST_F(ConnectorCalls, ReplyDuringTheStartDelayIsDelivered) {
  // The test waits until the server has seen the fixture's connection end before the new connector
  // connects.
  connector_.reset();
  ASSERT_TRUE(server_.wait_disconnected());
  ConnectorSettings s = settings_for(server_.url("/"));
  s.handler_start_delay = 300ms;
  make_connector(s);
  const auto started = Clock::now();
  // connect blocks through the 300 ms start delay, so it runs on another thread. connected()
  // already turns true before that delay ends, and the loop polls for it.
  auto connecting = std::async(std::launch::async, [&] { return connector_->connect(); });
  while (!connector_->connected() && Clock::now() - started < testing::kDueWithin) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(next_event(), "Connected");
  auto pending = call(*connector_, kStockInfoPending, stock_info("1"));
  ASSERT_TRUE(pending);
  ASSERT_NE(next_frame(), "<none>");
  server_.send_text(reply_text("0", R"({"early":1})"));
  auto r = wait_for_reply(*pending, testing::kDueWithin);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["early"], 1);
  ASSERT_TRUE(connecting.get());
  // connect returned only after the delay, yet the reply sent during it reached the pending call.
  EXPECT_GE(Clock::now() - started, 300ms);
}

// A broker that stops reading: the call whose frame cannot be written ends
// with the write's failure as soon as the send time limit has passed (the
// caller does not wait for the frame to be written, nor for a reply that
// cannot come); later calls are refused.
class StalledBroker : public Connected {
 protected:
  // Without reads after the handshake the server stops draining the socket, so the connector's
  // writes can stall.
  static LoopbackWsServer::Options unread() {
    LoopbackWsServer::Options o;
    o.read_after_handshake = false;
    return o;
  }
  StalledBroker() : Connected(unread()) {}
  void SetUp() override {
    testing::capture_logs();
    ConnectorSettings s = settings_for(server_.url("/TASP/XCPXWS"));
    s.connection.send_timeout = 300ms;
    connect(std::move(s));
  }
};

TEST_F(StalledBroker, UnwrittenFrameEndsItsCall) {
  const auto started = Clock::now();
  // A symbol of 16 << 20 = 16,777,216 bytes gives a frame large enough that its write cannot
  // finish against a server that does not read.
  auto r = call(*connector_, kStockInfo, stock_info(std::string(16 << 20, '1')));
  ASSERT_FALSE(r);
  // The error names the 300 ms send_timeout set in SetUp.
  EXPECT_NE(r.error().display().find("could not be written within 300 ms"), std::string::npos) << r.error().display();
  EXPECT_LT(Clock::now() - started, testing::kDueWithin);
  EXPECT_EQ(connector_->registry()->size(), 0u);
  // A failed write also ends the connection.
  EXPECT_EQ(next_event(), "Disconnected");
  auto refused = call(*connector_, kStockInfo, stock_info("2"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<ConnectionClosed>());
}

TEST(Connector, FailedConnectChangesNothing) {
  std::string url;
  {
    // The server is destroyed at the end of the block, so url names a loopback address where
    // nothing listens any more.
    LoopbackWsServer gone;
    url = gone.url("/");
  }
  auto [ctx, crx] = make_channel<CallbackMessage>();
  auto [etx, erx] = make_channel<SdkEvent>();
  WsConnector connector(settings_for(url), std::move(ctx), std::move(etx));
  connector.disconnect();  // never connected: nothing happens
  auto r = connector.connect();
  ASSERT_FALSE(r);
  EXPECT_FALSE(connector.connected());
  // A failed connect sends no event at all.
  EXPECT_EQ(erx.try_recv().status, RecvStatus::Empty);
  auto refused = call(connector, kStockInfo, stock_info("1"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<ConnectionClosed>());
}

// A broker that never answers the close does not hold up a logout, nor the
// login that follows it for longer than the closing limit.
TEST(Connector, UnacknowledgedDisconnectEndsPromptly) {
  LoopbackWsServer::Options options;
  options.read_after_handshake = false;  // never reads the close frame
  LoopbackWsServer server(options);
  auto [ctx, crx] = make_channel<CallbackMessage>();
  auto [etx, erx] = make_channel<SdkEvent>();
  ConnectorSettings s = settings_for(server.url("/"));
  // With close_timeout at 1 s, a disconnect that returns within 800 ms shows it did not wait for
  // the close to be acknowledged.
  s.connection.close_timeout = 1s;
  WsConnector connector(s, std::move(ctx), std::move(etx));
  ASSERT_TRUE(connector.connect());
  auto started = Clock::now();
  connector.disconnect();
  EXPECT_LT(Clock::now() - started, 800ms) << "the logout does not wait for the closing limit";
  EXPECT_FALSE(connector.connected());
  std::vector<SdkEvent::Kind> kinds;
  for (auto e = erx.try_recv(); e.ok(); e = erx.try_recv()) kinds.push_back(e.value->kind);
  // Exactly one Connected and one Disconnected, in that order.
  EXPECT_EQ(kinds, (std::vector<SdkEvent::Kind>{SdkEvent::Kind::Connected, SdkEvent::Kind::Disconnected}));

  started = Clock::now();
  ASSERT_TRUE(connector.connect());
  EXPECT_TRUE(connector.connected());
  EXPECT_LT(Clock::now() - started, 4s) << "far below the default closing limit of 5 s plus the opening";
}

TEST(WaitForReply, EndsAtOnceWhenNoReplyCanCome) {
  // A registry without any connector. register_call returns the pending handle for id "1".
  auto registry = WaitingCallRegistry::create();
  auto pending = registry->register_call("1");
  auto started = Clock::now();
  // Nobody replies while the entry stays registered, so the wait runs its full 20 ms and ends in
  // Timeout.
  auto r = wait_for_reply(pending, 20ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<Timeout>());
  EXPECT_GE(Clock::now() - started, 20ms);

  std::thread later([&] {
    std::this_thread::sleep_for(20ms);
    registry->deregister_call("1");  // the sending end goes
  });
  started = Clock::now();
  // kDefaultReplyTimeout is the long default. Ending with ConnectionClosed within 10 s shows the
  // wait stopped when the entry was deregistered.
  r = wait_for_reply(pending, kDefaultReplyTimeout);
  later.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ConnectionClosed>());
  EXPECT_LT(Clock::now() - started, 10s);
}

}  // namespace connector_test
}  // namespace tolva
