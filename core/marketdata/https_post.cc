/*
 * Performs one JSON POST through libcurl's easy interface and collects the reply body through a
 * size-capped write callback. The process-wide libcurl setup runs once before any handle is made.
 * The handle and the header list are freed by their deleters on every return path. Options are
 * applied in order, and the first one that fails stops the rest.
 */
#include "marketdata/https_post.h"

#include <curl/curl.h>
#include <stdlib.h>

#include <memory>
#include <mutex>

namespace tolva {
namespace {

// call_once makes concurrent first callers wait until a single curl_global_init has run.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state write_body shares with libcurl through CURLOPT_WRITEDATA: the body so far, its cap,
// and whether the cap was hit.
struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool overflow = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // With the 1 MiB default cap (1,048,576) and 1,048,000 bytes held, a 1,000-byte chunk gives
  // 1,049,000, which is over the cap, so the whole chunk is refused and none of it is kept.
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<HttpsReply> https_post_json(const std::string& url, std::string_view body, const HttpsLimits& limits) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Error::io("the HTTP client could not be created");
  CURL* h = easy.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return Error::io("the HTTP client could not be created");

  Sink sink;
  sink.limit = limits.max_body_bytes;
  // libcurl writes its detailed error text here during curl_easy_perform, and the buffer lives for
  // the whole call.
  char error_text[CURL_ERROR_SIZE] = {0};

  CURLcode rc = CURLE_OK;
  // Once an option fails, later set calls do nothing, so rc keeps the first failure.
  const auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl does not read SSL_CERT_FILE itself; without it the bundle it was
  // built with (the system's) applies.
  if (const char* ca_file = ::getenv("SSL_CERT_FILE"); ca_file && *ca_file) set(CURLOPT_CAINFO, ca_file);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(CURLOPT_COPYPOSTFIELDS, body.data());
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_WRITEFUNCTION, &write_body);
  set(CURLOPT_WRITEDATA, &sink);
  // Nothing has been sent yet; the message carries libcurl's text for the first failed option.
  if (rc != CURLE_OK) return Error::io(std::string("the HTTP client could not be set up: ") + curl_easy_strerror(rc));

  rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    // The overflow flag separates a refused chunk from other write errors, so the caller sees the
    // size limit instead of libcurl's generic write error.
    if (sink.overflow) return Error::io("the reply body is longer than " + std::to_string(limits.max_body_bytes) + " bytes");
    std::string text = curl_easy_strerror(rc);
    // error_text was zeroed before the call, so an empty first byte means libcurl left no detail.
    if (error_text[0] != '\0') {
      text.append(": ");
      text.append(error_text);
    }
    text.append(" (");
    text.append(url);
    text.push_back(')');
    return Error::io(std::move(text));
  }
  HttpsReply reply;
  // Any HTTP status, 3xx and 5xx included, is returned as success here; judging reply.status is
  // left to the caller.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(sink.body);
  return reply;
}

}  // namespace tolva
