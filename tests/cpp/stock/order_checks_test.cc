// The stock order checks, the price text rule, the price-change check, the
// user-defined text steps and the query date range, each as a table of cases
// with the texts the user sees.
#include "stock/order_checks.h"

#include <gtest/gtest.h>

#include "stock/date_range.h"
#include "stock/limit_order.h"
#include "stock/user_def.h"

namespace tolva {
namespace order_checks_test {

// "ok" or the display text of the failure.
std::string outcome(const Result<void>& r) { return r ? "ok" : r.error().display(); }

using testing::limit_order;

// The expected texts show the checks run in a fixed order and only the first failure is returned:
// symbol before quantity, the minimum quantity before the market type, the lot unit before the
// 499000 ceiling, and quantity before price.
TEST(StockOrderCheck, FirstFailingCheckDecides) {
  // Copies the valid default limit order, applies one editing lambda and returns the copy, so each
  // case differs from the baseline only in what it edits.
  const auto with = [](auto change) {
    Order o = limit_order();
    change(o);
    return o;
  };
  // Sets market type and quantity together because the quantity limits depend on the market: in
  // the rows below the odd-lot kinds refuse 1000 and more, Common and Fixing need whole thousands
  // up to 499000, and Emg accepts 999 as well as whole thousands.
  const auto qty = [&](MarketType m, std::int64_t q) {
    return with([=](Order& o) {
      o.market_type = m;
      o.quantity = q;
    });
  };
  // The price is optional so the rows can tell an absent price, which gives "Must Provide Price",
  // from an empty text, which fails the text rule instead.
  const auto priced = [&](PriceType t, std::optional<std::string> p) {
    return with([=](Order& o) {
      o.price_type = t;
      o.price = p;
    });
  };
  // Each row carries a name so a failing comparison in the loop reports which row broke.
  const struct {
    const char* name;
    Order order;
    std::string expected;
  } cases[] = {
      {"valid limit order", limit_order(), "ok"},
      {"empty symbol before everything",
       with([](Order& o) {
         // Symbol and quantity are both invalid, yet the symbol text is expected, so the symbol
         // check comes first.
         o.stock_no.clear();
         o.quantity = 0;
       }),
       "Symbol should not be null and empty. Please recheck the symbol input."},
      {"zero quantity", qty(MarketType::Common, 0), "Quantity must >= 1, input is 0"},
      {"negative quantity", qty(MarketType::Odd, -5), "Quantity must >= 1, input is -5"},
      {"zero quantity before the market type", qty(MarketType::UnDefined, 0), "Quantity must >= 1, input is 0"},
      {"odd 999", qty(MarketType::Odd, 999), "ok"},
      {"odd 1000", qty(MarketType::Odd, 1000), "Quantity must < 1000, input is 1000"},
      {"intraday odd 1000", qty(MarketType::IntradayOdd, 1000), "Quantity must < 1000, input is 1000"},
      {"emerging odd 1", qty(MarketType::EmgOdd, 1), "ok"},
      {"emerging odd 5000", qty(MarketType::EmgOdd, 5000), "Quantity must < 1000, input is 5000"},
      {"common 500", qty(MarketType::Common, 500), "Quantity must be multiply of 1000, input is 500"},
      {"common 499000", qty(MarketType::Common, 499000), "ok"},
      {"common 500000", qty(MarketType::Common, 500000), "Quantity must small or equal to 499000, input is 500000"},
      {"common 499500: the unit first", qty(MarketType::Common, 499500),
       "Quantity must be multiply of 1000, input is 499500"},
      {"fixing 1500", qty(MarketType::Fixing, 1500), "Quantity must be multiply of 1000, input is 1500"},
      {"emerging 999", qty(MarketType::Emg, 999), "ok"},
      {"emerging 1500", qty(MarketType::Emg, 1500), "Quantity must be multiply of 1000, input is 1500"},
      {"emerging 2000", qty(MarketType::Emg, 2000), "ok"},
      {"emerging 500000", qty(MarketType::Emg, 500000), "Quantity must small or equal to 499000, input is 500000"},
      {"market type unsupported", qty(MarketType::UnSupported, 1000), "No UnSupported or UnDefined type"},
      {"limit 10.55", priced(PriceType::Limit, "10.55"), "ok"},
      {"limit 10.555", priced(PriceType::Limit, "10.555"),
       "Price should be numbers with up to 2 decimal places, input is 10.555"},
      {"limit 10,5", priced(PriceType::Limit, "10,5"),
       "Price should be numbers with up to 2 decimal places, input is 10,5"},
      {"limit empty text", priced(PriceType::Limit, ""), "Price should be numbers with up to 2 decimal places, input is "},
      {"limit without price", priced(PriceType::Limit, std::nullopt), "Must Provide Price"},
      {"market with price", priced(PriceType::Market, "10"), "Price should be empty"},
      {"market without price", priced(PriceType::Market, std::nullopt), "ok"},
      {"limit up with price", priced(PriceType::LimitUp, "1"), "Price should be empty"},
      {"reference without price", priced(PriceType::Reference, std::nullopt), "ok"},
      {"price type undefined", priced(PriceType::UnDefined, std::nullopt), "No UnSupported or UnDefined type"},
      {"buy/sell undefined", with([](Order& o) { o.buy_sell = BSAction::UnDefined; }),
       "No UnSupported or UnDefined type"},
      {"time in force unsupported", with([](Order& o) { o.time_in_force = TimeInForce::UnSupported; }),
       "No UnSupported or UnDefined type"},
      {"order type undefined", with([](Order& o) { o.order_type = OrderType::UnDefined; }),
       "No UnSupported or UnDefined type"},
      {"the quantity before the price", with([](Order& o) {
         // Quantity 10 on a Common order without a price gives the lot-unit error and not "Must
         // Provide Price", so the quantity is judged before the price.
         o.quantity = 10;
         o.price.reset();
       }),
       "Quantity must be multiply of 1000, input is 10"},
  };
  // outcome maps success to "ok", so valid and failing rows compare against one string column.
  for (const auto& c : cases) EXPECT_EQ(outcome(check_stock_order(c.order)), c.expected) << c.name;

  // The error is OrderCheckError around the order parameter error.
  auto r = check_stock_order(priced(PriceType::Limit, std::nullopt));
  // Stops here on an unexpected success so error() is never read from a successful result.
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is_sdk(SdkError::Kind::OrderCheckError));
}

// Accepted forms include a trailing or leading dot alone with digits, and leading zeros.
TEST(StockOrderCheck, PriceText) {
  for (const char* good : {"12", "12.5", "12.55", "12.", ".5", "0", "0012.10"})
    EXPECT_TRUE(is_valid_price_text(good)) << good;
  // Refused: empty text, a lone dot, two dots, a third decimal, signs, exponents, surrounding
  // spaces, full-width digits and trailing letters.
  for (const char* bad : {"", ".", "1.2.3", "12.555", "-5", "+5", "1e3", " 12", "12 ", "１２", "12.5a"})
    EXPECT_FALSE(is_valid_price_text(bad)) << bad;
}

TEST(StockOrderCheck, PriceChange) {
  using PT = PriceType;
  // Builds a change from the present price type, an optional new price and an optional new type,
  // the three inputs check_modify_price judges.
  const auto change = [](PT present, std::optional<std::string> price, std::optional<PT> type) {
    ModifyPrice m;
    m.price_type = present;
    m.new_price = std::move(price);
    m.new_price_type = type;
    return m;
  };
  // From the rows: with neither a price nor a type it refuses; a price without a new type passes
  // even when it is not a number, so the text rule applies only alongside a new type; Market can
  // be neither the target nor the source of a change; and a price with Market or LimitDown as the
  // new type must be empty.
  const struct {
    ModifyPrice change;
    std::string expected;
  } cases[] = {
      {change(PT::Limit, std::nullopt, std::nullopt), "Not enough parameter to modify price"},
      {change(PT::Limit, std::nullopt, PT::Limit), "Must Provide Price"},
      {change(PT::Limit, std::nullopt, PT::Market), "MarketPrice cannot change from others"},
      {change(PT::Limit, std::nullopt, PT::LimitUp), "ok"},
      {change(PT::Limit, std::nullopt, PT::Reference), "ok"},
      {change(PT::Limit, std::nullopt, PT::UnSupported), "No UnSupported or UnDefined type"},
      {change(PT::Limit, "not a number", std::nullopt), "ok"},
      {change(PT::Limit, "10.5", PT::Limit), "ok"},
      {change(PT::Market, "10.5", PT::Limit), "MarketPrice cannot change to others"},
      {change(PT::Limit, "10.555", PT::Limit), "Price should be numbers with up to 2 decimal places, input is 10.555"},
      {change(PT::Limit, "10", PT::Market), "Price should be empty"},
      {change(PT::Limit, "10", PT::LimitDown), "Price should be empty"},
      {change(PT::Limit, "10", PT::UnDefined), "No UnSupported or UnDefined type"},
  };
  // readable_form labels the failing row, since these rows have no name field.
  for (const auto& c : cases) EXPECT_EQ(outcome(check_modify_price(c.change)), c.expected) << readable_form(c.change);
}

// The two steps run in order on the same order, and the second sees what the first left: for
// "AB-12" the text is already dropped, so truncation reports nothing; an empty text passes both
// unchanged.
TEST(UserDef, CleaningAndCutting) {
  const struct {
    std::optional<std::string> user_def;
    std::optional<std::string> removed;    // what the first step reports
    std::optional<std::string> full;       // what the second step reports
    std::optional<std::string> after;      // the text sent
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"AB-12", "-", std::nullopt, std::nullopt},
      {"ABCDEFGHIJK", std::nullopt, "ABCDEFGHIJK", "ABCDEFGHIJ"},
      {"ABCDEFGHIJ", std::nullopt, std::nullopt, "ABCDEFGHIJ"},
      {"台積", "台積", std::nullopt, std::nullopt},
      {"a b\n\"c\"-", " \n\"\"-", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, ""},
  };
  // A fresh limit order per row keeps the user text the only thing that differs.
  for (const auto& c : cases) {
    Order o = limit_order();
    o.user_def = c.user_def;
    // The first step drops the whole text, not just the bad characters, and returns what it
    // removed; Chinese characters count as invalid.
    EXPECT_EQ(clear_invalid_stock_user_def(o), c.removed) << readable_form(c.user_def);
    EXPECT_EQ(truncate_stock_user_def(o), c.full) << readable_form(c.user_def);
    EXPECT_EQ(o.user_def, c.after) << readable_form(c.user_def);
  }
}

