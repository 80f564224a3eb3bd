/*
 * Runs the market-data token exchange in three stages. The broker step supplies the authorisation
 * text, which is wrapped as {"payload": text} and posted to the configured REST base URL plus
 * kTokenPath. The reply body is then read as an SdkTokenResponse, and its streaming endpoints are
 * filtered against the configured domain. A failure at any stage ends the call with an error, and
 * the success log line carries only the plan and the filtered endpoints.
 */
#include "marketdata/token_exchange.h"
#include "logging/targets.h"

#include "common/readable.h"
#include "logging/log.h"
#include "marketdata/streaming_endpoints.h"
#include "marketdata/token_records.h"
#include "records/reply.h"
#include "requests/auth_records.h"

namespace tolva {
namespace {

constexpr std::string_view kTokenPath = "/v1.0/tolva/auth/sdk-token";

SdkError realtime_error(std::string text) { return SdkError::with_text(SdkError::Kind::RealtimeError, std::move(text)); }

}  // namespace

nlohmann::json realtime_auth_request_body() { return body_object(RealtimeAuthRequest{}); }

RealtimeTokenSettings builtin_realtime_token_settings() {
  return RealtimeTokenSettings{realtime_rest_url(), std::string(marketdata_domain()), HttpsLimits{}};
}

Result<RealtimeToken> exchange_realtime_token(const RealtimeAuthStep& broker_step,
                                              const RealtimeTokenSettings& settings) {
  LOG_INFO(log::kAuthTarget, "[login] exchange_realtime_token");
  auto reply = broker_step();
  if (!reply) return SdkError::with_text(SdkError::Kind::LoginError2, reply.error().display());

  const nlohmann::json* auth = find_node(*reply, "/XPSAUTHN/auth");
  if (!auth || !auth->is_string()) return realtime_error("missing XPSAUTHN/auth in response");
  // Serialises compactly without ASCII escaping; the replace handler puts U+FFFD in place of
  // invalid UTF-8 instead of throwing.
  const std::string body = nlohmann::json{{"payload", auth->get_ref<const std::string&>()}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);

  LOG_INFO(log::kAuthTarget, "[realtime] url= {}", settings.rest_base_url);
  auto posted = https_post_json(settings.rest_base_url + std::string(kTokenPath), body, settings.limits);
  if (!posted) return realtime_error(posted.error().display());
  const std::string url_text = " for url (" + settings.rest_base_url + std::string(kTokenPath) + ")";
  // Status 400 and above is tested before the redirection range, so a 302 is reported as a
  // redirection while a 404 reports its status; codes below 300 go on to the body.
  if (posted->status >= 400) return realtime_error("HTTP status " + std::to_string(posted->status) + url_text);
  // Redirections are never followed: the authorisation text goes to the built-in host only.
  if (posted->status >= 300) return realtime_error("HTTP redirection " + std::to_string(posted->status) + " not followed" + url_text);

  auto response = read_text<SdkTokenResponse>(posted->body);
  if (!response) return SdkError::other("Failed to read JSON: " + response.error().display());

  RealtimeToken out;
  out.endpoints = filter_streaming_endpoints(response->streaming, settings.domain);
  out.plan = std::move(response->plan);
  out.token = std::move(response->token);

  std::string line = "[realtime] token exchanged, plan=";
  append_readable(line, out.plan);
  line.append(", streaming speed=");
  append_readable(line, out.endpoints.speed);
  line.append(" normal=");
  append_readable(line, out.endpoints.normal);
  LOG_INFO(log::kAuthTarget, "{}", line);
  return out;
}

}  // namespace tolva
