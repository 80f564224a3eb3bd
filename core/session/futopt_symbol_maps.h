#pragma once
// The futures/options symbol maps of a session: the product lists the backend
// gives after each login ("/NFOMACOMS/NFOMACOMS" of a "GetNFOMacomExt" reply),
// read as FutOptSymbolMeta records, and the four maps built from them. The
// maps are filled after every login and never emptied; the first value a key
// gets stays for the life of the session.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "records/record.h"
#include "records/value_readers.h"

namespace tolva {

// One product of a symbol list.
struct FutOptSymbolMeta {
  std::string txsy;                  // trading-symbol code, may be empty
  std::string symb;                  // product symbol
  std::optional<std::int32_t> sptp;  // strike multiplier of an option product
  std::optional<std::string> orsy;
  std::string type;                  // the type number as text ("1"); null gives ""
  bool operator==(const FutOptSymbolMeta&) const = default;
};

constexpr auto describe_record(RecordTag<FutOptSymbolMeta>) {
  return record<FutOptSymbolMeta>("FutOptSymbolMeta", field("txsy", &FutOptSymbolMeta::txsy),
                                  field("symb", &FutOptSymbolMeta::symb), field("sptp", &FutOptSymbolMeta::sptp),
                                  field("orsy", &FutOptSymbolMeta::orsy),
                                  field("type", &FutOptSymbolMeta::type, number_text_or_empty_from_value));
}

// The records of the list at "/NFOMACOMS/NFOMACOMS" of a reply, in order.
// An absent node gives EmptyTargetResponseError; a node that is not an array,
// or the first element that cannot be read, gives OtherError with the read
// message (no record is returned with it).
Result<std::vector<FutOptSymbolMeta>> futopt_symbol_metas_from_reply(const nlohmann::json& reply);

// A futures record's key in future_reverse_map: `txsy` when not empty; else,
// for `type` "1", `symb` without a leading "FI"; else the empty text.
std::string future_reverse_key(const FutOptSymbolMeta& meta);
// An option record's strike multiplier: `sptp`, or 10 when absent.
std::int32_t option_multiplier(const FutOptSymbolMeta& meta);

struct OptionCode {
  std::string txsy;
  std::int32_t multiplier = 0;
  bool operator==(const OptionCode&) const = default;
};

// A map with a lock of its own; keys compared as exact bytes.
template <class V>
class LockedSymbolMap {
 public:
  std::optional<V> find(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

 private:
  friend class FutOptSymbolMaps;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, V, Hash, std::equal_to<>> map_;
};

// The four maps of a session.
class FutOptSymbolMaps {
 public:
  LockedSymbolMap<std::string> future_code_map;     // symb -> txsy
  LockedSymbolMap<std::string> future_reverse_map;  // reverse key -> symb
  LockedSymbolMap<OptionCode> option_code_map;      // symb -> (txsy, multiplier)
  LockedSymbolMap<std::int32_t> option_multiplier_map;  // symb -> multiplier, records whose orsy is ""

  // Fills the futures maps from the Future list, then the FutureNight list
  // (the day records win). Locks future_code_map, then future_reverse_map.
  void add_futures(std::span<const FutOptSymbolMeta> day, std::span<const FutOptSymbolMeta> night);
  // Fills the option maps from the Option list, then the OptionNight list.
  // Locks option_code_map, then option_multiplier_map.
  void add_options(std::span<const FutOptSymbolMeta> day, std::span<const FutOptSymbolMeta> night);
};

}  // namespace tolva
