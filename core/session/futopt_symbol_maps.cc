/*
 * Reads the futures/options product lists and fills the session's four lookup maps. add_futures
 * and add_options each take a day list and a night list and hold each map's own mutex while
 * writing to it. They never overwrite a key, so an entry from the day list beats a night entry
 * with the same key.
 */
#include "session/futopt_symbol_maps.h"

#include "records/reply.h"
#include "records/value_readers.h"

namespace tolva {

Result<std::vector<FutOptSymbolMeta>> futopt_symbol_metas_from_reply(const nlohmann::json& reply) {
  return collect_node<FutOptSymbolMeta>(reply, "/NFOMACOMS/NFOMACOMS", ReadFailure::Other);
}

// For example, txsy "" with type "1" and symb "FITX" gives "TX", and symb "F" stays "F". Every
// record with txsy "" and a type other than "1" maps to "", so only the first such record is kept.
std::string future_reverse_key(const FutOptSymbolMeta& meta) {
  if (!meta.txsy.empty()) return meta.txsy;
  if (meta.type == "1") {
    if (meta.symb.size() >= 2 && meta.symb.starts_with("FI")) return meta.symb.substr(2);
    return meta.symb;
  }
  return {};
}

std::int32_t option_multiplier(const FutOptSymbolMeta& meta) { return meta.sptp.value_or(10); }

void FutOptSymbolMaps::add_futures(std::span<const FutOptSymbolMeta> day, std::span<const FutOptSymbolMeta> night) {
  // code_lock stays held while reverse_lock is taken, and both are released at return. Any code
  // that locks both maps must take them in this same order.
  std::lock_guard code_lock(future_code_map.mutex_);
  for (const auto list : {day, night})
    for (const auto& meta : list) future_code_map.map_.try_emplace(meta.symb, meta.txsy);
  std::lock_guard reverse_lock(future_reverse_map.mutex_);
  for (const auto list : {day, night})
    for (const auto& meta : list) {
      std::string key = future_reverse_key(meta);
      // Checking first means a key already present keeps its earlier symb.
      if (!future_reverse_map.map_.contains(key)) future_reverse_map.map_.emplace(std::move(key), meta.symb);
    }
}

void FutOptSymbolMaps::add_options(std::span<const FutOptSymbolMeta> day, std::span<const FutOptSymbolMeta> night) {
  std::lock_guard code_lock(option_code_map.mutex_);
  for (const auto list : {day, night})
    for (const auto& meta : list)
      option_code_map.map_.try_emplace(meta.symb, OptionCode{meta.txsy, option_multiplier(meta)});
  std::lock_guard multiplier_lock(option_multiplier_map.mutex_);
  for (const auto list : {day, night})
    for (const auto& meta : list)
      if (meta.orsy && meta.orsy->empty()) option_multiplier_map.map_.try_emplace(meta.symb, option_multiplier(meta));
}

}  // namespace tolva
