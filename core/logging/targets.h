/*
 * Gathers each module's log target as a constant string, so a record's target is spelled the same
 * everywhere. The target becomes the record's logger name: the program log writes it beside each
 * line. Only records whose target equals kClient or kNotify go to files of their own, and none of
 * these does, so they all land in the program log alone.
 */
#pragma once
// The log targets of the SDK's modules, in one place.
#include <string_view>

namespace tolva::log {

inline constexpr std::string_view kWebSocketTarget = "sdk_core::transport::websocket_connection";
inline constexpr std::string_view kRegistryTarget = "sdk_core::transport::waiting_call_registry";
inline constexpr std::string_view kConnectorTarget = "sdk_core::tolva::ws_connector";
inline constexpr std::string_view kSessionTarget = "sdk_core::tolva::tolva_sdk";
inline constexpr std::string_view kAuthTarget = "sdk_core::tolva::tolva_sdk::auth::auth";
inline constexpr std::string_view kDmaAuthTarget = "sdk_core::tolva::tolva_sdk::auth::dma_auth";
inline constexpr std::string_view kApiKeyAuthTarget = "sdk_core::tolva::tolva_sdk::auth::apikey_auth::apikey_auth";
inline constexpr std::string_view kEventTarget = "sdk_core::tolva::tolva_sdk::event";
inline constexpr std::string_view kStockInfoTarget = "sdk_core::tolva::tolva_sdk::stock::stock_info";
inline constexpr std::string_view kCodeTarget = "sdk_core::tolva::models::utils";
// This model target and kStockHistoryTarget below differ only in their module path, which keeps
// their records apart in the program log.
inline constexpr std::string_view kOrderResultTarget = "sdk_core::tolva::models::stock::order_result";
// The stock order and fill history queries.
inline constexpr std::string_view kStockHistoryTarget = "sdk_core::tolva::tolva_sdk::stock::order_result";
inline constexpr std::string_view kFutOptOrderResultTarget = "sdk_core::tolva::models::futopt::order_result";
inline constexpr std::string_view kCoreSdkTarget = "tolva_js::lib";
// The callback dispatcher logs its loop's start, stop and sink failures under this target.
inline constexpr std::string_view kCallbackTarget = "tolva_js::callback";

}  // namespace tolva::log
