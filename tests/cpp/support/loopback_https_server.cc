#include "support/loopback_https_server.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "common/channel.h"

namespace tolva::testing {
namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

std::string lower(std::string_view s) {
  std::string out(s);
  // Converting to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> HttpsRequest::header(std::string_view name) const {
  // Names are compared case-insensitively; with duplicates, the first header wins.
  const std::string want = lower(name);
  for (const auto& [k, v] : headers)
    if (lower(k) == want) return v;
  return std::nullopt;
}

struct LoopbackHttpsServer::Impl : std::enable_shared_from_this<LoopbackHttpsServer::Impl> {
  // The hint 1 matches the single thread that runs this context.
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  ssl::context ssl_ctx{ssl::context::tls_server};
  std::thread thread;
  std::uint16_t port = 0;
  std::atomic<int> handshakes{0};

  std::mutex mu;
  // Starts as a default reply, so requests are answered at once; nullopt makes the server silent.
  std::optional<HttpsReplySpec> reply = HttpsReplySpec{};

  // The I/O thread sends on `first`; next_request receives on `second`.
  std::pair<Sender<HttpsRequest>, Receiver<HttpsRequest>> requests = make_channel<HttpsRequest>();

  // I/O thread only. Connections are kept until the server ends, so that a
  // silent one stays open.
  struct Conn;
  std::vector<std::shared_ptr<Conn>> conns;

  struct Conn : std::enable_shared_from_this<Conn> {
    // A raw pointer, because Impl already owns each Conn through `conns`.
    Impl* server = nullptr;
    boost::beast::ssl_stream<tcp::socket> stream;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;

    Conn(Impl* s, tcp::socket socket) : server(s), stream(std::move(socket), s->ssl_ctx) {}

    void start() {
      // Capturing `self` keeps the connection alive until its handlers finish.
      stream.async_handshake(ssl::stream_base::server, [self = shared_from_this()](const error_code& ec) {
        if (ec) return self->close();
        // Counted only after a successful handshake, so failed TLS attempts are not included.
        ++self->server->handshakes;
        http::async_read(self->stream, self->buffer, self->request,
                         [self](const error_code& ec2, std::size_t) { self->on_request(ec2); });
      });
    }

    void on_request(const error_code& ec) {
      if (ec) return close();
      HttpsRequest seen;
      seen.method = std::string(request.method_string());
      seen.target = std::string(request.target());
      for (const auto& h : request) seen.headers.emplace_back(std::string(h.name_string()), std::string(h.value()));
      seen.body = request.body();
      // Sent before the reply is chosen, so a test sees the request even when the server stays
      // silent.
      server->requests.first.send(std::move(seen));
      std::optional<HttpsReplySpec> spec;
      {
        std::lock_guard lk(server->mu);
        // Copied under the lock so set_reply can run on the test thread at the same time.
        spec = server->reply;
      }
      if (!spec) return;  // silent: the connection stays open until the client gives up
      response.version(11);
      response.result(static_cast<unsigned>(spec->status));
      for (const auto& [k, v] : spec->headers) response.set(k, v);
      // Only one request is read per connection, so the client is told to close.
      response.set(http::field::connection, "close");
      response.body() = spec->body;
      // Sets Content-Length from the body.
      response.prepare_payload();
      // Write errors are ignored; the connection is closed either way.
      http::async_write(stream, response, [self = shared_from_this()](const error_code&, std::size_t) {
        self->close();
      });
    }

    void close() {
      error_code ignored;
      // Errors are ignored, so closing a socket that is already closed is harmless.
      stream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
      stream.next_layer().close(ignored);
    }
  };

  // Re-arms after each accept and stops on the first error, such as the acceptor closing.
  void accept() {
    acceptor.async_accept([self = shared_from_this()](const error_code& ec, tcp::socket socket) {
      if (ec) return;
      auto conn = std::make_shared<Conn>(self.get(), std::move(socket));
      self->conns.push_back(conn);
      conn->start();
      self->accept();
    });
  }
};

LoopbackHttpsServer::LoopbackHttpsServer(TlsCertFiles tls) : impl_(std::make_shared<Impl>()) {
  impl_->ssl_ctx.use_certificate_chain_file(tls.cert_file);
  impl_->ssl_ctx.use_private_key_file(tls.key_file, ssl::context::pem);
  // Port 0 lets the system pick a free port; the actual port is read back after listen.
  const tcp::endpoint ep(net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  // The thread holds its own reference to `impl_`.
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  // Posted so that the acceptor and `conns` are touched only on the I/O thread.
  net::post(impl_->io, [impl = impl_] {
    error_code ignored;
    impl->acceptor.close(ignored);
    for (auto& conn : impl->conns) conn->close();
  });
  // With the acceptor and every socket closed, the pending operations end
  // with errors and nothing starts again: the thread runs out of work.
  impl_->thread.join();
}

std::uint16_t LoopbackHttpsServer::port() const { return impl_->port; }

std::string LoopbackHttpsServer::url(std::string_view path, std::string_view host) const {
  std::string out = "https://";
  out.append(host);
  out.push_back(':');
  out.append(std::to_string(impl_->port));
  out.append(path);
  return out;
}

// Applies to requests read after this; a connection that has already copied the spec keeps the old
// one.
void LoopbackHttpsServer::set_reply(std::optional<HttpsReplySpec> reply) {
  std::lock_guard lk(impl_->mu);
  impl_->reply = std::move(reply);
}

// Gives nullopt when no request arrives within `timeout`.
std::optional<HttpsRequest> LoopbackHttpsServer::next_request(std::chrono::milliseconds timeout) {
  auto r = impl_->requests.second.recv_for(timeout);
  return r.ok() ? std::move(r.value) : std::nullopt;
}

int LoopbackHttpsServer::handshakes() const { return impl_->handshakes; }

}  // namespace tolva::testing
