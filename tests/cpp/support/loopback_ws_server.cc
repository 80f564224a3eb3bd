/*
 * Implements a small WebSocket server over Boost.Asio, running on its own I/O thread. Impl owns
 * the acceptor and accepts connections one after another. Each accepted Conn becomes `current`,
 * runs an optional TLS handshake, reads the HTTP upgrade request and then parses client frames,
 * answering pings and closes itself and passing every handshake and frame through channels that
 * the test thread reads. Test-thread commands never touch a connection directly: on_current posts
 * them to the I/O thread, so Conn state is used on that thread alone. Ends of connections are
 * recorded under a mutex and condition variable for wait_disconnected.
 */
#include "support/loopback_ws_server.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "common/base64.h"

namespace tolva::testing {
namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// Folds ASCII case byte by byte; the cast to unsigned char keeps tolower defined for bytes above
// 127.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Strips only spaces and tabs, from both ends, as found around a header value.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Computes the Sec-WebSocket-Accept value: the SHA-1 digest of the client's key followed by the
// fixed GUID the WebSocket handshake defines, encoded in base64. An empty key still yields a
// digest.
std::string accept_key(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha1(), nullptr);
  return base64_encode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

// Builds one unmasked frame with FIN set, since server frames carry no mask. The length takes one
// byte below 126, a 126 marker and two big-endian bytes below 65536, and otherwise a 127 marker
// and eight bytes; e.g. a 300-byte text frame starts 0x81 0x7E 0x01 0x2C.
std::string encode_frame(int opcode, std::string_view payload) {
  std::string out;
  out.push_back(static_cast<char>(0x80 | opcode));
  const std::size_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<char>(n));
  } else if (n < 65536) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF));
  }
  out.append(payload);
  return out;
}

}  // namespace

// Returns the first header whose name matches, so a repeated header yields its first value.
std::optional<std::string> HandshakeRequest::header(std::string_view name) const {
  const std::string want = lower(name);
  for (const auto& [k, v] : headers) {
    if (lower(k) == want) return v;
  }
  return std::nullopt;
}

std::vector<std::string> HandshakeRequest::header_names() const {
  std::vector<std::string> out;
  for (const auto& h : headers) out.push_back(h.first);
  return out;
}

// Handlers capture a shared pointer to Impl, so it stays alive until the I/O thread's queued
// handlers have finished, even after the LoopbackWsServer itself starts to go.
struct LoopbackWsServer::Impl : std::enable_shared_from_this<LoopbackWsServer::Impl> {
  struct Conn;

  Options options;
  // The concurrency hint of 1 matches the single thread that runs this context.
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  std::unique_ptr<ssl::context> ssl_ctx;
  std::thread thread;
  std::uint16_t port = 0;
  // Written by the test thread and read by the I/O thread, hence atomic.
  std::atomic<bool> answer_pings{true};
  std::atomic<int> handshakes{0};

  // The senders are used on the I/O thread; the receivers are read by the test thread.
  std::pair<Sender<HandshakeRequest>, Receiver<HandshakeRequest>> handshake_channel = make_channel<HandshakeRequest>();
  std::pair<Sender<WsFrame>, Receiver<WsFrame>> frame_channel = make_channel<WsFrame>();

  // Connection ends, for wait_disconnected.
  std::mutex mu;
  std::condition_variable cv;
  // current_id names the newest connection. ended keeps every finished id, so a wait for a
  // connection that has already ended returns at once.
  int current_id = 0;
  std::set<int> ended;

  // I/O thread only.
  std::shared_ptr<Conn> current;
  // Weak references let finished connections be freed while the destructor can still reach the
  // live ones.
  std::vector<std::weak_ptr<Conn>> all;
  int next_id = 1;

  // A connection stays alive through the shared pointer that each of its pending handlers holds;
  // `current` also holds the newest one.
  struct Conn : std::enable_shared_from_this<Conn> {
    Impl* server = nullptr;
    int id = 0;
    // accept sets exactly one of plain and tls.
    std::optional<tcp::socket> plain;
    std::optional<ssl::stream<tcp::socket>> tls;
    std::array<char, 16384> buf{};
    std::string in;
    // upgraded: the handshake was answered with 101; done: the read loop must not re-arm;
    // close_sent: a close frame was queued, so none is queued again; close_after_write: end the
    // connection once the write queue empties.
    bool upgraded = false;
    bool close_sent = false;
    bool close_after_write = false;
    bool done = false;
    std::deque<std::string> out;
    bool writing = false;

    tcp::socket& socket() { return tls ? tls->next_layer() : *plain; }

