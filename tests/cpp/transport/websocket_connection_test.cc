#include "transport/websocket_connection.h"
#include "logging/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "common/base64.h"
#include "support/log_capture.h"
#include "support/loopback_ws_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"
#include "support/waits.h"

namespace tolva {
namespace websocket_connection_test {

using namespace std::chrono_literals;
using testing::LoopbackWsServer;
using testing::WsFrame;
using Kind = HandlerMessage::Kind;


// Waits (generously) until `done()` holds.
template <class F>
bool wait_until(F done) {
  // Polls every 5 ms until the deadline passes, then returns false so that callers can ASSERT on
  // the result instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + testing::kDueWithin;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Settings that keep the ping schedule out of the way.
ConnectionSettings no_pings() {
  ConnectionSettings s;
  // An hour-long first delay means no ping is sent while a test runs, so the server sees only the
  // frames the test sends.
  s.first_ping_delay = std::chrono::hours(1);
  return s;
}

// A default-constructed Client has a null conn, which lets tests stop at ASSERT_TRUE(c.conn) after
// a failed open.
struct Client {
  Receiver<HandlerMessage> rx;
  std::shared_ptr<WebSocketConnection> conn;

  // The next message, or Disconnected/Timeout as a failed expectation.
  HandlerMessage next(std::chrono::milliseconds timeout = testing::kDueWithin) {
    // recv_for gives Timeout when nothing arrives in time and Disconnected once every sender is
    // gone; either way the EXPECT records a failure.
    auto r = rx.recv_for(timeout);
    EXPECT_TRUE(r.ok()) << "no handler message within " << timeout.count() << " ms";
    return r.ok() ? std::move(*r.value) : HandlerMessage{Kind::Shutdown, "<none>"};
  }
  // True only when nothing arrives within `d` while the channel stays open; a message or a dropped
  // sender makes it false.
  bool quiet_for(std::chrono::milliseconds d) { return rx.recv_for(d).status == RecvStatus::Timeout; }
};

Result<Client> open(const std::string& url, const ConnectionSettings& settings = no_pings()) {
  // The sender is moved into connect, so after a successful open the connection is the only holder
  // of the handler sender.
  auto [tx, rx] = make_channel<HandlerMessage>();
  TOLVA_TRY(auto conn, WebSocketConnection::connect(url, settings, std::move(tx)));
  return Client{std::move(rx), std::move(conn)};
}

Client open_ok(const std::string& url, const ConnectionSettings& settings = no_pings()) {
  auto c = open(url, settings);
  // Records the failure without stopping the test; the empty Client returned below stops it at the
  // caller's ASSERT on conn.
  if (!c) ADD_FAILURE() << "connect to " << url << " failed: " << c.error().display();
  return c ? std::move(*c) : Client{};
}

std::vector<std::string> lowered_sorted(std::vector<std::string> names) {
  // The unsigned char parameter keeps std::tolower defined for bytes above 127.
  for (auto& n : names) std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WebSocketConnection, HandshakeHasExactlyTheRequiredHeaders) {
  LoopbackWsServer server;
  // The URL carries a user part and a query, so the test can check that the query is kept and the
  // user part left out.
  const std::string url = "ws://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/TASP/XCPXWS?a=1";
  Client c = open_ok(url);
  ASSERT_TRUE(c.conn);
  auto req = server.next_handshake();
  ASSERT_TRUE(req);
  // The request line holds the path and query exactly as given and omits the scheme, host and user
  // part.
  EXPECT_EQ(req->request_line, "GET /TASP/XCPXWS?a=1 HTTP/1.1");
  EXPECT_EQ(lowered_sorted(req->header_names()),
            (std::vector<std::string>{"connection", "host", "sec-websocket-key", "sec-websocket-version", "upgrade"}));
  EXPECT_EQ(req->header("Host"), "127.0.0.1:" + std::to_string(server.port()));  // no user part
  EXPECT_EQ(req->header("Connection"), "Upgrade");
  EXPECT_EQ(req->header("Upgrade"), "websocket");
  EXPECT_EQ(req->header("Sec-WebSocket-Version"), "13");
  // Sec-WebSocket-Key must be base64 of 16 random bytes; an empty header gives value_or("") and
  // then a failed decode or a size mismatch.
  auto key = base64_decode(req->header("Sec-WebSocket-Key").value_or(""));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 16u);
  EXPECT_TRUE(c.conn->is_open());

  // A URL without a path asks for "/"; each connection has a fresh key.
  Client d = open_ok(server.url(""));
  auto req2 = server.next_handshake();
  ASSERT_TRUE(req2);
  EXPECT_EQ(req2->target, "/");
  // Both handshakes went to the same server, so different keys show that each connection draws a
  // new one.
  EXPECT_NE(req2->header("Sec-WebSocket-Key"), req->header("Sec-WebSocket-Key"));
}

TEST(WebSocketConnection, EverySendIsOneWholeTextFrame) {
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  const std::vector<std::string> texts = {
      R"({"_oprn":"AthMFAAUTHN","_requestID":"0"}{"_json":1,"auca":100})",
      "台積電 \"quoted\"",
      std::string(300 * 1024, 'x'),  // beyond the 128 KiB write buffer
      "",
  };
  // All sends complete before the server reads anything. The 300 KiB text must still arrive as a
  // single frame, and the empty text as one zero-length frame.
  for (const auto& t : texts) ASSERT_TRUE(c.conn->send_text(t).ok());
  for (const auto& t : texts) {
    auto f = server.next_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->opcode, WsFrame::Text);
    EXPECT_TRUE(f->fin);
    // Frames from a client must be masked, so the server's unmasked payload is the one compared
    // below.
    EXPECT_TRUE(f->masked);
    EXPECT_EQ(f->payload.size(), t.size());
    EXPECT_TRUE(f->payload == t);
  }
}

TEST(WebSocketConnection, SendsFromManyThreadsStayWhole) {
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Thread t uses the letter 'a'+t and a length of 1000+i. For example, thread 2's frame 17
        // is "2:17:" followed by 1017 'c's, so a frame mixed from two sends fails the comparison
        // below.
        const std::string text = std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(1000 + i, 'a' + t);
        EXPECT_TRUE(c.conn->send_text(text).ok());
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> seen;
  std::vector<int> last(kThreads, -1);
  for (int n = 0; n < kThreads * kEach; ++n) {
    auto f = server.next_frame();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->opcode, WsFrame::Text);
    // With only 4 threads the thread number is a single digit. stoi reads the frame number from
    // position 2 and stops at the next ':'.
    const int t = f->payload[0] - '0';
    const int i = std::stoi(f->payload.substr(2));
    EXPECT_EQ(f->payload, std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(1000 + i, 'a' + t));
    // Frames from different threads may interleave in any way, but each thread's numbers must
    // arrive as 0, 1, 2, and so on.
    EXPECT_EQ(i, last[t] + 1) << "frames of one thread keep their order";
    last[t] = i;
    seen.insert(f->payload);
  }
  // With no duplicates and nothing lost, the set holds all 400 distinct payloads.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(WebSocketConnection, IncomingTextsAndBinaryReachTheHandlerInOrder) {
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  server.send_text(R"({"_requestID":"7"}{"a":1})");
  server.send_binary("abc");
  // The explicit length 5 fixes the byte count, and splitting the literal stops "\xFF" from
  // absorbing the following 'b' as a hex digit.
  server.send_binary(std::string("a\xFF" "b\xE2\x82", 5));
  server.send_text(std::string(200'000, 'z'));
  EXPECT_EQ(c.next(), HandlerMessage::make_text(R"({"_requestID":"7"}{"a":1})"));
  EXPECT_EQ(c.next(), HandlerMessage::make_text("abc"));
  // Binary payloads reach the handler as text. Each invalid UTF-8 sequence, the lone 0xFF and the
  // cut-off E2 82, becomes one U+FFFD (EF BF BD).
  EXPECT_EQ(c.next(), HandlerMessage::make_text("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
  EXPECT_EQ(c.next().text.size(), 200'000u);
}

TEST(WebSocketConnection, ServerPingIsAnsweredWithItsPayload) {
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  server.send_ping("p-123");
  // next_frame_of skips frames of other kinds until a Pong arrives.
  auto pong = server.next_frame_of(WsFrame::Pong);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->payload, "p-123");
  EXPECT_TRUE(pong->masked);
  EXPECT_TRUE(c.quiet_for(50ms)) << "a ping is not handed to the handler";
}

TEST(WebSocketConnection, ShutdownSendsOneCloseFrameAndEndsTheReader) {
  testing::capture_logs();
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  // shutdown is called from the test thread while the reader runs on the connection's own thread.
  c.conn->shutdown();
  EXPECT_FALSE(c.conn->is_open());
  auto close = server.next_frame();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->opcode, WsFrame::Close);
  EXPECT_EQ(close->payload, "") << "no code, no reason";
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
  // Only Disconnected, not Timeout, shows that the sender was dropped after the Shutdown message.
  EXPECT_EQ(c.rx.recv_for(2s).status, RecvStatus::Disconnected) << "the thread lets go of the handler sender";
  EXPECT_TRUE(server.wait_disconnected());

  // After shutdown, sends fail at once with ConnectionClosed instead of writing.
  auto r = c.conn->send_text("late");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is<ConnectionClosed>());
  c.conn->shutdown();  // a second shutdown sends nothing more
  EXPECT_FALSE(server.next_frame(100ms));

  const auto info = testing::log_messages("INFO", std::string(log::kWebSocketTarget));
  // Log capture was started before the connection opened, so the connect message is present.
  EXPECT_NE(std::find(info.begin(), info.end(), "Successfully connected to WebSocket: " + server.url()), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "Sending shutdown message to message handling loop"), info.end());
  c.conn.reset();
  const auto after = testing::log_messages("INFO", std::string(log::kWebSocketTarget));
  // Releasing the last reference writes this line after every other log line of the connection.
  EXPECT_EQ(after.back(), "dropping websocket connection");
}

TEST(WebSocketConnection, ReleasingTheConnectionClosesIt) {
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  // Dropping the only shared_ptr triggers the same Close frame and Shutdown message as an explicit
  // shutdown.
  c.conn.reset();
  auto close = server.next_frame();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->opcode, WsFrame::Close);
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
  EXPECT_EQ(c.rx.recv_for(1s).status, RecvStatus::Disconnected);
}

