#pragma once
// Backend codes of enumerated fields. The backend knows no member names: a
// request carries each enumerated field as a short code text, a reply as a
// JSON integer. Each enumeration has one table listing the codes of its first
// members in declaration order; members past the end of the table
// (UnSupported, UnDefined) are sent as their own member names. The reply side
// (ReplyCodes below) reads the same codes back as integers and adds only what
// differs: the codes the backend marks as unsupported, and the rare member
// whose reply code is not its request code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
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

// ---------------------------------------------------------------- reply side

// kUnsupported: the reply codes that decode to UnSupported. kReadAs (where
// present): members whose reply code differs from their request code.
template <class E>
struct ReplyCodes;

template <class E>
concept HasReplyCodes = HasBackendCodes<E> && requires { ReplyCodes<E>::kUnsupported; };

namespace detail {
template <class... C>
constexpr std::array<std::int64_t, sizeof...(C)> int_list(C... c) {
  return {static_cast<std::int64_t>(c)...};
}
// A request code as an integer (request codes of reply enumerations are decimal).
constexpr std::int64_t code_integer(std::string_view code) {
  std::int64_t v = 0;
  for (char c : code) v = v * 10 + (c - '0');
  return v;
}
}  // namespace detail

#define TOLVA_REPLY_CODES(E, ...)                                                      \
  template <>                                                                          \
  struct ReplyCodes<E> {                                                               \
    static constexpr auto kUnsupported = ::tolva::detail::int_list(__VA_ARGS__);       \
  }

TOLVA_REPLY_CODES(BSAction, 3, 11, 12, 101, 102);
TOLVA_REPLY_CODES(PriceType, 15, 40, 41);
TOLVA_REPLY_CODES(FutOptPriceType, 1, 2, 40, 41);
TOLVA_REPLY_CODES(TimeInForce, 100);
TOLVA_REPLY_CODES(OrderType, 5, 13, 14);
TOLVA_REPLY_CODES(CallPut);
#undef TOLVA_REPLY_CODES

// Auto is requested as "6" but reported as 2.
template <>
struct ReplyCodes<FutOptOrderType> {
  static constexpr auto kUnsupported = detail::int_list(3, 9);
  static constexpr std::array<std::pair<FutOptOrderType, std::int64_t>, 1> kReadAs{{{FutOptOrderType::Auto, 2}}};
};

// The reply code of a member that has one.
template <HasReplyCodes E>
constexpr std::optional<std::int64_t> reply_code(E e) {
  if constexpr (requires { ReplyCodes<E>::kReadAs; })
    for (const auto& [member, code] : ReplyCodes<E>::kReadAs)
      if (member == e) return code;
  constexpr auto& codes = BackendCodes<E>::kCodes;
  const auto i = static_cast<std::size_t>(e);
  if (i >= codes.size()) return std::nullopt;
  return detail::code_integer(codes[i]);
}

// The member a reply code names, if any (UnSupported codes excluded).
template <HasReplyCodes E>
constexpr std::optional<E> member_of_reply_code(std::int64_t code) {
  for (std::size_t i = 0; i < BackendCodes<E>::kCodes.size(); ++i)
    if (reply_code(static_cast<E>(i)) == code) return static_cast<E>(i);
  return std::nullopt;
}

template <HasReplyCodes E>
constexpr bool is_unsupported_reply_code(std::int64_t code) {
  for (std::int64_t c : ReplyCodes<E>::kUnsupported)
    if (c == code) return true;
  return false;
}

// The night-session `lino` of a condition-order tunnel request: "31" for
// FutureNight, "32" for OptionNight, absent for the day sessions and for stock
// requests (no market type).
std::optional<std::string> condition_night_market_code(std::optional<FutOptConditionMarketType> market);

}  // namespace tolva
