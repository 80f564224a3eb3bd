#include "requests/codes.h"

namespace tolva {

std::optional<std::string> condition_night_market_code(std::optional<FutOptConditionMarketType> market) {
  // Indexed by member position; empty means no night code.
  static constexpr std::array<std::string_view, enum_count<FutOptConditionMarketType>()> kNight{"", "", "31",
                                                                                                  "32"};
  if (!market) return std::nullopt;
  const auto code = kNight[static_cast<std::size_t>(*market)];
  if (code.empty()) return std::nullopt;
  return std::string(code);
}

}  // namespace tolva