// The ways a server can end the connection; each ends the reader with Shutdown.
TEST(WebSocketConnection, ServerSideEndsReachTheHandler) {
  struct Case {
    const char* name;
    void (*end)(LoopbackWsServer&);
  };
  // A clean close frame and an abrupt drop of the TCP connection must both end in exactly one
  // Shutdown.
  const Case cases[] = {
      {"close frame", [](LoopbackWsServer& s) { s.send_close(1000, "bye"); }},
      {"reset", [](LoopbackWsServer& s) { s.drop_connection(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    LoopbackWsServer server;
    Client c = open_ok(server.url());
    ASSERT_TRUE(c.conn);
    server.send_text("before");
    // Read before the end: a reset may discard data the client has not read yet.
    EXPECT_EQ(c.next(), HandlerMessage::make_text("before"));
    k.end(server);
    EXPECT_EQ(c.next().kind, Kind::Shutdown);
    // recv_for waits for the thread to finish: a second message would fail the check, and a thread
    // still holding the sender would give Timeout.
    EXPECT_EQ(c.rx.recv_for(2s).status, RecvStatus::Disconnected) << "nothing after Shutdown";
    EXPECT_FALSE(c.conn->is_open());
    auto r = c.conn->send_text("after");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is<ConnectionClosed>());
  }
}

TEST(WebSocketConnection, ServerCloseIsEchoed) {
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  server.send_close(1000, "bye");
  auto echo = server.next_frame_of(WsFrame::Close);
  ASSERT_TRUE(echo);
  // The echoed close carries the status code 1000 as two big-endian bytes, without the server's
  // reason text.
  EXPECT_EQ(echo->payload, std::string("\x03\xE8", 2));
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
}

TEST(WebSocketConnection, HandlerGoneClosesTheConnection) {
  testing::capture_logs();
  LoopbackWsServer server;
  Client c = open_ok(server.url());
  ASSERT_TRUE(c.conn);
  // Closing the receiver makes the reader's next forward fail, so the incoming text below should
  // lead to a Close frame and a disconnect.
  c.rx.close();
  server.send_text("nobody listens");
  auto close = server.next_frame_of(WsFrame::Close);
  ASSERT_TRUE(close);
  EXPECT_TRUE(server.wait_disconnected());
  const auto warn = testing::log_messages("WARN", std::string(log::kWebSocketTarget));
  // The warning is logged when the reader cannot hand its message on and so ends the connection
  // itself.
  EXPECT_NE(std::find(warn.begin(), warn.end(), "Couldn't send message to transport loop telling it to shut down"),
            warn.end());
}

// A peer that reads nothing after the handshake, and settings under which a
// frame must be written within 300 ms.
LoopbackWsServer::Options unread_peer() {
  LoopbackWsServer::Options o;
  // A peer that stops reading lets the socket buffers fill, so a large enough write blocks.
  o.read_after_handshake = false;
  return o;
}
ConnectionSettings writes_within_300ms() {
  ConnectionSettings s = no_pings();
  s.send_timeout = 300ms;
  return s;
}

// A send either writes the whole frame or fails; a frame that cannot be
// written in time ends the connection instead of going out half later.
TEST(WebSocketConnection, StalledSendFailsAndEndsTheConnection) {
  LoopbackWsServer server(unread_peer());
  Client c = open_ok(server.url(), writes_within_300ms());
  ASSERT_TRUE(c.conn);
  // 16 << 20 is 16 MiB of payload.
  const std::string big(16 << 20, 'x');  // far beyond what the socket buffers of an unread peer take
  const auto start = std::chrono::steady_clock::now();
  auto r = c.conn->send_text(big);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().display().find("could not be written within 300 ms"), std::string::npos) << r.error().display();
  // The 10 s bound is far above the 300 ms limit and shows the send returns on its own timer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the send ends; it does not wait for the peer";
  // A failed send also ends the reader, which reports Shutdown to the handler.
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
  auto again = c.conn->send_text("x");
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().is<ConnectionClosed>());
}

