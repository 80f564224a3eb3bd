/*
 * Walks every enum the visitor exports and reads each member's name back to the member. It then
 * pins how many enums there are and which come first and last, and checks that name lookup is
 * exact in case and spacing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "models/enums.h"

namespace tolva {
namespace enums_test {

TEST(Enums, NamesRoundTripAndOrderHolds) {
  std::vector<std::string_view> names;
  std::size_t members = 0;
  for_each_exported_enum([&]<class E>() {
    names.push_back(EnumTraits<E>::kName);
    for (std::size_t i = 0; i < enum_count<E>(); ++i) {
      // Casting the index relies on members being numbered from 0 with no gaps.
      const auto e = static_cast<E>(i);
      EXPECT_EQ(enum_from_name<E>(enum_name(e)), e) << EnumTraits<E>::kName;
      ++members;
    }
  });
  ASSERT_EQ(names.size(), 26u);
  EXPECT_EQ(names.front(), "FutOptConditionMarketType");
  EXPECT_EQ(names.back(), "ConditionPriceType");
  EXPECT_EQ(enum_name(Market::Unsupported), "Unsupported");
  EXPECT_EQ(enum_from_name<Market>("UnSupported"), std::nullopt);
  EXPECT_EQ(enum_name(ConditionStatus::Type11), "Type11");
  EXPECT_EQ(enum_from_name<Direction>("up"), std::nullopt);
  EXPECT_EQ(enum_from_name<Direction>("Down "), std::nullopt);
  std::string out;
  append_readable(out, Oxtp::UnSupported);
  EXPECT_EQ(out, "UnSupported");
}

}  // namespace enums_test
}  // namespace tolva
