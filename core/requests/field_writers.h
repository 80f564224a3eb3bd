#pragma once
// Request field writers for bodies built key by key (the declared records use
// the same rules through write_fields). Each puts one key with its value into
// the body, replacing an earlier value under that key. A key and its value are
// given in one call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "models/enums.h"
#include "requests/codes.h"
#include "requests/json_text.h"

namespace tolva {

// A text as a JSON string, empty texts too.
inline void serialize_string_value(nlohmann::json& obj, std::string_view key, std::string_view text) {
  obj[std::string(key)] = json_string(text);
}
inline void serialize_named_string_entry(nlohmann::json& obj, std::string_view key, std::string_view text) {
  serialize_string_value(obj, key, text);
}
// An optional text: the JSON string, or null when absent.
inline void serialize_opt_string_value(nlohmann::json& obj, std::string_view key,
                                       const std::optional<std::string>& text) {
  obj[std::string(key)] = text ? json_string(*text) : nlohmann::json(nullptr);
}
inline void serialize_named_opt_string_entry(nlohmann::json& obj, std::string_view key,
                                             const std::optional<std::string>& text) {
  serialize_opt_string_value(obj, key, text);
}
inline void serialize_named_i32_entry(nlohmann::json& obj, std::string_view key, std::int32_t v) {
  obj[std::string(key)] = v;
}
inline void serialize_i64_value(nlohmann::json& obj, std::string_view key, std::int64_t v) {
  obj[std::string(key)] = v;
}
// An optional 64-bit integer: the number, or null when absent.
inline void serialize_opt_i64_value(nlohmann::json& obj, std::string_view key, std::optional<std::int64_t> v) {
  obj[std::string(key)] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}
inline void serialize_txsh_opt_entry(nlohmann::json& obj, std::optional<std::int64_t> lot) {
  serialize_opt_i64_value(obj, "txsh", lot);
}

// The code text of any enumeration with backend codes.
template <HasBackendCodes E>
void serialize_code_value(nlohmann::json& obj, std::string_view key, E e) {
  obj[std::string(key)] = std::string(backend_code(e));
}
// The code text of an optional member, or null when absent.
template <HasBackendCodes E>
void serialize_opt_code_value(nlohmann::json& obj, std::string_view key, std::optional<E> e) {
  obj[std::string(key)] = e ? nlohmann::json(std::string(backend_code(*e))) : nlohmann::json(nullptr);
}

inline void serialize_named_oxtp_entry(nlohmann::json& obj, Oxtp v) { serialize_code_value(obj, "_oxtp", v); }
inline void serialize_futopt_market_type_value(nlohmann::json& obj, std::string_view key, FutOptMarketType v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_market_type_value(nlohmann::json& obj, std::string_view key, MarketType v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_bs_action_value(nlohmann::json& obj, std::string_view key, BSAction v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_price_type_value(nlohmann::json& obj, std::string_view key, PriceType v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_futopt_price_type_value(nlohmann::json& obj, std::string_view key, FutOptPriceType v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_time_in_force_value(nlohmann::json& obj, std::string_view key, TimeInForce v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_order_type_value(nlohmann::json& obj, std::string_view key, OrderType v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_futopt_order_type_value(nlohmann::json& obj, std::string_view key, FutOptOrderType v) {
  serialize_code_value(obj, key, v);
}
inline void serialize_named_opt_bs_action_entry(nlohmann::json& obj, std::string_view key,
                                                std::optional<BSAction> v) {
  serialize_opt_code_value(obj, key, v);
}
inline void serialize_named_opt_call_put_entry(nlohmann::json& obj, std::string_view key,
                                               std::optional<CallPut> v) {
  serialize_opt_code_value(obj, key, v);
}

}  // namespace tolva
