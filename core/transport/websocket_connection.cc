// The WebSocket connection over Boost.Beast. Each connection has one I/O
// thread that owns the stream: it runs the read chain, the ping schedule and
// the writes that senders post to it. This is the only source file of the core
// that includes Beast and Asio.
#include "transport/websocket_connection.h"
#include "logging/targets.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "common/readable.h"
#include "logging/log.h"
#include "transport/lossy_utf8.h"

namespace tolva {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

constexpr int kMaxRedirects = 254;
constexpr std::size_t kWriteBufferBytes = 128 * 1024;
// The read buffer keeps at most this much room between messages.
constexpr std::size_t kKeptReadBufferBytes = 64 * 1024;
// No wait is longer than this, so that deadlines never overflow the clock.
constexpr milliseconds kLongestWait = std::chrono::duration_cast<milliseconds>(std::chrono::hours(24 * 365 * 100));

milliseconds bounded(milliseconds d, milliseconds fallback) {
  if (d <= milliseconds::zero()) return fallback;
  return std::min(d, kLongestWait);
}

std::string sdk_id_text(const std::optional<std::uint32_t>& id) {
  return id ? "Some(" + std::to_string(*id) + ")" : "None";
}

// The pong interval in seconds, as the schedule's first log line shows it.
std::string seconds_text(milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

std::string error_text(const beast::error_code& ec) {
  std::string text = ec.message();
  // OpenSSL's error queue is shared with the rest of the process (Node's
  // included): leave nothing behind after a failed TLS call. Other errors
  // never come from OpenSSL, so the thread of a plain connection never makes
  // an OpenSSL error state (which would outlive a detached thread at exit).
  if (ec.category() == net::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
    ERR_clear_error();
  return text;
}

// --- URLs ------------------------------------------------------------------

struct Endpoint {
  std::string url;          // the whole URL text
  bool tls = false;
  std::string host;         // for name resolution and the certificate check
  bool host_is_ip = false;
  std::string port;
  std::string host_header;  // the authority without any user part
  std::string target;       // path and query
};

Result<Endpoint> endpoint_of(boost::urls::url_view u) {
  Endpoint ep;
  ep.url = std::string(u.buffer());
  if (u.scheme_id() == boost::urls::scheme::ws) {
    ep.tls = false;
  } else if (u.scheme_id() == boost::urls::scheme::wss) {
    ep.tls = true;
  } else {
    return Error::websocket("URL scheme not supported: " + ep.url);
  }
  if (!u.has_authority() || u.encoded_host().empty()) return Error::websocket("No host name in the URL: " + ep.url);
  ep.host = u.host_address();
  ep.host_is_ip = u.host_type() == boost::urls::host_type::ipv4 || u.host_type() == boost::urls::host_type::ipv6;
  ep.port = u.has_port() && !u.port().empty() ? std::string(u.port()) : (ep.tls ? "443" : "80");
  ep.host_header = std::string(u.encoded_host_and_port());
  ep.target = std::string(u.encoded_path());
  if (ep.target.empty()) ep.target = "/";
  if (u.has_query()) {
    ep.target += '?';
    ep.target += u.encoded_query();
  }
  return ep;
}

Result<Endpoint> parse_endpoint(std::string_view url) {
  auto u = boost::urls::parse_uri(url);
  if (!u) return Error::websocket(fmt::format("Invalid URL {}: {}", url, u.error().message()));
  return endpoint_of(*u);
}

// The URL a redirection points at, resolved against the URL that gave it.
Result<Endpoint> redirect_endpoint(const Endpoint& from, std::string_view location) {
  auto base = boost::urls::parse_uri(from.url);
  auto ref = boost::urls::parse_uri_reference(location);
  if (!base || !ref) return Error::websocket(fmt::format("Invalid redirection URL: {}", location));
  boost::urls::url dest;
  auto r = boost::urls::resolve(*base, *ref, dest);
  if (!r) return Error::websocket(fmt::format("Invalid redirection URL: {}", location));
  return endpoint_of(dest);
}

// --- opening ----------------------------------------------------------------

// The stream that the opening produced; exactly one of plain/tls is set.
struct Opened {
  std::unique_ptr<ssl::context> ssl_ctx;
  std::unique_ptr<PlainWs> plain;
  std::unique_ptr<TlsWs> tls;
};

template <class Ws>
void decorate_handshake(Ws& ws) {
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(http::field::connection, "Upgrade"); }));
}

