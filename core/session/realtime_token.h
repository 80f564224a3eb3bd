#pragma once
// The session's side of the market-data token exchange: the permission
// check, the broker step through the session's connector, and the streaming
// endpoints the exchange learns, kept in the session.
#include <string>
#include <string_view>

#include "errors/result.h"
#include "marketdata/token_exchange.h"
#include "session/tolva_sdk.h"

namespace tolva {

// Exchanges the session for a market-data token and returns it:
// 1. PermissionDenied when the API-key permission set lacks MarketData
//    (nothing sent);
// 2. "Ath3rdAUTHN" ({"_json":1,"auau":"VESKO"}, unsigned) under the connector's
//    lock, which is released before the HTTPS request; its failures as
//    "Login Error, " + the failure's text;
// 3. the HTTPS exchange with `settings` (exchange_realtime_token).
// On success both learned streaming endpoints are replaced (an endpoint the
// reply lacks or the filter refuses becomes absent); on failure they stay.
// The logged-in flag is not looked at: the broker's reply decides.
Result<std::string> exchange_realtime_token(TolvaSdk& sdk,
                                            const RealtimeTokenSettings& settings = builtin_realtime_token_settings());

// The market-data WebSocket URL of `mode` ("speed" or "normal"): the
// endpoint learned by the last exchange, else the built-in one. Any other
// mode: "invalid mode: <mode>, expected 'speed' or 'normal'".
Result<std::string> realtime_ws_url(const TolvaSdk& sdk, std::string_view mode);

}  // namespace tolva
