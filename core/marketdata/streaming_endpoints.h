#pragma once
// The safety filter applied to the streaming endpoints a token exchange
// learns: only a wss URL on a host under the market-data provider's domain,
// without user information and without a version segment in its path, is
// kept, and then exactly as it was written.
#include <optional>
#include <string>
#include <string_view>

#include "marketdata/endpoints.h"
#include "marketdata/token_records.h"

namespace tolva {

// True for "v" followed by one or more ASCII digits, optionally followed by
// one "." and one or more ASCII digits: v1, v10, v2.0 (not v, v., v1., v.1,
// v1.2.3, V1, version, v1a).
bool is_version_segment(std::string_view text);

// `url` unchanged when it passes every rule, else absent with a warning in the
// log (target sdk_core::tolva::tolva_sdk::auth::auth):
// - it parses as a URL;
// - its scheme is wss;
// - it carries no user information;
// - its host is a name of letters, digits, "-" and "." (no "%" escapes), and
//   in lower case ends with "." followed by `domain` (the bare domain fails);
// - no segment of its path (split at "/", after one leading "/"), as written or
//   with its %-escapes decoded, is a version segment.
std::optional<std::string> filter_streaming_endpoint(std::string_view url, std::string_view domain);

// Both members filtered, the speed endpoint first; an absent member (or an
// absent `streaming`) gives absent.
StreamingEndpoints filter_streaming_endpoints(const std::optional<SdkTokenStreaming>& streaming,
                                              std::string_view domain);

}  // namespace tolva