// Frames handed over without waiting go out whole and in order; each outcome
// is told once. A frame that cannot be written in time fails, also when it
// was queued well after the frame before it, and so do the frames after it.
TEST(WebSocketConnection, QueuedFramesReportTheirOutcomeOnce) {
  struct Outcomes {
    std::mutex mu;
    // Outcomes arrive on the connection's thread while the test thread reads them, so every access
    // goes through mu.
    std::vector<std::pair<int, std::string>> seen;  // frame number, "" for success
    void add(int n, const Result<void>& r) {
      std::lock_guard lk(mu);
      seen.emplace_back(n, r ? "" : r.error().display());
    }
    std::size_t size() {
      std::lock_guard lk(mu);
      return seen.size();
    }
  };
  {
    LoopbackWsServer server;
    Client c = open_ok(server.url());
    ASSERT_TRUE(c.conn);
    auto outcomes = std::make_shared<Outcomes>();
    for (int i = 0; i < 200; ++i) {
      // queue_text returns without waiting for the write; its callback reports the write's result
      // later.
      ASSERT_TRUE(c.conn->queue_text("frame " + std::to_string(i), [outcomes, i](Result<void> r) { outcomes->add(i, r); }));
    }
    for (int i = 0; i < 200; ++i) {
      auto f = server.next_frame();
      ASSERT_TRUE(f);
      EXPECT_EQ(f->payload, "frame " + std::to_string(i));
    }
    ASSERT_TRUE(wait_until([&] { return outcomes->size() == 200; }));
    // Completion callbacks run in queue order, so entry i must be frame i with an empty
    // (successful) result.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(outcomes->seen[i], std::make_pair(i, std::string())) << i;
  }
  LoopbackWsServer server(unread_peer());
  Client c = open_ok(server.url(), writes_within_300ms());
  ASSERT_TRUE(c.conn);
  auto outcomes = std::make_shared<Outcomes>();
  ASSERT_TRUE(c.conn->queue_text("small", [outcomes](Result<void> r) { outcomes->add(0, r); }));
  // The pause puts the large frame's queueing 150 ms after the small one, half of the 300 ms
  // limit.
  std::this_thread::sleep_for(150ms);
  ASSERT_TRUE(c.conn->queue_text(std::string(16 << 20, 'x'), [outcomes](Result<void> r) { outcomes->add(1, r); }));
  ASSERT_TRUE(c.conn->queue_text("after", [outcomes](Result<void> r) { outcomes->add(2, r); }));
  ASSERT_TRUE(wait_until([&] { return outcomes->size() == 3; }));
  // The frame after the stalled one may be told before it: sorted by frame.
  std::sort(outcomes->seen.begin(), outcomes->seen.end());
  EXPECT_EQ(outcomes->seen[0], std::make_pair(0, std::string()));
  EXPECT_EQ(outcomes->seen[1].first, 1);
  EXPECT_NE(outcomes->seen[1].second.find("could not be written within 300 ms"), std::string::npos)
      << outcomes->seen[1].second;
  // The third frame never gets a write attempt and reports the same text as ConnectionClosed's
  // error.
  EXPECT_EQ(outcomes->seen[2], std::make_pair(2, Result<void>(ConnectionClosed{}).error().display()));
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
  bool called = false;
  // Once the connection has ended, queue_text fails at once and never calls the callback.
  auto late = c.conn->queue_text("late", [&called](Result<void>) { called = true; });
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(late.error().is<ConnectionClosed>());
  EXPECT_FALSE(called);
}

