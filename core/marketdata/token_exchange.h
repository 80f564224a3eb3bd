#pragma once
// The market-data token exchange: an authorisation text obtained from the
// broker over the trading connection is posted over HTTPS to the market-data
// service, which answers with the token, the user's plan and the streaming
// endpoints to use.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "marketdata/endpoints.h"
#include "marketdata/https_post.h"

namespace tolva {

// The body of the broker request "Ath3rdAUTHN" (sent unsigned, without an
// interface code): {"_json":1,"auau":"VESKO"}.
nlohmann::json realtime_auth_request_body();

// The broker step: sends "Ath3rdAUTHN" under the connector's lock and gives
// the reply value that passed the status check, or the call's error.
using RealtimeAuthStep = std::function<Result<nlohmann::json>()>;

struct RealtimeTokenSettings {
  std::string rest_base_url;  // the token is posted to rest_base_url + "/v1.0/tolva/auth/sdk-token"
  std::string domain;         // streaming endpoints must lie under it
  HttpsLimits limits;
};

// The built-in service: realtime_rest_url() and marketdata_domain().
RealtimeTokenSettings builtin_realtime_token_settings();

struct RealtimeToken {
  std::string token;
  std::optional<std::string> plan;
  StreamingEndpoints endpoints;  // the ones that passed the filter
};

// Runs the exchange (the caller has checked the MarketData permission and
// stores `endpoints` in its session on success). Failures, by display text:
// - the broker step fails: "Login Error, " + its text (LoginError2);
// - no string at "/XPSAUTHN/auth": "Realtime Token error, missing XPSAUTHN/auth in response";
// - the HTTPS exchange fails or answers with status 300 or above (a
//   redirection is not followed):
//   "Realtime Token error, " + the HTTP client's description (RealtimeError);
// - the reply body is not an SdkTokenResponse: "Failed to read JSON: " + the reader's message.
// The authorisation text and the token are never logged.
Result<RealtimeToken> exchange_realtime_token(const RealtimeAuthStep& broker_step,
                                              const RealtimeTokenSettings& settings);

}  // namespace tolva