    // With TLS, reading starts only after the server-side handshake succeeds; a failed handshake
    // ends the connection.
    void start() {
      auto self = shared_from_this();
      if (tls) {
        tls->async_handshake(ssl::stream_base::server, [self](const error_code& ec) {
          if (ec) return self->finish();
          self->read();
        });
      } else {
        read();
      }
    }

    // Each completed read appends to `in`, parses whatever is complete and re-arms itself unless
    // processing set done. An error, including the peer's end of stream, finishes the connection.
    void read() {
      auto self = shared_from_this();
      auto handler = [self](const error_code& ec, std::size_t n) {
        if (ec) return self->finish();
        self->in.append(self->buf.data(), n);
        self->process();
        if (!self->done) self->read();
      };
      if (tls) {
        tls->async_read_some(net::buffer(buf), handler);
      } else {
        plain->async_read_some(net::buffer(buf), handler);
      }
    }

    // Until upgraded, input is the HTTP request. After that the loop takes as many complete frames
    // from `in` as it holds, including bytes that came in the same read as the handshake. It
    // returns to wait for more whenever a length field, mask or payload is still partial.
    void process() {
      if (!upgraded && !read_handshake()) return;
      while (!done) {
        if (in.size() < 2) return;
        const auto b0 = static_cast<unsigned char>(in[0]);
        const auto b1 = static_cast<unsigned char>(in[1]);
        std::size_t pos = 2;
        // A seven-bit length, where 126 and 127 mean a 16-bit or 64-bit big-endian length follows.
        // E.g. 0x81 0xFE 0x01 0x00 is a masked text frame of 256 bytes whose 4-byte mask sits at
        // offsets 4 to 7 and whose payload starts at 8.
        std::uint64_t len = b1 & 0x7F;
        if (len == 126) {
          if (in.size() < 4) return;
          len = (static_cast<unsigned char>(in[2]) << 8) | static_cast<unsigned char>(in[3]);
          pos = 4;
        } else if (len == 127) {
          if (in.size() < 10) return;
          len = 0;
          for (int i = 0; i < 8; ++i) len = (len << 8) | static_cast<unsigned char>(in[2 + i]);
          pos = 10;
        }
        const bool masked = b1 & 0x80;
        std::array<unsigned char, 4> mask{};
        if (masked) {
          if (in.size() < pos + 4) return;
          for (int i = 0; i < 4; ++i) mask[i] = static_cast<unsigned char>(in[pos + i]);
          pos += 4;
        }
        if (in.size() < pos + len) return;
        WsFrame f;
        f.fin = b0 & 0x80;
        f.opcode = b0 & 0x0F;
        f.masked = masked;
        f.payload = in.substr(pos, len);
        if (masked) {
          // Unmasking XORs byte i with mask byte i mod 4.
          for (std::size_t i = 0; i < f.payload.size(); ++i) f.payload[i] = static_cast<char>(f.payload[i] ^ mask[i % 4]);
        }
        // The frame leaves `in` before on_frame runs, and any automatic reply is queued before the
        // test receives the frame; pings and closes reach the test too.
        in.erase(0, pos + len);
        on_frame(f);
        server->frame_channel.first.send(std::move(f));
      }
    }

    void on_frame(const WsFrame& f) {
      // A pong echoes the ping's payload; with answer_pings off, pings are only passed on to the
      // test.
      if (f.opcode == WsFrame::Ping && server->answer_pings.load()) {
        send(encode_frame(WsFrame::Pong, f.payload));
      } else if (f.opcode == WsFrame::Close) {
        if (!close_sent) {
          close_sent = true;
          // The echoed close keeps only the first two bytes of the peer's payload, the status
          // code, and drops the reason.
          send(encode_frame(WsFrame::Close, f.payload.substr(0, std::min<std::size_t>(f.payload.size(), 2))));
        }
        // The connection ends once queued writes are out, or at once if no write is in progress.
        close_after_write = true;
        if (!writing) end_tcp();
      }
    }