// Texts that the taker takes do not reach the handler channel; the others do, in order.
TEST(WebSocketConnection, TakenTextsSkipTheHandler) {
  LoopbackWsServer server;
  auto [tx, rx] = make_channel<HandlerMessage>();
  // The vector is only read after the connection's thread has been joined, so it needs no lock.
  auto taken = std::make_shared<std::vector<std::string>>();  // written on the connection's thread only
  auto conn = WebSocketConnection::connect(server.url(), no_pings(), std::move(tx), [taken](const std::string& t) {
    // Returning false passes the text on to the handler channel; returning true means the taker
    // keeps it.
    if (!t.starts_with("take")) return false;
    taken->push_back(t);
    return true;
  });
  ASSERT_TRUE(conn);
  Client c{std::move(rx), std::move(*conn)};
  for (const char* t : {"take 1", "keep 1", "take 2", "keep 2"}) server.send_text(t);
  EXPECT_EQ(c.next(), HandlerMessage::make_text("keep 1"));
  EXPECT_EQ(c.next(), HandlerMessage::make_text("keep 2"));
  // Joining the thread guarantees that both taken texts were pushed before the vector is read.
  c.conn.reset();  // joins the connection's thread
  EXPECT_EQ(*taken, (std::vector<std::string>{"take 1", "take 2"}));
}

