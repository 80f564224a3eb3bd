/*
 * Obtains a market-data token for a session and keeps the streaming endpoints the exchange
 * reports. The session-level exchange checks the MarketData permission, wraps the broker request
 * in a closure that reaches the connector through the session, and passes it with the settings to
 * the settings-only exchange. Only on success are both endpoint fields overwritten.
 * realtime_ws_url then reads those fields back.
 */
#include "session/realtime_token.h"

#include <optional>
#include <utility>

#include "connector/operation.h"
#include "requests/auth_records.h"

namespace tolva {

namespace {
inline constexpr WaitOperation<RealtimeAuthRequest> kRealtimeAuth{"Ath3rdAUTHN", std::nullopt, false};
}  // namespace

Result<std::string> exchange_realtime_token(TolvaSdk& sdk, const RealtimeTokenSettings& settings) {
  TOLVA_CHECK(sdk.check_permission(PermissionKey::MarketData));
  // Captures the session by reference, so the closure must not outlive this call; the connector
  // guard is a temporary that is released at the end of the return statement.
  const RealtimeAuthStep broker_step = [&sdk]() -> Result<nlohmann::json> {
    return call(*sdk.connector()->lock(), kRealtimeAuth, RealtimeAuthRequest{});
  };
  TOLVA_TRY(RealtimeToken exchanged, exchange_realtime_token(broker_step, settings));
  // Both fields are overwritten unconditionally, so an endpoint missing from this exchange clears
  // one learned earlier.
  sdk.realtime_speed_url = std::move(exchanged.endpoints.speed);
  sdk.realtime_normal_url = std::move(exchanged.endpoints.normal);
  return std::move(exchanged.token);
}

Result<std::string> realtime_ws_url(const TolvaSdk& sdk, std::string_view mode) {
  return realtime_ws_url(mode, StreamingEndpoints{sdk.realtime_speed_url, sdk.realtime_normal_url});
}

}  // namespace tolva
