#pragma once
// WebSocketConnection: the one WebSocket connection to the trading endpoint
// ("ws" or "wss"), with the I/O thread that serves it. The thread reads every
// incoming message and hands each text to the handler channel, answers pings,
// keeps the ping/pong schedule and writes the frames that senders hand it.
// The connection never reconnects by itself.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.h"
#include "errors/result.h"
#include "transport/handler_message.h"

namespace tolva {

struct ConnectionSettings {
  static constexpr std::chrono::milliseconds kDefaultPongInterval{30'000};

  // Shown in log texts only ("None" or "Some(n)").
  std::optional<std::uint32_t> sdk_id;
  // Time between pings; each interval without any incoming message is one
  // missed pong. Zero or negative means the default, 30 s.
  std::chrono::milliseconds pong_interval = kDefaultPongInterval;
  // Consecutive missed pongs after which the connection is declared lost;
  // below 1, missed pongs never end the connection.
  std::int64_t max_pong_misses = 2;
  // Delay between the opening and the first ping.
  std::chrono::milliseconds first_ping_delay{2'000};
  // Time limit for opening (name resolution aside: TCP, TLS and the handshake
  // of every redirection hop together).
  std::chrono::milliseconds connect_timeout{30'000};
  // Time limit for writing one frame; a frame not written by then closes the
  // connection, since the stream cannot carry a half-written frame.
  std::chrono::milliseconds send_timeout{30'000};
  // Time limit for the closing handshake after shutdown().
  std::chrono::milliseconds close_timeout{5'000};

  // A pong interval given in whole seconds (the SDK's setting), saturated.
  static std::chrono::milliseconds pong_interval_from_seconds(std::uint64_t seconds);
};

class WebSocketConnection {
 public:
  // Runs on the connection's thread for every incoming text before it goes
  // to the handler channel; true when it has taken the text (which then does
  // not go there). It must not block.
  using TextTaker = std::function<bool(const std::string& text)>;

  // Opens the connection and starts its thread; blocks until the connection
  // is open or has failed. The handler sender is taken over: every incoming
  // text that `take` (may be empty) does not take, every missed pong and the
  // end of the connection go there.
  static Result<std::shared_ptr<WebSocketConnection>> connect(const std::string& url,
                                                                const ConnectionSettings& settings,
                                                                Sender<HandlerMessage> handler, TextTaker take = {});

  // The outcome of one frame: success once the whole frame went out to the
  // socket, else why it did not (and never will).
  using SendOutcome = std::function<void(Result<void>)>;

  // Hands one text frame to the connection's thread and returns at once;
  // frames go out whole, in the order handed over. `outcome` (may be empty)
  // is called exactly once, on the connection's thread, when the frame has
  // been written or cannot be; it must not block. After shutdown, or once the
  // connection has ended, it fails at once with ConnectionClosed and
  // `outcome` is not called.
  Result<void> queue_text(std::string text, SendOutcome outcome);

  // Writes one text frame and waits for its outcome (queue_text, then the
  // wait). Not from the connection's own thread.
  Result<void> send_text(std::string_view text);

  // Starts the closing handshake (one close frame without code or reason) and
  // stops the ping schedule; does not wait for the server. The reader sends
  // Shutdown when the connection has ended. Safe to call more than once and
  // from any thread.
  void shutdown();

  // True until shutdown() is called or the connection ends.
  bool is_open() const;

  // Shuts the connection down and waits, at most the closing time limit, for
  // its thread to end.
  ~WebSocketConnection();
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  class Core;  // defined with the I/O code

 private:
  explicit WebSocketConnection(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace tolva