// A server that never answers the close: the closing handshake gives up in
// time, the reader still reports the end, and the release does not hang.
TEST(WebSocketConnection, UnansweredCloseEndsWithinTheClosingLimit) {
  LoopbackWsServer::Options o;
  // The server never reads after the handshake, so it neither sees nor answers the Close frame.
  o.read_after_handshake = false;
  LoopbackWsServer server(o);
  ConnectionSettings s = no_pings();
  s.close_timeout = 300ms;
  Client c = open_ok(server.url(), s);
  ASSERT_TRUE(c.conn);
  const auto start = std::chrono::steady_clock::now();
  c.conn->shutdown();
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
  // Shutdown reaches the handler only after the 300 ms closing limit has run out, allowing 50 ms
  // of timer slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  c.conn.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "well below the default closing limit of 5 s";
}

// --- opening --------------------------------------------------------------------

TEST(WebSocketConnection, OpeningFailures) {
  LoopbackWsServer::Options silent;
  silent.answer_handshake = false;
  LoopbackWsServer silent_server(silent);
  LoopbackWsServer::Options no_location;
  no_location.redirect_location = "";
  LoopbackWsServer no_location_server(no_location);
  // Port 1 on loopback normally has no listener, so the TCP connect is refused.
  const std::string refused_url = "ws://127.0.0.1:1/";  // nobody listens there

  struct Case {
    std::string url;
    std::string error_part;
  };
  // Each URL fails at a different stage: the scheme check, a missing host, URL parsing, the TCP
  // connect, an unanswered handshake, and a redirect with an empty Location.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(silent_server.port()) + "/", "scheme"},
      {"ws:///path", "host"},
      {"not a url", "Invalid URL"},
      {refused_url, "Cannot connect"},
      {silent_server.url(), "handshake"},
      {no_location_server.url(), "without Location"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.url);
    ConnectionSettings s = no_pings();
    // The 300 ms opening limit bounds the case of the silent server, which accepts the connection
    // but never answers the upgrade.
    s.connect_timeout = 300ms;
    auto [tx, rx] = make_channel<HandlerMessage>();
    const auto start = std::chrono::steady_clock::now();
    auto r = WebSocketConnection::connect(k.url, s, std::move(tx));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().display().find(k.error_part), std::string::npos) << r.error().display();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "far below the default opening limit of 30 s";
    // A failed connect leaves no sender alive, so the receiver reports Disconnected rather than
    // Timeout.
    EXPECT_EQ(rx.recv_for(testing::kDueWithin).status, RecvStatus::Disconnected) << "no thread holds the handler sender";
  }
}

TEST(WebSocketConnection, RedirectionsAreFollowed) {
  LoopbackWsServer target;
  LoopbackWsServer::Options o;
  // An absolute URL on a second server; the connection must end up there, keeping the new path and
  // query.
  o.redirect_location = target.url("/moved?x=2");
  LoopbackWsServer first(o);
  Client c = open_ok(first.url("/start"));
  ASSERT_TRUE(c.conn);
  auto req = target.next_handshake();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->target, "/moved?x=2");
  // Frames after the redirect go to the target server, not the first one.
  ASSERT_TRUE(c.conn->send_text("hi").ok());
  auto f = target.next_frame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->payload, "hi");
}

