#pragma once
// WebSocketConnection: the one WebSocket connection to the trading endpoint
// ("ws" or "wss"), with the I/O thread that serves it. The thread reads every
// incoming message and hands each text to the handler channel, answers pings,
// keeps the ping/pong schedule and writes the frames that senders hand it.
// The connection never reconnects by itself.
#include <chrono>
#include <cstdint>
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
  // Opens the connection and starts its thread; blocks until the connection
  // is open or has failed. The handler sender is taken over: every incoming
  // text, every missed pong and the end of the connection go there.
  static Result<std::shared_ptr<WebSocketConnection>> connect(const std::string& url,
                                                                const ConnectionSettings& settings,
                                                                Sender<HandlerMessage> handler);

  // Writes one text frame. Success means the whole frame went out to the
  // socket; a failure means it did not and never will. After shutdown, or once
  // the connection has ended, it fails with ConnectionClosed.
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
