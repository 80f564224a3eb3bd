#pragma once
// The built-in endpoints of the trading and market-data services, and the
// choice of the market-data WebSocket URL for a streaming mode. The host names
// are build settings (see the top-level CMakeLists.txt).
#include <optional>
#include <string>
#include <string_view>

#include "errors/result.h"

namespace tolva {

// "wss://<trading host>/TASP/XCPXWS": the URL CoreSdk connects to when given none.
std::string trading_ws_url();
// "https://<market-data REST host>/marketdata": the base the token exchange posts to.
std::string realtime_rest_url();
// "wss://<normal-mode streaming host>/marketdata".
std::string realtime_ws_normal_url();
// "wss://<speed-mode streaming host>/marketdata".
std::string realtime_ws_speed_url();
// The domain every accepted streaming endpoint's host lies under.
std::string_view marketdata_domain();

// Streaming endpoints learned by a token exchange (absent: none accepted).
struct StreamingEndpoints {
  std::optional<std::string> speed;
  std::optional<std::string> normal;
  bool operator==(const StreamingEndpoints&) const = default;
};

// The market-data WebSocket URL for `mode` ("speed" or "normal", exact case):
// the learned endpoint of that mode when present, else the built-in one. Any
// other mode fails with "invalid mode: <mode>, expected 'speed' or 'normal'".
Result<std::string> realtime_ws_url(std::string_view mode, const StreamingEndpoints& learned);

}  // namespace tolva
