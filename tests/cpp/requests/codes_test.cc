/*
 * Checks the backend code string that each enum member maps to, and the named field writers that
 * put those codes and other values into a JSON request body. all_codes walks an enum by index from
 * zero up to enum_count and collects backend_code for each index, so every expected vector must
 * list all members in declaration order, including a trailing UnSupported and UnDefined where the
 * enum has them. The second test builds a single body through a series of writers and compares its
 * whole dump at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "requests/codes.h"
#include "requests/field_writers.h"

namespace tolva {
namespace codes_test {

template <class E>
std::vector<std::string_view> all_codes() {
  std::vector<std::string_view> out;
  // This relies on the enum's members being numbered 0 to enum_count minus one with no gaps,
  // because static_cast turns each index straight into a member.
  for (std::size_t i = 0; i < enum_count<E>(); ++i) out.push_back(backend_code(static_cast<E>(i)));
  return out;
}

using Codes = std::vector<std::string_view>;

TEST(BackendCodes, EveryMemberInDeclarationOrder) {
  // Codes can repeat and need not rise in number, for example MarketType maps three members to
  // "20" and two to "0", so the comparison is by position and not as a set.
  EXPECT_EQ(all_codes<Oxtp>(), (Codes{"0", "15", "20", "30", "120", "100", "600", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<FutOptMarketType>(), (Codes{"1", "2", "31", "32", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<MarketType>(), (Codes{"0", "30", "20", "20", "0", "20", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<BSAction>(), (Codes{"1", "2", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<CallPut>(), (Codes{"1", "2", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<PriceType>(), (Codes{"0", "10", "1", "2", "21", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<FutOptPriceType>(), (Codes{"0", "10", "15", "21", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<TimeInForce>(), (Codes{"0", "10", "20", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<OrderType>(), (Codes{"0", "3", "4", "6", "10", "UnSupported", "UnDefined"}));
  EXPECT_EQ(all_codes<FutOptOrderType>(), (Codes{"0", "1", "6", "4", "UnSupported", "UnDefined"}));
  // TriggerContent and Operator have no UnSupported or UnDefined member, so their lists end at the
  // last real code.
  EXPECT_EQ(all_codes<TriggerContent>(), (Codes{"BP", "SP", "MP", "TQ", "TV", "TT"}));
  EXPECT_EQ(all_codes<Operator>(), (Codes{"1", "2", "5", "6"}));
}

TEST(BackendCodes, NamedWritersAndNightMarket) {
  // These lookups sit in static_assert, so they are checked at compile time and only build while
  // the functions stay constexpr.
  static_assert(oxtp_code(Oxtp::BatchOrderList) == "120");
  static_assert(futopt_price_type_code(FutOptPriceType::RangeMarket) == "15");
  EXPECT_EQ(condition_night_market_code(FutOptConditionMarketType::FutureNight), "31");
  EXPECT_EQ(condition_night_market_code(FutOptConditionMarketType::OptionNight), "32");
  // Only the two night variants have a code; the day variants and an absent value all give
  // nullopt.
  EXPECT_EQ(condition_night_market_code(FutOptConditionMarketType::Future), std::nullopt);
  EXPECT_EQ(condition_night_market_code(FutOptConditionMarketType::Option), std::nullopt);
  EXPECT_EQ(condition_night_market_code(std::nullopt), std::nullopt);

  // nlohmann::json objects keep their keys sorted by default, which is why the expected dump is
  // alphabetical and not in write order.
  nlohmann::json body = nlohmann::json::object();
  // The Oxtp writer takes no key and writes under _oxtp; ModifyPrice lands there as "15".
  serialize_named_oxtp_entry(body, Oxtp::ModifyPrice);
  // An absent optional is still written, as null, rather than left out; the same holds for the
  // empty std::optional string further down.
  serialize_named_opt_bs_action_entry(body, "sels", std::nullopt);
  serialize_named_opt_call_put_entry(body, "capu", CallPut::Put);
  serialize_txsh_opt_entry(body, 5);
  // UnSupported is written as its literal name, not as a numeric code.
  serialize_time_in_force_value(body, "txcn", TimeInForce::UnSupported);
  serialize_named_i32_entry(body, "_json", 1);
  const std::optional<std::string> no_price;
  serialize_named_opt_string_entry(body, "txpr", no_price);
  // This empty value is overwritten by the later write to the same key, so only "2330" survives in
  // the dump.
  serialize_string_value(body, "symb", "");
  serialize_futopt_order_type_value(body, "txtr", FutOptOrderType::FdayTrade);
  serialize_string_value(body, "symb", "2330");  // a key written again replaces the value
  EXPECT_EQ(body.dump(),
            R"({"_json":1,"_oxtp":"15","capu":"2","sels":null,"symb":"2330","txcn":"UnSupported","txpr":null,"txsh":5,"txtr":"4"})");
}

}  // namespace codes_test
}  // namespace tolva