TEST(UserDef, WholeCharacters) {
  // Characters are reported whole, so a multi-byte character is never split into separate bytes.
  EXPECT_EQ(find_invalid_user_def_chars("a台b積1"), "台積");
  // A byte that is not valid UTF-8 is reported as the replacement character, not as the raw byte.
  EXPECT_EQ(find_invalid_user_def_chars(std::string("a\xff" "b")), "\xEF\xBF\xBD");  // U+FFFD
  // Three-byte characters: three fit in 10 bytes, the fourth would not.
  EXPECT_EQ(truncate_user_def("台積電股份"), "台積電");
  // One ASCII byte plus three three-byte characters is exactly 10 bytes; a fourth character would
  // make 13.
  EXPECT_EQ(truncate_user_def("A台積電股"), "A台積電");
  // Text under the limit comes back unchanged.
  EXPECT_EQ(truncate_user_def("short"), "short");
}

// Dates are accepted as eight digits or as year/month/day with one- or two-digit parts, so
// "2024/1/5" becomes 20240105; a bad end fails even when the start is good.
TEST(QueryDateRange, NormalisedAndLimited) {
  using O = std::optional<std::string>;
  // Range rows: 20240101 to 20240131 is 30 days and passes, while 20240201 and 20231231 to
  // 20240131 are 31 days and fail; 20240229 to 20240330 is 30 days in a leap year; an end before
  // the start passes unchanged.
  const struct {
    O start, end;
    std::string expected;  // "start|end" with "-" for absent, or the error text
  } cases[] = {
      {std::nullopt, std::nullopt, "-|-"},
      {"2024/01/05", std::nullopt, "20240105|-"},
      {"20240105", std::nullopt, "20240105|-"},
      {std::nullopt, "2024/1/5", "-|20240105"},
      {"2024-01-05", std::nullopt, "日期格式錯誤"},
      {"20240230", std::nullopt, "日期格式錯誤"},
      {"2024/02/30", std::nullopt, "日期格式錯誤"},
      {"", std::nullopt, "日期格式錯誤"},
      {"2024/01/05x", std::nullopt, "日期格式錯誤"},
      {"20240105 ", std::nullopt, "日期格式錯誤"},
      {"24/01/05", std::nullopt, "日期格式錯誤"},
      {"2024//01/05", std::nullopt, "日期格式錯誤"},
      {"20240101", "2024-01-02", "日期格式錯誤"},
      {"20240101", "20240131", "20240101|20240131"},
      {"20240101", "20240201", "Maximum query period is 30 days. Please adjust the parameters."},
      {"20240201", "20240101", "20240201|20240101"},
      {"19000101", std::nullopt, "19000101|-"},
      {"2024/02/01", "20240301", "20240201|20240301"},
      {"20240229", "20240330", "20240229|20240330"},
      {"20231231", "2024/01/31", "Maximum query period is 30 days. Please adjust the parameters."},
  };
  for (const auto& c : cases) {
    auto r = normalize_date_range(c.start, c.end);
    // On success an absent end prints "-", so both outcomes fit one string.
    const std::string got =
        r ? r->start.value_or("-") + "|" + r->end.value_or("-") : r.error().display();
    EXPECT_EQ(got, c.expected) << readable_form(c.start) << " " << readable_form(c.end);
  }
}

}  // namespace order_checks_test
}  // namespace tolva
