/*
 * Fetches futures/options product lists from the backend and loads them into the session's symbol
 * maps. future_option_mapping sends one request for one market kind through the locked connector
 * and converts the reply. load_symbol_pair fetches a day list and then a night list, and calls the
 * chosen add method only after both have arrived. The two refresh functions choose the kinds and
 * the method. load_symbol_maps runs the option load and then the futures load, discarding their
 * results.
 */
#include "session/symbol_map_loading.h"

#include <chrono>
#include <optional>
#include <utility>

#include "common/clock.h"
#include "connector/operation.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "models/enum_traits.h"
#include "requests/command.h"
#include "requests/service_records.h"

namespace tolva {

namespace {

inline constexpr WaitOperation<Command<FutOptItems>> kFutOptItems{"GetNFOMacomExt", "TAOBOConMgmt", false};
constexpr const char* kFutOptItemsMarket = "TAIMEX";

// The member-function pointer lets one helper feed either map family; if the day request fails,
// TOLVA_TRY returns before the night request is sent.
Result<void> load_symbol_pair(TolvaSdk& sdk, FutOptMarketType day_kind, FutOptMarketType night_kind,
                              void (FutOptSymbolMaps::*add)(std::span<const FutOptSymbolMeta>,
                                                            std::span<const FutOptSymbolMeta>)) {
  TOLVA_TRY(const std::vector<FutOptSymbolMeta> day, future_option_mapping(sdk, day_kind));
  TOLVA_TRY(const std::vector<FutOptSymbolMeta> night, future_option_mapping(sdk, night_kind));
  (sdk.symbol_maps.*add)(day, night);
  return {};
}

}  // namespace

Result<std::vector<FutOptSymbolMeta>> future_option_mapping(TolvaSdk& sdk, FutOptMarketType kind) {
  if (!sdk.logged_in()) return SdkError::of(SdkError::Kind::NotLoginError);
  LOG_DEBUG(log::kStockInfoTarget, "[future_option_mapping] {}", enum_name(kind));
  // Only the call is timed, and the time is logged before the error check, so failed requests are
  // logged too.
  const auto started = std::chrono::steady_clock::now();
  const Command<FutOptItems> body{std::nullopt, std::nullopt, FutOptItems{kind, kFutOptItemsMarket}, 1};
  auto reply = call(*sdk.connector()->lock(), kFutOptItems, body);
  LOG_INFO(log::kClient, "[future_option_mapping]: {}",
           clock::duration_text(std::chrono::steady_clock::now() - started));
  // The call's error is passed up unchanged; conversion runs only on a successful reply.
  if (!reply) return std::move(reply).error();
  return futopt_symbol_metas_from_reply(*reply);
}

Result<void> refresh_futopt_mapping(TolvaSdk& sdk) {
  return load_symbol_pair(sdk, FutOptMarketType::Future, FutOptMarketType::FutureNight, &FutOptSymbolMaps::add_futures);
}

Result<void> refresh_futopt_mapping_by_symbol(TolvaSdk& sdk) {
  return load_symbol_pair(sdk, FutOptMarketType::Option, FutOptMarketType::OptionNight, &FutOptSymbolMaps::add_options);
}

void load_symbol_maps(Guarded<TolvaSdk>& session) {
  // Each lock() guard is a temporary that is released at the end of its statement, so the second
  // load takes the session lock afresh.
  static_cast<void>(refresh_futopt_mapping_by_symbol(*session.lock()));
  static_cast<void>(refresh_futopt_mapping(*session.lock()));
}

}  // namespace tolva