TEST(WebSocketConnection, AtMost254RedirectionsAreFollowed) {
  LoopbackWsServer::Options o;
  o.redirect_location = "/again";  // relative: back to the same server
  LoopbackWsServer loop(o);
  auto r = open(loop.url("/start"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().display().find("too many redirections"), std::string::npos) << r.error().display();
  // The first handshake plus 254 followed redirections gives 255 handshakes; the 255th answer is
  // another redirect, which is refused with the error above.
  EXPECT_EQ(loop.handshakes(), 255);
}

// --- pings ------------------------------------------------------------------------

ConnectionSettings fast_pings(std::int64_t max_misses) {
  ConnectionSettings s;
  // With a first ping at 50 ms and a 200 ms interval, the first miss can be reported at 250 ms at
  // the earliest and the second at 450 ms.
  s.first_ping_delay = 50ms;
  s.pong_interval = 200ms;
  s.max_pong_misses = max_misses;
  return s;
}

TEST(PingPongSchedule, SilentServerIsDeclaredLost) {
  testing::capture_logs();
  LoopbackWsServer::Options o;
  o.answer_pings = false;
  LoopbackWsServer server(o);
  auto decisions = [] {
    const auto warn = testing::log_messages("WARN", std::string(log::kWebSocketTarget));
    // Counts how often the disconnect decision appears among the warnings.
    return std::count(warn.begin(), warn.end(), "decide to be disconnect");
  };
  // Counting relative to the total before the open ties the check below to this connection.
  const auto decisions_before = decisions();
  const auto start = std::chrono::steady_clock::now();
  Client c = open_ok(server.url(), fast_pings(2));
  ASSERT_TRUE(c.conn);
  auto ping = server.next_frame_of(WsFrame::Ping);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->payload, "");
  EXPECT_EQ(c.next().kind, Kind::PongMissed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_EQ(c.next().kind, Kind::PongMissed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
  // With max_pong_misses 2, the second miss is followed by Shutdown from the schedule.
  EXPECT_EQ(c.next().kind, Kind::Shutdown);
  EXPECT_TRUE(c.quiet_for(500ms)) << "the schedule ended: no further pings, no further misses";
  // The schedule only reports to the handler; closing is left to whoever reads Shutdown.
  EXPECT_TRUE(c.conn->is_open()) << "the schedule does not close the connection itself";

  const auto info = testing::log_messages("INFO", std::string(log::kWebSocketTarget));
  // The start line reports the interval in seconds, 0.200, and the miss limit, 2.
  EXPECT_NE(std::find(info.begin(), info.end(), "====start ping pong schedule with pong_inteval=0.200, and 2 ===="),
            info.end());
  EXPECT_EQ(decisions() - decisions_before, 1);
}

// Pings are sent on schedule; waiting until the server has seen a number of
// them means that as many interval checks have run.
TEST(PingPongSchedule, AnsweredPingsAndIncomingTextsCountAsPongs) {
  constexpr int kPings = 4;
  ConnectionSettings s = fast_pings(1);
  // 300 ms is the shortest interval after which a miss can be reported, and it sits far above a
  // loopback round trip.
  s.pong_interval = 300ms;  // far above any pong's round trip, even on a busy machine
  {
    LoopbackWsServer server;  // answers pings
    Client c = open_ok(server.url(), s);
    ASSERT_TRUE(c.conn);
    // Four pings on the server side mean four interval checks ran while pongs came back.
    for (int i = 0; i < kPings; ++i) ASSERT_TRUE(server.next_frame_of(WsFrame::Ping)) << "ping " << i;
    EXPECT_EQ(c.rx.try_recv().status, RecvStatus::Empty) << "no miss was reported";
    EXPECT_TRUE(c.conn->is_open());
  }
  {
    LoopbackWsServer::Options o;
    o.answer_pings = false;
    LoopbackWsServer server(o);
    Client c = open_ok(server.url(), s);
    ASSERT_TRUE(c.conn);
    int ticks = 0;
    int pings = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // This server does not answer pings. A "tick" text every 30 ms stands in for pongs, and the 20
    // s deadline keeps the loop from running forever if pings stop.
    while (pings < kPings && std::chrono::steady_clock::now() < deadline) {
      server.send_text("tick");
      ++ticks;
      std::this_thread::sleep_for(30ms);
      while (server.next_frame_of(WsFrame::Ping, 0ms)) ++pings;
    }
    ASSERT_EQ(pings, kPings);
    // Every tick reaches the handler in order, and no PongMissed is mixed in among them.
    for (int i = 0; i < ticks; ++i) ASSERT_EQ(c.next(), HandlerMessage::make_text("tick")) << "tick " << i;
    EXPECT_EQ(c.rx.try_recv().status, RecvStatus::Empty) << "no miss was reported";
  }
}

TEST(PingPongSchedule, MissesBelowOneNeverEndTheConnection) {
  testing::capture_logs();
  LoopbackWsServer::Options o;
  o.answer_pings = false;
  LoopbackWsServer server(o);
  ConnectionSettings s = fast_pings(0);
  s.pong_interval = 100ms;
  Client c = open_ok(server.url(), s);
  ASSERT_TRUE(c.conn);
  // Four misses in a row with no Shutdown show that a limit of 0 never triggers the end of the
  // connection.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.next().kind, Kind::PongMissed);
  c.conn->shutdown();
  // At most one miss may still be under way; then the reader's Shutdown.
  auto m = c.next();
  // A miss reported just before shutdown took effect may still be queued ahead of Shutdown.
  if (m.kind == Kind::PongMissed) m = c.next();
  EXPECT_EQ(m.kind, Kind::Shutdown);
  EXPECT_EQ(c.rx.recv_for(2s).status, RecvStatus::Disconnected);
  const auto info = testing::log_messages("INFO", std::string(log::kWebSocketTarget));
  EXPECT_NE(std::find(info.begin(), info.end(), "====stop ping pong schedule===="), info.end());
}

// A pong interval of zero means the default: no flood of pings, no drop.
TEST(PingPongSchedule, ZeroIntervalMeansTheDefault) {
  testing::capture_logs();
  LoopbackWsServer::Options o;
  o.answer_pings = false;
  LoopbackWsServer server(o);
  ConnectionSettings s;
  s.first_ping_delay = 20ms;
  s.pong_interval = 0ms;
  s.max_pong_misses = 1;
  Client c = open_ok(server.url(), s);
  ASSERT_TRUE(c.conn);
  EXPECT_TRUE(server.next_frame_of(WsFrame::Ping));
  // A zero interval is replaced by 30 s, so after the first ping at 20 ms nothing more arrives
  // within 300 ms.
  EXPECT_FALSE(server.next_frame(300ms)) << "one ping, then a 30 s interval";
  EXPECT_TRUE(c.quiet_for(10ms));
  EXPECT_TRUE(c.conn->is_open());
  const auto info = testing::log_messages("INFO", std::string(log::kWebSocketTarget));
  EXPECT_NE(std::find(info.begin(), info.end(), "====start ping pong schedule with pong_inteval=30, and 1 ===="),
            info.end());
  // pong_interval_from_seconds maps 30 to 30 seconds, the value the start log shows.
  EXPECT_EQ(ConnectionSettings::pong_interval_from_seconds(30), 30s);
}

// --- TLS ---------------------------------------------------------------------------

class Tls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The suite's files live in one temporary directory shared by all of its tests; the empty
    // subdirectory is used as SSL_CERT_DIR.
    dir_ = new testing::TempDir();
    std::filesystem::create_directory(dir_->path() / "empty");
    testing::TestPki pki(dir_->path().string());
    trusted_ca_ = new testing::TlsCertFiles(pki.make_ca("Tolva Test Root", 1));
    other_ca_ = new testing::TlsCertFiles(pki.make_ca("Tolva Other Root", 2));
    // local_ is valid for both the name localhost and the address 127.0.0.1. elsewhere_ is signed
    // by the same trusted root but names only elsewhere.invalid, so for it only the host name
    // check can fail.
    local_ = new testing::TlsCertFiles(pki.make_server_cert(*trusted_ca_, "localhost", {"DNS:localhost", "IP:127.0.0.1"}, 3));
    elsewhere_ = new testing::TlsCertFiles(pki.make_server_cert(*trusted_ca_, "elsewhere", {"DNS:elsewhere.invalid"}, 4));
  }
  static void TearDownTestSuite() {
    // The certificate objects are deleted before dir_, which holds their files.
    delete local_;
    delete elsewhere_;
    delete trusted_ca_;
    delete other_ca_;
    delete dir_;
  }

  // Trusts exactly `ca` for the life of the returned guards.
  static std::pair<std::unique_ptr<testing::ScopedEnv>, std::unique_ptr<testing::ScopedEnv>> trust(
      const testing::TlsCertFiles& ca) {
    // SSL_CERT_DIR points at an empty directory, so the system's own certificate store adds no
    // other roots.
    return {std::make_unique<testing::ScopedEnv>("SSL_CERT_FILE", ca.cert_file),
            std::make_unique<testing::ScopedEnv>("SSL_CERT_DIR", (dir_->path() / "empty").string())};
  }
  static LoopbackWsServer::Options tls_with(const testing::TlsCertFiles& cert) {
    LoopbackWsServer::Options o;
    o.tls = cert;
    return o;
  }

  static testing::TempDir* dir_;
  static testing::TlsCertFiles* trusted_ca_;
  static testing::TlsCertFiles* other_ca_;
  static testing::TlsCertFiles* local_;
  static testing::TlsCertFiles* elsewhere_;
};
testing::TempDir* Tls::dir_ = nullptr;
testing::TlsCertFiles* Tls::trusted_ca_ = nullptr;
testing::TlsCertFiles* Tls::other_ca_ = nullptr;
testing::TlsCertFiles* Tls::local_ = nullptr;
testing::TlsCertFiles* Tls::elsewhere_ = nullptr;

