// Order and fill notification bodies: the message text and the record.
#include <gtest/gtest.h>

#include "orders/notifications.h"

namespace tolva {
namespace {

using nlohmann::json;

// The bracketed part comes from txen or tten, passing over a non-string txen, and is followed by a
// string ttec or txec. Without a bracketed part there is no message, though empty strings still
// count. ttck exactly the string "9090" replaces it all with the stabilisation text, and a
// non-object body gives none.
TEST(NotificationMessage, Rule) {
  const std::string stabilised(kPriceStabilisationText);
  const struct {
    json body;
    std::optional<std::string> expected;
  } cases[] = {
      {{{"txen", "A"}, {"txec", "B"}}, "[A]B"},
      {{{"txen", "A"}}, "[A]"},
      {{{"txen", "A"}, {"ttec", "C"}}, "[A]C"},
      {{{"txen", "A"}, {"txec", 1}, {"ttec", "C"}}, "[A]C"},
      {{{"txen", 5}, {"tten", "T"}, {"txec", "B"}}, "[T]B"},
      {{{"tten", "T"}}, "[T]"},
      {{{"txec", "B"}}, std::nullopt},
      {{{"txen", ""}, {"txec", ""}}, "[]"},
      {{{"ttck", "9090"}}, stabilised},
      {{{"txen", "A"}, {"ttck", "9090"}}, stabilised},
      {{{"txen", "A"}, {"ttck", 9090}}, "[A]"},
      {{{"txen", "A"}, {"ttck", "09090"}}, "[A]"},
      {json::array({"txen"}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(notification_message(c.body), c.expected) << c.body;
}

// Smallest stock order body; domn 1 with lino 0 and sess 0 reads as MarketType::Common.
json stock_order() {
  return {{"domn", 1}, {"date", "20240105"}, {"txse", "1"}, {"comp", 6460}, {"sett", "1"}, {"lino", 0},
          {"sess", 0}, {"txen", "委託成功"}};
}

TEST(Notifications, RecordsAndMessages) {
  auto stock = read_stock_order_notification(stock_order());
  ASSERT_TRUE(stock) << stock.error().display();
  EXPECT_EQ(stock->message, "[委託成功]");
  EXPECT_EQ(stock->record.market_type, MarketType::Common);

  json futopt_body = stock_order();
  // domn 2 with lino 1 reads as a futures market, and ttck "9090" sets both the message and the
  // record's error_message to the stabilisation text.
  futopt_body["domn"] = 2;
  futopt_body["lino"] = 1;
  futopt_body["ttck"] = "9090";
  const json kept = futopt_body;
  auto futopt = read_futopt_order_notification(futopt_body);  // the caller's body is left as it was
  ASSERT_TRUE(futopt) << futopt.error().display();
  EXPECT_EQ(futopt_body, kept);
  EXPECT_EQ(futopt->message, std::string(kPriceStabilisationText));
  EXPECT_EQ(futopt->record.market_type, FutOptMarketType::Future);
  EXPECT_EQ(futopt->record.error_message, std::string(kPriceStabilisationText));

  // One body serves both fill readers, since the stock and futures forms share these keys; the
  // stock fill notification carries no message.
  json fill = {{"date", "20240105"}, {"comp", 646}, {"sett", "1"}, {"comm", "A"}, {"symb", "2330"}, {"losh", 1},
               {"txtr", 0},          {"fxse", "F"}, {"agpr", 1},   {"agsh", 1},   {"fxpr", 1},      {"fxtm", "t"}};
  auto stock_fill = read_stock_filled_notification(json(fill));
  ASSERT_TRUE(stock_fill) << stock_fill.error().display();
  EXPECT_FALSE(stock_fill->message);
  EXPECT_EQ(stock_fill->record.stock_no, "2330");
  auto futopt_fill = read_futopt_filled_notification(fill);
  ASSERT_TRUE(futopt_fill) << futopt_fill.error().display();
  EXPECT_EQ(futopt_fill->record.symbol, "2330");
}

// An unreadable body gives the reader's text for the caller to log.
TEST(Notifications, UnreadableBodiesGiveTheReadersText) {
  json no_date = stock_order();
  no_date.erase("date");
  EXPECT_EQ(read_stock_order_notification(no_date).error().display(), "missing field `date`");
  // capu is checked even in a stock-shaped body read by the futures reader, and an undefined code
  // fails the read.
  json bad_capu = stock_order();
  bad_capu["capu"] = 9;
  EXPECT_EQ(read_futopt_order_notification(bad_capu).error().display(), "9 parse CallPut to Enum error");
  // An empty object is refused for its missing date.
  EXPECT_EQ(read_stock_filled_notification(json::object()).error().display(), "missing field `date`");
  EXPECT_EQ(read_futopt_filled_notification(json("x")).error().display(),
            "invalid type: string \"x\", expected struct FutOptFilledData");
}

}  // namespace
}  // namespace tolva