    // Reads the handshake request once it is complete; true when upgraded.
    bool read_handshake() {
      // Nothing is parsed until the blank line ending the head has arrived; bytes after it stay in
      // `in`.
      const auto end = in.find("\r\n\r\n");
      if (end == std::string::npos) return false;
      HandshakeRequest req;
      std::string_view head(in.data(), end);
      const auto first_eol = head.find("\r\n");
      req.request_line = std::string(head.substr(0, first_eol));
      // The target is the text between the first and second spaces, or to the end when there is no
      // second space; with no space at all it stays empty.
      if (auto sp1 = req.request_line.find(' '); sp1 != std::string::npos) {
        const auto sp2 = req.request_line.find(' ', sp1 + 1);
        req.target = req.request_line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
      }
      std::size_t pos = first_eol == std::string_view::npos ? head.size() : first_eol + 2;
      while (pos < head.size()) {
        auto eol = head.find("\r\n", pos);
        if (eol == std::string_view::npos) eol = head.size();
        const auto line = head.substr(pos, eol - pos);
        const auto colon = line.find(':');
        // Lines without a colon are skipped; names keep their case, and values lose surrounding
        // spaces and tabs.
        if (colon != std::string_view::npos) req.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        pos = eol + 2;
      }
      in.erase(0, end + 4);
      const auto key = req.header("Sec-WebSocket-Key").value_or("");
      // The counter and the channel see every complete request, including those that are then
      // redirected or left unanswered.
      server->handshakes.fetch_add(1);
      server->handshake_channel.first.send(std::move(req));

      // A redirect sends a status line with the configured code and Location and no body, then
      // closes after the write; done stops further reading.
      if (server->options.redirect_location) {
        send("HTTP/1.1 " + std::to_string(server->options.redirect_status) + " Redirect\r\nLocation: " +
             *server->options.redirect_location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        close_after_write = true;
        done = true;
        return false;
      }
      if (!server->options.answer_handshake) {
        in.clear();
        done = true;  // stop reading; the connection stays open and silent
        return false;
      }
      send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           accept_key(key) + "\r\n\r\n");
      upgraded = true;
      if (!server->options.read_after_handshake) done = true;  // stop reading; the socket stays open
      return true;
    }

    // Queues the bytes and starts writing if idle; once the socket is closed, output is dropped.
    void send(std::string bytes) {
      if (!socket().is_open()) return;
      out.push_back(std::move(bytes));
      write_next();
    }

    // Only one async_write runs at a time. The front buffer stays in the deque until its write
    // completes, so its memory outlives the operation. On completion the next item is written, or,
    // when the queue is empty and close_after_write is set, the connection ends.
    void write_next() {
      if (writing || out.empty()) return;
      writing = true;
      auto self = shared_from_this();
      auto handler = [self](const error_code& ec, std::size_t) {
        self->writing = false;
        self->out.pop_front();
        if (ec) return self->finish();
        if (!self->out.empty()) return self->write_next();
        if (self->close_after_write) self->end_tcp();
      };
      if (tls) {
        net::async_write(*tls, net::buffer(out.front()), handler);
      } else {
        net::async_write(*plain, net::buffer(out.front()), handler);
      }
    }

    // Ends the connection in order: TLS close_notify, then the TCP close.
    void end_tcp() {
      // With TLS, finish runs when the shutdown completes, whether or not it succeeded.
      if (tls) {
        auto self = shared_from_this();
        tls->async_shutdown([self](const error_code&) { self->finish(); });
      } else {
        error_code ignored;
        // A half-close: the peer sees end of stream while this side can still read.
        plain->shutdown(tcp::socket::shutdown_send, ignored);
        // The read loop sees the peer's end and finishes.
        if (done) finish();
      }
    }

    // Drops the TCP connection at once, with a reset.
    void drop() {
      error_code ignored;
      // Linger on with a zero timeout makes the close send a TCP reset instead of an orderly end.
      socket().set_option(net::socket_base::linger(true, 0), ignored);
      finish();
    }

    // A closed socket returns early, so repeated calls do nothing. Closing cancels pending
    // operations, and the recorded id wakes wait_disconnected.
    void finish() {
      if (!socket().is_open()) return;
      done = true;
      error_code ignored;
      socket().close(ignored);
      {
        std::lock_guard lk(server->mu);
        server->ended.insert(id);
      }
      server->cv.notify_all();
    }
  };

  // Each accepted socket gets the next id and replaces `current`, so commands go to the newest
  // connection while older ones keep running. The loop re-arms after each success and stops on an
  // error, such as the acceptor being closed.
  void accept() {
    acceptor.async_accept([self = shared_from_this()](const error_code& ec, tcp::socket socket) {
      if (ec) return;
      auto conn = std::make_shared<Conn>();
      conn->server = self.get();
      conn->id = self->next_id++;
      if (self->ssl_ctx) {
        conn->tls.emplace(std::move(socket), *self->ssl_ctx);
      } else {
        conn->plain.emplace(std::move(socket));
      }
      self->current = conn;
      self->all.push_back(conn);
      {
        std::lock_guard lk(self->mu);
        // current_id is also read by the test thread in wait_disconnected, so it is set under the
        // mutex.
        self->current_id = conn->id;
      }
      conn->start();
      self->accept();
    });
  }

  // Runs f on the I/O thread after any work posted earlier. If no connection has been accepted
  // yet, or the current one is closed, the command is dropped.
  template <class F>
  void on_current(F f) {
    net::post(io, [self = shared_from_this(), f = std::move(f)] {
      if (self->current && self->current->socket().is_open()) f(*self->current);
    });
  }
};