TEST_F(Tls, PeerAndHostNameAreVerified) {
  struct Case {
    const char* name;
    const testing::TlsCertFiles* server_cert;
    const testing::TlsCertFiles* trusted;
    const char* host;
    bool opens;
  };
  const Case cases[] = {
      {"trusted through SSL_CERT_FILE, by name", local_, trusted_ca_, "localhost", true},
      {"trusted through SSL_CERT_FILE, by address", local_, trusted_ca_, "127.0.0.1", true},
      {"signed by a root that is not trusted", local_, other_ca_, "localhost", false},
      {"certificate for another host name", elsewhere_, trusted_ca_, "localhost", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto guard = trust(*k.trusted);
    LoopbackWsServer server(tls_with(*k.server_cert));
    // The second argument chooses the host written in the URL: a name or the address.
    auto c = open(server.url("/TASP/XCPXWS", k.host));
    ASSERT_EQ(c.ok(), k.opens) << (c.ok() ? "" : c.error().display());
    if (!k.opens) {
      // A rejected certificate ends the open during the TLS handshake, before any HTTP upgrade
      // reaches the server, hence zero handshakes.
      EXPECT_NE(c.error().display().find("certificate verify failed"), std::string::npos) << c.error().display();
      EXPECT_EQ(server.handshakes(), 0);
      continue;
    }
    auto req = server.next_handshake();
    ASSERT_TRUE(req);
    // The Host header repeats the host exactly as the URL gave it, a name or an address.
    EXPECT_EQ(req->header("Host"), std::string(k.host) + ":" + std::to_string(server.port()));
    ASSERT_TRUE(c->conn->send_text("over tls").ok());
    auto f = server.next_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, "over tls");
    server.send_text("back");
    EXPECT_EQ(c->next(), HandlerMessage::make_text("back"));
    c->conn->shutdown();
    // next_frame_of's result is used without a check; the Close after shutdown carries no payload.
    EXPECT_EQ(server.next_frame_of(WsFrame::Close)->payload, "");
    EXPECT_EQ(c->next().kind, Kind::Shutdown);
  }
}

