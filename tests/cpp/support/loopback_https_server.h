#pragma once
// An HTTPS server on the loopback interface for tests: it records every
// request (method, target, headers in order, body) and answers each with the
// reply it is given, or stays silent so that a client's time limit can be
// seen. Connections are served one request each.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_pki.h"
#include "support/waits.h"

namespace tolva::testing {

struct HttpsRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // The value of a header (name compared without case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpsReplySpec {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
  std::string body;
};

class LoopbackHttpsServer {
 public:
  explicit LoopbackHttpsServer(TlsCertFiles tls);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  std::uint16_t port() const;
  // "https://host:port" followed by `path`.
  std::string url(std::string_view path = "", std::string_view host = "127.0.0.1") const;

  // The reply to later requests; nullopt: read the request and never answer.
  void set_reply(std::optional<HttpsReplySpec> reply);

  // The next request read completely, in arrival order.
  std::optional<HttpsRequest> next_request(std::chrono::milliseconds timeout = kDueWithin);
  // The number of TLS handshakes completed so far.
  int handshakes() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolva::testing
