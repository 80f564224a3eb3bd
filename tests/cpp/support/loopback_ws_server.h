#pragma once
// A WebSocket server on the loopback interface for tests, plain or TLS. It
// speaks the protocol itself, frame by frame, so that tests see exactly what
// the client wrote: every handshake request with its headers in order, and
// every frame with its opcode, FIN bit and payload. It answers the handshake
// (or redirects it, or stays silent), answers pings unless told not to, and
// can send texts, binary messages, pings and close frames or drop the TCP
// connection. Commands act on the most recently accepted connection.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/channel.h"
#include "support/test_pki.h"
#include "support/waits.h"

namespace tolva::testing {

struct HandshakeRequest {
  std::string request_line;  // "GET /path HTTP/1.1"
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order

  // The value of a header (name compared without case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_names() const;
};

struct WsFrame {
  enum Opcode : int { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };
  int opcode = 0;
  bool fin = false;
  bool masked = false;
  std::string payload;  // unmasked
};

class LoopbackWsServer {
 public:
  struct Options {
    std::optional<TlsCertFiles> tls;  // TLS with this certificate chain and key
    bool answer_pings = true;      // pong every ping with the same payload
    bool answer_handshake = true;  // false: read the request, never answer
    bool read_after_handshake = true;  // false: stop reading once upgraded
    // Answer every handshake with this status and Location instead of 101.
    std::optional<std::string> redirect_location;
    int redirect_status = 302;
  };

  LoopbackWsServer();
  explicit LoopbackWsServer(Options options);
  ~LoopbackWsServer();
  LoopbackWsServer(const LoopbackWsServer&) = delete;
  LoopbackWsServer& operator=(const LoopbackWsServer&) = delete;

  std::uint16_t port() const;
  // "ws://host:port/path" or "wss://...".
  std::string url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;

  std::optional<HandshakeRequest> next_handshake(std::chrono::milliseconds timeout = kDueWithin);
  // The next frame received, of any kind.
  std::optional<WsFrame> next_frame(std::chrono::milliseconds timeout = kDueWithin);
  // The next frame of the given opcode; frames of other kinds before it are skipped.
  std::optional<WsFrame> next_frame_of(int opcode, std::chrono::milliseconds timeout = kDueWithin);
  // Waits until the current connection has ended (the peer closed the TCP
  // connection, or the server dropped it). False on time-out.
  bool wait_disconnected(std::chrono::milliseconds timeout = kDueWithin);
  // The number of handshake requests read so far.
  int handshakes() const;

  void send_text(std::string text);
  void send_binary(std::string bytes);
  void send_ping(std::string payload);
  // A close frame; without a code its payload is empty.
  void send_close(std::optional<std::uint16_t> code = std::nullopt, std::string reason = {});
  // Ends the TCP connection without a close frame.
  void drop_connection();
  void set_answer_pings(bool answer);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolva::testing