TEST_F(Tls, RedirectionsNeverLeaveTlsAndVerifyEveryHost) {
  // For the whole test only the test root is trusted, so good and wrong_host differ only in the
  // name their certificate holds.
  auto guard = trust(*trusted_ca_);
  LoopbackWsServer plain;
  LoopbackWsServer wrong_host(tls_with(*elsewhere_));
  LoopbackWsServer good(tls_with(*local_));
  struct Case {
    const char* name;
    std::string location;
    std::string error_part;  // empty: opens
  };
  const Case cases[] = {
      {"wss to ws", plain.url("/"), "Refused a redirection from wss to ws"},
      {"wss to a host with a certificate for another name", wrong_host.url("/", "localhost"),
       "certificate verify failed"},
      {"wss to a verified wss", good.url("/next", "localhost"), ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    LoopbackWsServer::Options o = tls_with(*local_);
    o.redirect_location = k.location;
    LoopbackWsServer first(o);
    // The first server accepts TLS for localhost and then answers the upgrade with a redirect to
    // the case's location.
    auto c = open(first.url("/", "localhost"));
    if (k.error_part.empty()) {
      ASSERT_TRUE(c.ok()) << c.error().display();
      auto req = good.next_handshake();
      ASSERT_TRUE(req);
      EXPECT_EQ(req->target, "/next");
    } else {
      ASSERT_FALSE(c.ok());
      EXPECT_NE(c.error().display().find(k.error_part), std::string::npos) << c.error().display();
    }
  }
  // The wss-to-ws redirect is refused before plain is contacted, and wrong_host fails TLS
  // verification before any upgrade request, so neither sees a handshake.
  EXPECT_EQ(plain.handshakes(), 0);
  EXPECT_EQ(wrong_host.handshakes(), 0);
}

}  // namespace websocket_connection_test
}  // namespace tolva
