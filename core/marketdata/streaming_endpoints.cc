/*
 * Decides whether a streaming endpoint URL learned from the token exchange may be kept.
 * filter_streaming_endpoint parses the URL with Boost.URL and runs the scheme, user-information,
 * host-suffix and path checks in that order, stopping at the first failure.
 * filter_streaming_endpoints applies it to each member of the service's streaming record. Every
 * refusal goes through ignore, which logs a warning under kTarget with the URL masked by log_form,
 * and an accepted URL is returned as its original text rather than a parsed form.
 */
#include "marketdata/streaming_endpoints.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "logging/log.h"

namespace tolva {
namespace {

constexpr std::string_view kTarget = "sdk_core::tolva::tolva_sdk::auth::auth";

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only lower-case letters are accepted, so the caller lowers the host first. An empty host fails,
// and so do a leading or trailing dot and an empty label such as a..b.
bool is_ldh_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A path segment with its %-escapes decoded (the parser has checked them).
std::string pct_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The endpoint as the log shows it: anything between "://" and an "@" of the
// authority is hidden, so that credentials in a refused URL never reach a log.
std::string log_form(std::string_view url) {
  const auto start = url.find("://");
  if (start == std::string_view::npos) return std::string(url);
  const auto from = start + 3;
  const auto end = std::min(url.find_first_of("/?#", from), url.size());
  const auto at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < from) return std::string(url);
  std::string out(url.substr(0, from));
  out.append("***");
  out.append(url.substr(at));
  return out;
}

void ignore(std::string_view url, std::string_view reason) {
  LOG_WARN(kTarget, "[realtime] ignoring streaming endpoint {}: {}", log_form(url), reason);
}

}  // namespace

bool is_version_segment(std::string_view text) {
  if (text.empty() || text.front() != 'v') return false;
  const std::string_view rest = text.substr(1);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return all_digits(rest);
  return all_digits(rest.substr(0, dot)) && all_digits(rest.substr(dot + 1));
}

std::optional<std::string> filter_streaming_endpoint(std::string_view url, std::string_view domain) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    ignore(url, parsed.error().message());
    return std::nullopt;
  }
  const boost::urls::url_view& u = *parsed;
  if (u.scheme_id() != boost::urls::scheme::wss) {
    ignore(url, "scheme is not wss");
    return std::nullopt;
  }
  if (u.has_userinfo()) {
    ignore(url, "user information is not allowed");
    return std::nullopt;
  }
  std::string host;
  // A host written as an IP literal or in any other non-name form leaves host empty, which
  // is_ldh_name refuses below.
  if (u.host_type() == boost::urls::host_type::name) {
    const std::string_view written = u.encoded_host();
    host.reserve(written.size());
    for (char c : written) host.push_back(lower(c));
  }
  std::string suffix = ".";
  for (char c : domain) suffix.push_back(lower(c));
  // The suffix is a dot followed by the lowered domain, and the host must be strictly longer than
  // it. With domain feed.test, a.feed.test passes, feed.test itself fails, and xfeed.test fails
  // because the dot is missing.
  if (!is_ldh_name(host) || host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    std::string reason = "host is not *.";
    reason.append(domain);
    ignore(url, reason);
    return std::nullopt;
  }
  std::string_view path = u.encoded_path();
  // Only one leading slash is dropped, so for the path //v1 the first segment is empty and v1 is
  // still checked as the second.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  for (;;) {
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (is_version_segment(segment) ||
        (segment.find('%') != std::string_view::npos && is_version_segment(pct_decoded(segment)))) {
      ignore(url, "contains version segment");
      return std::nullopt;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return std::string(url);
}

StreamingEndpoints filter_streaming_endpoints(const std::optional<SdkTokenStreaming>& streaming,
                                              std::string_view domain) {
  StreamingEndpoints out;
  if (!streaming) return out;
  if (streaming->speed) out.speed = filter_streaming_endpoint(*streaming->speed, domain);
  if (streaming->normal) out.normal = filter_streaming_endpoint(*streaming->normal, domain);
  return out;
}

}  // namespace tolva
