#pragma once
// Readers of the enumerated fields of backend records. Replies carry codes as
// JSON integers (read as by i64_from_value: a float, a numeric string or any
// other kind fails the record). A table code gives its member; a code the
// backend marks as unsupported gives UnSupported and an info record "{code},
// parse E UnSupported Enum"; any other integer gives UnDefined and "{code},
// parse E Undefined Enum". The tables are those of requests/codes.h.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "models/enums.h"
#include "requests/codes.h"

namespace tolva {

inline constexpr std::string_view kCodeLogTarget = "sdk_core::tolva::models::utils";

// The member of a reply code, logging UnSupported and UnDefined codes.
template <HasReplyCodes E>
E enum_from_reply_code(std::int64_t code);

// Plain readers refuse null; the opt_ readers give absent for null.
Result<BSAction> bs_action_from_code(nlohmann::json&& v);
Result<std::optional<BSAction>> opt_bs_action_from_code(nlohmann::json&& v);
Result<std::optional<PriceType>> opt_price_type_from_code(nlohmann::json&& v);
Result<std::optional<FutOptPriceType>> opt_futopt_price_type_from_code(nlohmann::json&& v);
Result<std::optional<TimeInForce>> opt_time_in_force_from_code(nlohmann::json&& v);
Result<OrderType> order_type_from_code(nlohmann::json&& v);
Result<std::optional<OrderType>> opt_order_type_from_code(nlohmann::json&& v);
Result<FutOptOrderType> futopt_order_type_from_code(nlohmann::json&& v);
Result<std::optional<FutOptOrderType>> opt_futopt_order_type_from_code(nlohmann::json&& v);
// 1 Call, 2 Put, any other integer (0 included) UnDefined.
Result<std::optional<CallPut>> opt_call_put_from_code(nlohmann::json&& v);
// 0 UnSupported (not logged), 1 Call, 2 Put; any other integer is logged as
// undefined and fails the read with "{code} parse CallPut to Enum error".
Result<std::optional<CallPut>> opt_call_put_from_code_strict(nlohmann::json&& v);

// ---------------------------------------------------------------- template bodies

namespace detail {
void log_reply_code(std::string_view enum_name, std::int64_t code, bool unsupported);
}

template <HasReplyCodes E>
E enum_from_reply_code(std::int64_t code) {
  if (auto member = member_of_reply_code<E>(code)) return *member;
  if (is_unsupported_reply_code<E>(code)) {
    detail::log_reply_code(EnumTraits<E>::kName, code, true);
    return E::UnSupported;
  }
  detail::log_reply_code(EnumTraits<E>::kName, code, false);
  return E::UnDefined;
}

}  // namespace tolva