LoopbackWsServer::LoopbackWsServer() : LoopbackWsServer(Options{}) {}

// Certificate and key load before listening, so a bad file makes the constructor throw. Port 0
// lets the system pick a free port, which is read back after bind. The first accept is queued
// before the thread starts, so io.run has work and does not return at once.
LoopbackWsServer::LoopbackWsServer(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->answer_pings = impl_->options.answer_pings;
  if (impl_->options.tls) {
    impl_->ssl_ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl_->ssl_ctx->use_certificate_chain_file(impl_->options.tls->cert_file);
    impl_->ssl_ctx->use_private_key_file(impl_->options.tls->key_file, ssl::context::pem);
  }
  const tcp::endpoint ep(net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

LoopbackWsServer::~LoopbackWsServer() {
  // The cleanup is posted so that it runs on the I/O thread, which owns the connections.
  net::post(impl_->io, [impl = impl_] {
    error_code ignored;
    impl->acceptor.close(ignored);
    for (auto& weak : impl->all) {
      if (auto c = weak.lock()) c->finish();
    }
    impl->current.reset();
    impl->all.clear();
  });
  // With the acceptor and every socket closed, the pending operations end
  // with errors and nothing starts again: the thread runs out of work.
  impl_->thread.join();
}

std::uint16_t LoopbackWsServer::port() const { return impl_->port; }

// The scheme depends on whether a TLS context was made.
std::string LoopbackWsServer::url(std::string_view path, std::string_view host) const {
  return std::string(impl_->ssl_ctx ? "wss://" : "ws://") + std::string(host) + ":" + std::to_string(impl_->port) +
         std::string(path);
}

std::optional<HandshakeRequest> LoopbackWsServer::next_handshake(std::chrono::milliseconds timeout) {
  auto r = impl_->handshake_channel.second.recv_for(timeout);
  return r.ok() ? std::move(r.value) : std::nullopt;
}

std::optional<WsFrame> LoopbackWsServer::next_frame(std::chrono::milliseconds timeout) {
  auto r = impl_->frame_channel.second.recv_for(timeout);
  return r.ok() ? std::move(r.value) : std::nullopt;
}

// One deadline covers every skipped frame, so the total wait stays within `timeout`; skipped
// frames are consumed.
std::optional<WsFrame> LoopbackWsServer::next_frame_of(int opcode, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto r = impl_->frame_channel.second.recv_until(deadline);
    if (!r.ok()) return std::nullopt;
    if (r.value->opcode == opcode) return std::move(r.value);
  }
}

// The predicate reads current_id each time it wakes, so if a newer connection is accepted
// meanwhile, it is the newer one that must end. Before any connection, id 0 never appears in
// `ended` and the wait times out.
bool LoopbackWsServer::wait_disconnected(std::chrono::milliseconds timeout) {
  std::unique_lock lk(impl_->mu);
  return impl_->cv.wait_for(lk, timeout, [&] { return impl_->ended.count(impl_->current_id) > 0; });
}

int LoopbackWsServer::handshakes() const { return impl_->handshakes.load(); }

void LoopbackWsServer::send_text(std::string text) {
  impl_->on_current([text = std::move(text)](Impl::Conn& c) { c.send(encode_frame(WsFrame::Text, text)); });
}

void LoopbackWsServer::send_binary(std::string bytes) {
  impl_->on_current([bytes = std::move(bytes)](Impl::Conn& c) { c.send(encode_frame(WsFrame::Binary, bytes)); });
}

void LoopbackWsServer::send_ping(std::string payload) {
  impl_->on_current([payload = std::move(payload)](Impl::Conn& c) { c.send(encode_frame(WsFrame::Ping, payload)); });
}

// The code goes big-endian into the first two bytes, then the reason; e.g. 1000 and "bye" give
// 0x03 0xE8 followed by "bye".
void LoopbackWsServer::send_close(std::optional<std::uint16_t> code, std::string reason) {
  std::string payload;
  if (code) {
    payload.push_back(static_cast<char>(*code >> 8));
    payload.push_back(static_cast<char>(*code & 0xFF));
    payload += reason;
  }
  impl_->on_current([payload = std::move(payload)](Impl::Conn& c) {
    // A close that was already queued, by this command or as an echo, is not sent again.
    if (c.close_sent) return;
    c.close_sent = true;
    c.send(encode_frame(WsFrame::Close, payload));
  });
}

void LoopbackWsServer::drop_connection() {
  impl_->on_current([](Impl::Conn& c) { c.drop(); });
}

// Takes effect for pings processed after the change.
void LoopbackWsServer::set_answer_pings(bool answer) { impl_->answer_pings = answer; }

}  // namespace tolva::testing