// g++ 12 takes Asio's coroutine frame allocator for a mismatched new/delete
// pair when it inlines the frame's release; the pair does match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

struct HopOutcome {
  beast::error_code ec;
  websocket::response_type response;
};

template <class Ws>
net::awaitable<HopOutcome> ws_handshake(Ws& ws, const Endpoint& ep) {
  HopOutcome out;
  decorate_handshake(ws);
  auto [ec] = co_await ws.async_handshake(out.response, ep.host_header, ep.target, net::as_tuple(net::use_awaitable));
  out.ec = ec;
  co_return out;
}

// Opens the WebSocket at `url`, following redirections. Runs on the caller's
// io_context before the connection's thread exists.
net::awaitable<void> open_stream(std::string url, Clock::time_point deadline, Result<Opened>& result) {
  auto ex = co_await net::this_coro::executor;
  auto first = parse_endpoint(url);
  if (!first) {
    result = std::move(first).error();
    co_return;
  }
  Endpoint ep = std::move(*first);
  bool tls_seen = false;
  for (int redirects = 0;; ++redirects) {
    if (tls_seen && !ep.tls) {
      result = Error::websocket("Refused a redirection from wss to ws: " + ep.url);
      co_return;
    }
    tls_seen = tls_seen || ep.tls;

    tcp::resolver resolver(ex);
    auto [rec, addresses] = co_await resolver.async_resolve(ep.host, ep.port, net::as_tuple(net::use_awaitable));
    if (rec) {
      result = Error::websocket(fmt::format("Cannot resolve {}: {}", ep.host, error_text(rec)));
      co_return;
    }
    if (Clock::now() >= deadline) {
      result = Error::websocket("Timed out opening " + ep.url);
      co_return;
    }
    beast::tcp_stream stream(ex);
    stream.expires_at(deadline);
    auto [cec, connected_to] = co_await stream.async_connect(addresses, net::as_tuple(net::use_awaitable));
    if (cec) {
      result = Error::websocket(fmt::format("Cannot connect to {}: {}", ep.host_header, error_text(cec)));
      co_return;
    }
    beast::error_code opt_ec;
    stream.socket().set_option(tcp::no_delay(true), opt_ec);

    HopOutcome hop;
    Opened opened;
    if (ep.tls) {
      // Every hop gets a context of its own: the trusted roots are read anew
      // (SSL_CERT_FILE / SSL_CERT_DIR) and the peer is checked against this
      // hop's host name.
      opened.ssl_ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
      beast::error_code ctx_ec;
      opened.ssl_ctx->set_default_verify_paths(ctx_ec);
      if (ctx_ec) LOG_WARN(log::kWebSocketTarget, "Cannot load the system's trusted certificates: {}", error_text(ctx_ec));
      opened.ssl_ctx->set_verify_mode(ssl::verify_peer);
      opened.tls = std::make_unique<TlsWs>(std::move(stream), *opened.ssl_ctx);
      auto& tls_stream = opened.tls->next_layer();
      if (!ep.host_is_ip && !SSL_set_tlsext_host_name(tls_stream.native_handle(), ep.host.c_str())) {
        ERR_clear_error();
        result = Error::websocket("Cannot set the TLS server name " + ep.host);
        co_return;
      }
      tls_stream.set_verify_callback(ssl::host_name_verification(ep.host));
      auto [hec] = co_await tls_stream.async_handshake(ssl::stream_base::client, net::as_tuple(net::use_awaitable));
      if (hec) {
        result = Error::websocket(fmt::format("TLS handshake with {} failed: {}", ep.host_header, error_text(hec)));
        co_return;
      }
      hop = co_await ws_handshake(*opened.tls, ep);
    } else {
      opened.plain = std::make_unique<PlainWs>(std::move(stream));
      hop = co_await ws_handshake(*opened.plain, ep);
    }

    if (!hop.ec) {
      result = std::move(opened);
      co_return;
    }
    const unsigned status = hop.response.result_int();
    if (hop.ec != websocket::error::upgrade_declined || status < 300 || status > 399) {
      std::string text = fmt::format("WebSocket handshake with {} failed: {}", ep.host_header, error_text(hop.ec));
      if (status != 0) text += fmt::format(" (HTTP {} {})", status, std::string(hop.response.reason()));
      result = Error::websocket(std::move(text));
      co_return;
    }
    const auto location = hop.response[http::field::location];
    if (location.empty() || redirects >= kMaxRedirects) {
      result = Error::websocket(fmt::format("HTTP error: {} {}{}", status, std::string(hop.response.reason()),
                                            location.empty() ? " without Location" : " (too many redirections)"));
      co_return;
    }
    auto next = redirect_endpoint(ep, std::string_view(location.data(), location.size()));
    if (!next) {
      result = std::move(next).error();
      co_return;
    }
    LOG_DEBUG(log::kWebSocketTarget, "Redirected from {} to {}", ep.url, next->url);
    ep = std::move(*next);
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

// --- the running connection ---------------------------------------------------

class WebSocketConnection::Core {
 public:
  virtual ~Core() = default;
  virtual Result<void> queue_text(std::string text, WebSocketConnection::SendOutcome outcome) = 0;
  virtual Result<void> send_text(std::string_view text) = 0;
  virtual void shutdown() = 0;
  virtual bool is_open() const = 0;
  // Waits, at most `limit`, for the thread to finish its work; joins it when
  // it did, else leaves it to end by itself.
  virtual void release_thread(milliseconds limit) = 0;
  virtual milliseconds close_timeout() const = 0;
};

namespace {

// One frame waiting to be written, and whom to tell the outcome.
struct SendOp {
  std::string text;
  WebSocketConnection::SendOutcome outcome;

  void complete(Result<void> r) {
    if (outcome) outcome(std::move(r));
  }
};

template <class Ws>
class CoreImpl final : public WebSocketConnection::Core, public std::enable_shared_from_this<CoreImpl<Ws>> {
 public:
  CoreImpl(std::unique_ptr<net::io_context> io, std::unique_ptr<ssl::context> ssl_ctx, std::unique_ptr<Ws> ws,
           const ConnectionSettings& settings, Sender<HandlerMessage> handler, WebSocketConnection::TextTaker take)
      : io_(std::move(io)),
        guard_(net::make_work_guard(*io_)),
        ssl_ctx_(std::move(ssl_ctx)),
        ws_(std::move(ws)),
        ping_timer_(*io_),
        write_timer_(*io_),
        sdk_id_(settings.sdk_id),
        pong_interval_(bounded(settings.pong_interval, ConnectionSettings::kDefaultPongInterval)),
        max_pong_misses_(settings.max_pong_misses),
        first_ping_delay_(std::clamp(settings.first_ping_delay, milliseconds::zero(), kLongestWait)),
        send_timeout_(bounded(settings.send_timeout, milliseconds(30'000))),
        close_timeout_(bounded(settings.close_timeout, milliseconds(5'000))),
        handler_(std::move(handler)),
        take_(std::move(take)) {
    beast::get_lowest_layer(*ws_).expires_never();
    ws_->set_option(websocket::stream_base::timeout{close_timeout_, websocket::stream_base::none(), false});
    ws_->read_message_max(0);  // no limit
    ws_->auto_fragment(false);  // one frame per message
    ws_->write_buffer_bytes(kWriteBufferBytes);
    ws_->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      on_control(kind, payload);
    });
  }

  ~CoreImpl() override { ws_->control_callback(); }

  // Starts the read chain and the ping schedule, then the thread.
  Result<void> launch() {
    last_incoming_ = Clock::now();
    net::post(*io_, [this] { start_reading(); });
    net::post(*io_, [this] { start_ping_schedule(); });
    try {
      thread_ = std::thread([self = this->shared_from_this()] { self->run(); });
      io_thread_ = thread_.get_id();
    } catch (const std::exception& e) {
      return Error::websocket(std::string("Cannot start the connection's thread: ") + e.what());
    }
    return ok();
  }

  Result<void> queue_text(std::string text, WebSocketConnection::SendOutcome outcome) override {
    auto op = std::make_unique<SendOp>(SendOp{std::move(text), std::move(outcome)});
    std::lock_guard lk(state_mu_);
    if (!accepting_ || stopping_.load() || ended_.load()) return ConnectionClosed{};
    net::post(*io_, [this, op = std::move(op)]() mutable { enqueue(std::move(op)); });
    return ok();
  }

  Result<void> send_text(std::string_view text) override {
    if (std::this_thread::get_id() == io_thread_) {
      return Error::websocket("A frame cannot be sent from the connection's own thread");
    }
    struct Waiter {
      std::mutex mu;
      std::condition_variable cv;
      std::optional<Result<void>> result;
    };
    auto waiter = std::make_shared<Waiter>();
    TOLVA_CHECK(queue_text(std::string(text), [waiter](Result<void> r) {
      std::lock_guard lk(waiter->mu);
      waiter->result = std::move(r);
      waiter->cv.notify_one();
    }));
    std::unique_lock lk(waiter->mu);
    waiter->cv.wait(lk, [&] { return waiter->result.has_value(); });
    return std::move(*waiter->result);
  }

  void shutdown() override {
    LOG_TRACE(log::kWebSocketTarget, "Shutting down WebSocket connection for SDK {}", sdk_id_text(sdk_id_));
    if (stopping_.exchange(true)) return;
    std::lock_guard lk(state_mu_);
    if (accepting_) net::post(*io_, [this] { on_shutdown(); });
  }

  bool is_open() const override { return !stopping_.load() && !ended_.load(); }

  void release_thread(milliseconds limit) override {
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() == io_thread_) {
      thread_.detach();
      return;
    }
    bool finished = false;
    {
      std::unique_lock lk(finish_mu_);
      finished = finish_cv_.wait_for(lk, limit, [&] { return finished_; });
    }
    // A finished thread only has to let go of its reference and exit: join
    // it, so that nothing of it (OpenSSL's per-thread state included) outlives
    // the connection. One that is still busy ends by itself.
    if (finished) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  milliseconds close_timeout() const override { return close_timeout_; }

 private:
  void run() {
    for (;;) {
      try {
        io_->run();
        break;
      } catch (const std::exception& e) {
        LOG_ERROR(log::kWebSocketTarget, "WebSocket thread of SDK {} caught: {}", sdk_id_text(sdk_id_), e.what());
      }
    }
    std::lock_guard lk(finish_mu_);
    finished_ = true;
    finish_cv_.notify_all();
  }

  // --- reading (I/O thread) ---

  void start_reading() {
    LOG_TRACE(log::kWebSocketTarget, "Starting msg dispatching loop");
    read_next();
  }

  void read_next() {
    if (rx_.capacity() > kKeptReadBufferBytes) rx_ = std::string();
    rx_.clear();
    rx_buf_.emplace(rx_);
    ws_->async_read(*rx_buf_, [this](beast::error_code ec, std::size_t) { on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    rx_buf_.reset();
    if (!ec) {
      last_incoming_ = Clock::now();
      // A copy of the exact size leaves the read buffer its room for the next
      // message (one allocation per message instead of a growing buffer each time).
      std::string text = ws_->got_binary() ? lossy_utf8(std::string(rx_)) : std::string(rx_);
      LOG_TRACE(log::kWebSocketTarget, "received message = Ok(Text({}))", quoted_text(text));
      if (take_ && take_(text)) {
        read_next();
        return;
      }
      if (!handler_.send(HandlerMessage::make_text(std::move(text)))) {
        // Nobody takes the texts any more: close the connection.
        begin_close();
        end_reading();
        return;
      }
      read_next();
      return;
    }
    if (ec == websocket::error::closed) {
      const auto& reason = ws_->reason();
      LOG_TRACE(log::kWebSocketTarget, "received close = CloseFrame {{ code: {}, reason: {} }}", static_cast<int>(reason.code),
                quoted_text(std::string_view(reason.reason.data(), reason.reason.size())));
    } else if (ec == net::error::eof || ec == ssl::error::stream_truncated || ec == net::error::operation_aborted ||
               ec == beast::error::timeout) {
      LOG_DEBUG(log::kWebSocketTarget, "Connection closed: {}", error_text(ec));
    } else {
      LOG_DEBUG(log::kWebSocketTarget, "Error reading from WebSocket for SDK {}: {}", sdk_id_text(sdk_id_), error_text(ec));
    }
    end_reading();
  }

  void on_control(websocket::frame_type kind, beast::string_view payload) {
    if (kind == websocket::frame_type::close) return;  // reported by the read
    last_incoming_ = Clock::now();
    if (kind == websocket::frame_type::ping) {
      // The stream answers with a pong carrying the same payload.
      LOG_TRACE(log::kWebSocketTarget, "received ping = {}", quoted_text(std::string_view(payload.data(), payload.size())));
      LOG_TRACE(log::kWebSocketTarget, "done ping");
    } else {
      LOG_TRACE(log::kWebSocketTarget, "received pong = {}", quoted_text(std::string_view(payload.data(), payload.size())));
    }
  }

  // The reader's end: tell the handler, stop everything else.
  void end_reading() {
    ended_ = true;
    reading_done_ = true;
    LOG_INFO(log::kWebSocketTarget, "Sending shutdown message to message handling loop");
    if (!handler_.send(HandlerMessage::shutdown())) {
      LOG_WARN(log::kWebSocketTarget, "Couldn't send message to transport loop telling it to shut down");
    }
    LOG_TRACE(log::kWebSocketTarget, "Quit loop msg dispatching loop");
    fail_queued();
    stop_pings();
    maybe_finish();
  }

  // --- writing (I/O thread) ---

  void enqueue(std::unique_ptr<SendOp> op) {
    if (stopping_.load() || ended_.load() || close_requested_) {
      op->complete(ConnectionClosed{});
      return;
    }
    queue_.push_back(std::move(op));
    write_next();
  }

  void write_next() {
    if (writing_ || queue_.empty()) return;
    writing_ = true;
    write_started_ = Clock::now();
    ws_->text(true);
    const SendOp* op = queue_.front().get();
    ws_->async_write(net::buffer(op->text.data(), op->text.size()),
                     [this](beast::error_code ec, std::size_t) { on_written(ec); });
    watch_write();
  }

  // The write time limit. One timer watches the write in flight; it is not
  // re-armed for every frame (which would cost a timer update per write): when
  // it expires it checks the write in flight at that moment and, if that write
  // is younger than the limit, waits again until that write's own deadline.
  void watch_write() {
    if (write_watch_armed_) return;
    write_watch_armed_ = true;
    write_timer_.expires_at(write_started_ + send_timeout_);
    write_timer_.async_wait([this](beast::error_code ec) {
      write_watch_armed_ = false;
      if (ec || !writing_ || finishing_) return;
      if (Clock::now() - write_started_ >= send_timeout_) {
        on_write_timeout();
      } else {
        watch_write();
      }
    });
  }

  void on_write_timeout() {
    write_timed_out_ = true;
    LOG_WARN(log::kWebSocketTarget, "A frame could not be written within {} ms; closing the connection of SDK {}",
             send_timeout_.count(), sdk_id_text(sdk_id_));
    // The frame's sender learns why before the connection's end is reported
    // (its call then fails with this, not with the closed connection).
    if (!queue_.empty()) {
      SendOp& op = *queue_.front();
      op.complete(write_timeout_error());
      op.outcome = nullptr;
    }
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  Error write_timeout_error() const {
    return Error::websocket(fmt::format("The frame could not be written within {} ms", send_timeout_.count()));
  }

  void on_written(beast::error_code ec) {
    writing_ = false;
    std::unique_ptr<SendOp> op = std::move(queue_.front());
    queue_.pop_front();
    if (!ec) {
      op->complete(ok());
    } else if (write_timed_out_) {
      op->complete(write_timeout_error());
    } else {
      op->complete(Error::websocket(error_text(ec)));
    }
    if (close_requested_ || ended_.load()) {
      fail_queued();
    } else {
      write_next();
    }
    maybe_finish();
  }

  // Fails the sends that have not started writing.
  void fail_queued() {
    const std::size_t keep = writing_ ? 1 : 0;
    while (queue_.size() > keep) {
      std::unique_ptr<SendOp> op = std::move(queue_.back());
      queue_.pop_back();
      op->complete(ConnectionClosed{});
    }
  }

  // --- ping schedule (I/O thread) ---

  void start_ping_schedule() {
    LOG_INFO(log::kWebSocketTarget, "====start ping pong schedule with pong_inteval={}, and {} ====", seconds_text(pong_interval_),
             max_pong_misses_);
    ping_timer_.expires_after(first_ping_delay_);
    ping_timer_.async_wait([this](beast::error_code) { ping_cycle(); });
  }

  void ping_cycle() {
    if (ping_stop_) {
      LOG_INFO(log::kWebSocketTarget, "====stop ping pong schedule====");
      ping_done_ = true;
      maybe_finish();
      return;
    }
    if (!ping_in_flight_ && !close_requested_ && ws_->is_open()) {
      ping_in_flight_ = true;
      ws_->async_ping({}, [this](beast::error_code) {  // the outcome does not matter: the check below decides
        ping_in_flight_ = false;
        if (close_pending_) start_close();
        maybe_finish();
      });
    }
    ping_sent_ = Clock::now();
    ping_timer_.expires_after(pong_interval_);
    ping_timer_.async_wait([this](beast::error_code ec) { after_interval(ec); });
  }

  void after_interval(beast::error_code ec) {
    if (ec || ping_stop_) {
      ping_cycle();  // writes the stop record
      return;
    }
    if (last_incoming_ >= ping_sent_) {
      pong_misses_ = 0;
      ping_cycle();
      return;
    }
    if (!handler_.send(HandlerMessage::pong_missed())) {
      LOG_WARN(log::kWebSocketTarget, "Couldn't send message to transport loop telling it pong missed");
    }
    ++pong_misses_;
    if (max_pong_misses_ < 1 || pong_misses_ < max_pong_misses_) {
      ping_cycle();
      return;
    }
    LOG_WARN(log::kWebSocketTarget, "decide to be disconnect");
    if (!handler_.send(HandlerMessage::shutdown())) {
      LOG_WARN(log::kWebSocketTarget, "Couldn't send message to transport loop telling it to shut down");
    }
    ping_done_ = true;
    maybe_finish();
  }

  void stop_pings() {
    ping_stop_ = true;
    ping_timer_.cancel();
  }

  // --- closing (I/O thread) ---

  void on_shutdown() {
    stop_pings();
    fail_queued();
    begin_close();
  }

  void begin_close() {
    if (close_requested_) return;
    close_requested_ = true;
    if (!ws_->is_open()) {
      maybe_finish();
      return;
    }
    if (ping_in_flight_) {
      close_pending_ = true;
      return;
    }
    start_close();
  }

  void start_close() {
    close_pending_ = false;
    close_in_flight_ = true;
    ws_->async_close(websocket::close_reason{}, [this](beast::error_code ec) {
      close_in_flight_ = false;
      if (ec && ec != websocket::error::closed && ec != net::error::operation_aborted) {
        LOG_DEBUG(log::kWebSocketTarget, "Couldn't shut down WS connection for SDK {}: {}", sdk_id_text(sdk_id_), error_text(ec));
      }
      maybe_finish();
    });
  }

  // Ends the thread's work once nothing is under way any more.
  void maybe_finish() {
    if (finishing_ || !reading_done_ || !ping_done_ || writing_ || !queue_.empty() || ping_in_flight_ ||
        close_in_flight_) {
      return;
    }
    finishing_ = true;
    {
      std::lock_guard lk(state_mu_);
      accepting_ = false;
    }
    write_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(*ws_).close();
    handler_.reset();
    guard_.reset();
  }

  // Declared first: destroyed last, after everything that uses it.
  std::unique_ptr<net::io_context> io_;
  net::executor_work_guard<net::io_context::executor_type> guard_;
  std::unique_ptr<ssl::context> ssl_ctx_;
  std::unique_ptr<Ws> ws_;
  net::steady_timer ping_timer_;
  net::steady_timer write_timer_;

  const std::optional<std::uint32_t> sdk_id_;
  const milliseconds pong_interval_;
  const std::int64_t max_pong_misses_;
  const milliseconds first_ping_delay_;
  const milliseconds send_timeout_;
  const milliseconds close_timeout_;
  Sender<HandlerMessage> handler_;
  const WebSocketConnection::TextTaker take_;
  std::thread thread_;  // joined or detached by release_thread()
  std::thread::id io_thread_;

  // Shared with the calling threads.
  std::mutex state_mu_;
  bool accepting_ = true;  // posts still reach a running thread
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};
  std::mutex finish_mu_;
  std::condition_variable finish_cv_;
  bool finished_ = false;

  // I/O thread only.
  std::string rx_;
  std::optional<net::dynamic_string_buffer<char, std::char_traits<char>, std::allocator<char>>> rx_buf_;
  std::deque<std::unique_ptr<SendOp>> queue_;
  bool writing_ = false;
  bool write_timed_out_ = false;
  bool write_watch_armed_ = false;
  Clock::time_point write_started_;
  Clock::time_point last_incoming_;
  Clock::time_point ping_sent_;
  std::int64_t pong_misses_ = 0;
  bool ping_stop_ = false;
  bool ping_in_flight_ = false;
  bool ping_done_ = false;
  bool reading_done_ = false;
  bool close_requested_ = false;
  bool close_pending_ = false;
  bool close_in_flight_ = false;
  bool finishing_ = false;
};

template <class Ws>
Result<std::shared_ptr<WebSocketConnection::Core>> start_core(std::unique_ptr<net::io_context> io,
                                                              std::unique_ptr<ssl::context> ssl_ctx,
                                                              std::unique_ptr<Ws> ws,
                                                              const ConnectionSettings& settings,
                                                              Sender<HandlerMessage> handler,
                                                              WebSocketConnection::TextTaker take) {
  auto core = std::make_shared<CoreImpl<Ws>>(std::move(io), std::move(ssl_ctx), std::move(ws), settings,
                                             std::move(handler), std::move(take));
  TOLVA_CHECK(core->launch());
  return std::shared_ptr<WebSocketConnection::Core>(std::move(core));
}

}  // namespace

milliseconds ConnectionSettings::pong_interval_from_seconds(std::uint64_t seconds) {
  const auto longest = static_cast<std::uint64_t>(kLongestWait.count() / 1000);
  return milliseconds(static_cast<std::int64_t>(std::min(seconds, longest)) * 1000);
}

Result<std::shared_ptr<WebSocketConnection>> WebSocketConnection::connect(const std::string& url,
                                                                            const ConnectionSettings& settings,
                                                                            Sender<HandlerMessage> handler,
                                                                            TextTaker take) {
  auto io = std::make_unique<net::io_context>(1);
  Result<Opened> opened = Error::websocket("The opening did not finish");
  const auto deadline = Clock::now() + bounded(settings.connect_timeout, milliseconds(30'000));
  try {
    net::co_spawn(*io, open_stream(url, deadline, opened), [&](std::exception_ptr e) {
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        opened = Error::websocket(std::string("Cannot open the WebSocket: ") + ex.what());
      }
    });
    io->run();
    io->restart();
  } catch (const std::exception& ex) {
    return Error::websocket(std::string("Cannot open the WebSocket: ") + ex.what());
  }
  if (!opened) return std::move(opened).error();

  LOG_INFO(log::kWebSocketTarget, "Successfully connected to WebSocket: {}", url);
  Opened& o = *opened;
  Result<std::shared_ptr<Core>> core =
      o.tls ? start_core(std::move(io), std::move(o.ssl_ctx), std::move(o.tls), settings, std::move(handler),
                         std::move(take))
            : start_core(std::move(io), nullptr, std::move(o.plain), settings, std::move(handler), std::move(take));
  if (!core) return std::move(core).error();
  return std::shared_ptr<WebSocketConnection>(new WebSocketConnection(std::move(*core)));
}

Result<void> WebSocketConnection::queue_text(std::string text, SendOutcome outcome) {
  return core_->queue_text(std::move(text), std::move(outcome));
}

Result<void> WebSocketConnection::send_text(std::string_view text) { return core_->send_text(text); }

void WebSocketConnection::shutdown() { core_->shutdown(); }

bool WebSocketConnection::is_open() const { return core_->is_open(); }

WebSocketConnection::~WebSocketConnection() {
  LOG_INFO(log::kWebSocketTarget, "dropping websocket connection");
  core_->shutdown();
  core_->release_thread(core_->close_timeout() + milliseconds(500));
}

}  // namespace tolva
