/*
 * Builds the service URLs from build-time host settings, appending the /marketdata path to each
 * market-data base, and picks the streaming URL for a mode.
 */
#include "marketdata/endpoints.h"

namespace tolva {

std::string trading_ws_url() { return TOLVA_TRADING_URL; }

std::string realtime_rest_url() { return std::string(TOLVA_MARKETDATA_BASE_URL) + "/marketdata"; }

std::string realtime_ws_normal_url() { return std::string(TOLVA_MARKETDATA_WS_NORMAL_BASE_URL) + "/marketdata"; }

std::string realtime_ws_speed_url() { return std::string(TOLVA_MARKETDATA_WS_SPEED_BASE_URL) + "/marketdata"; }

std::string_view marketdata_domain() { return TOLVA_MARKETDATA_DOMAIN; }

// A learned endpoint wins: with learned.speed set, "speed" returns it unchanged, and an unset one
// falls back to the built-in URL. "Speed" fails, because the comparison is exact.
Result<std::string> realtime_ws_url(std::string_view mode, const StreamingEndpoints& learned) {
  if (mode == "speed") return learned.speed ? *learned.speed : realtime_ws_speed_url();
  if (mode == "normal") return learned.normal ? *learned.normal : realtime_ws_normal_url();
  std::string text = "invalid mode: ";
  text.append(mode);
  text.append(", expected 'speed' or 'normal'");
  return Error::message(std::move(text));
}

}  // namespace tolva
