#pragma once
// Backend codes of enumerated request fields. The backend knows no member
// names: a request carries each enumerated field as a short code text. Each
// enumeration has one table listing the codes of its first members in
// declaration order; members past the end of the table (UnSupported,
// UnDefined) are sent as their own member names.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "models/enums.h"

namespace tolva {

template <class E>
struct BackendCodes;  // kCodes: std::array<std::string_view, N>, N <= member count

template <class E>
concept HasBackendCodes = requires { BackendCodes<E>::kCodes; };

namespace detail {
template <class... S>
constexpr std::array<std::string_view, sizeof...(S)> code_list(S... s) {
  return {std::string_view(s)...};
}
}  // namespace detail

#define TOLVA_BACKEND_CODES(E, ...)                                                       \
  template <>                                                                             \
  struct BackendCodes<E> {                                                                \
    static constexpr auto kCodes = ::tolva::detail::code_list(__VA_ARGS__);               \
    static_assert(kCodes.size() <= ::tolva::enum_count<E>(), "more codes than members"); \
  }

TOLVA_BACKEND_CODES(Oxtp, "0", "15", "20", "30", "120", "100", "600");
TOLVA_BACKEND_CODES(FutOptMarketType, "1", "2", "31", "32");
TOLVA_BACKEND_CODES(MarketType, "0", "30", "20", "20", "0", "20");
TOLVA_BACKEND_CODES(BSAction, "1", "2");
TOLVA_BACKEND_CODES(CallPut, "1", "2");
TOLVA_BACKEND_CODES(PriceType, "0", "10", "1", "2", "21");
TOLVA_BACKEND_CODES(FutOptPriceType, "0", "10", "15", "21");
TOLVA_BACKEND_CODES(TimeInForce, "0", "10", "20");
TOLVA_BACKEND_CODES(OrderType, "0", "3", "4", "6", "10");
TOLVA_BACKEND_CODES(FutOptOrderType, "0", "1", "6", "4");
// Codes of the condition text (trigger and comparison parts).
TOLVA_BACKEND_CODES(TriggerContent, "BP", "SP", "MP", "TQ", "TV", "TT");
TOLVA_BACKEND_CODES(Operator, "1", "2", "5", "6");

#undef TOLVA_BACKEND_CODES

// The code text of a member; a member without a code gives its own name.
template <HasBackendCodes E>
constexpr std::string_view backend_code(E e) {
  constexpr auto& codes = BackendCodes<E>::kCodes;
  const auto i = static_cast<std::size_t>(e);
  return i < codes.size() ? codes[i] : enum_name(e);
}

constexpr std::string_view oxtp_code(Oxtp v) { return backend_code(v); }
constexpr std::string_view futopt_market_type_code(FutOptMarketType v) { return backend_code(v); }
constexpr std::string_view market_type_code(MarketType v) { return backend_code(v); }
constexpr std::string_view bs_action_code(BSAction v) { return backend_code(v); }
constexpr std::string_view call_put_code(CallPut v) { return backend_code(v); }
constexpr std::string_view price_type_code(PriceType v) { return backend_code(v); }
constexpr std::string_view futopt_price_type_code(FutOptPriceType v) { return backend_code(v); }
constexpr std::string_view time_in_force_code(TimeInForce v) { return backend_code(v); }
constexpr std::string_view order_type_code(OrderType v) { return backend_code(v); }
constexpr std::string_view futopt_order_type_code(FutOptOrderType v) { return backend_code(v); }
constexpr std::string_view trigger_content_code(TriggerContent v) { return backend_code(v); }
constexpr std::string_view operator_code(Operator v) { return backend_code(v); }

// The night-session `lino` of a condition-order tunnel request: "31" for
// FutureNight, "32" for OptionNight, absent for the day sessions and for stock
// requests (no market type).
std::optional<std::string> condition_night_market_code(std::optional<FutOptConditionMarketType> market);

}  // namespace tolva
