#pragma once
// One HTTPS POST of a JSON body with libcurl: the peer's certificate and host
// name are verified (trusted roots from SSL_CERT_FILE when it is set, else the
// system's bundle), only https is spoken, no redirection is followed, and the
// connection and the whole exchange have time limits, so a call never blocks
// without bound.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "errors/result.h"

namespace tolva {

struct HttpsLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  std::size_t max_body_bytes = 1 << 20;  // a longer reply body fails the call
};

struct HttpsReply {
  long status = 0;
  std::string body;
};

// POSTs `body` with the content type "application/json" to `url`. The reply
// is returned whatever its status (a redirection is returned, not followed); a
// transport failure (no connection, an untrusted or misnamed peer, a URL other
// than https, a time-out, a body over the limit) fails with Error::io holding
// libcurl's description of it.
Result<HttpsReply> https_post_json(const std::string& url, std::string_view body, const HttpsLimits& limits);

}  // namespace tolva
