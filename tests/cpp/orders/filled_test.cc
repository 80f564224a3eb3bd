// Fill records read from the backend.
#include <gtest/gtest.h>

#include <string>

#include "orders/filled.h"

namespace tolva {
namespace {

using nlohmann::json;

// Object form with the backend's short keys; losh 1 and txtr 0 read as Buy and OrderType::Stock.
json stock_fill() {
  return {{"date", "20240105"}, {"comp", 646},  {"sett", "1234567"}, {"comm", "A0001"}, {"symb", "2330"},
          {"losh", 1},          {"txtr", 0},    {"fxse", "F1"},      {"agpr", 580.5},   {"agsh", 1000},
          {"fxpr", 581},        {"fxtm", "093000123"}};
}

// The same record as a futures fill: txtr 2 reads as FutOptOrderType::Auto and agsh drops to 1.
json futopt_fill() {
  json f = stock_fill();
  f["symb"] = "TXFA4";
  f["txtr"] = 2;
  f["agsh"] = 1;
  return f;
}

// Reduces a read to "ok" or the error's display text, so failures compare as plain strings.
template <class T>
std::string outcome(json v) {
  auto r = read_value<T>(std::move(v));
  return r ? "ok" : r.error().display();
}

TEST(FilledData, ReadsBothForms) {
  auto r = filled_data_from_value(stock_fill());
  ASSERT_TRUE(r) << r.error().display();
  // The number 646 under comp comes back as the text "646" and fxpr 581 as 581.0. The slots with
  // no key, seq_no and user_def, are empty.
  EXPECT_EQ(*r, (FilledData{"20240105", "646", "1234567", "A0001", "2330", BSAction::Buy, OrderType::Stock,
                            std::nullopt, "F1", 580.5, 1000, 581.0, "093000123", std::nullopt}));

  // The array form gives the fields by position, with seq_no at index 7 and user_def last; losh 2
  // and txtr 3 read as Sell and Margin.
  json array = {"20240105", 646, "1234567", "A0001", "2330", 2, 3, "S1", "F1", 580.5, 1000, 581, "093000123", nullptr};
  auto a = filled_data_from_value(json(array));
  ASSERT_TRUE(a) << a.error().display();
  EXPECT_EQ(a->buy_sell, BSAction::Sell);
  EXPECT_EQ(a->order_type, OrderType::Margin);
  EXPECT_EQ(a->seq_no, "S1");
  EXPECT_FALSE(a->user_def);

  // Each failure pins the reader's exact text. The array form must have 14 elements, a numeric
  // string is refused where a number is read, and a float is refused where an integer is read.
  const struct {
    json value;
    const char* expected;
  } failures[] = {
      {[] {
         // Thirteen elements: the trailing user_def slot cannot be left out of the array.
         json a = json::array({"20240105", 646, "1234567", "A0001", "2330", 2, 3, "S1", "F1", 580.5, 1000, 581, "t"});
         return a;
       }(),
       "invalid length 13, expected struct FilledData with 14 elements"},
      {[&] {
         json a = array;
         a.push_back(1);
         return a;
       }(),
       "invalid length 15, expected fewer elements in array"},
      {[] {
         json f = stock_fill();
         f.erase("fxtm");
         return f;
       }(),
       "missing field `fxtm`"},
      {[] {
         // comp is read as a number and only then turned into text, so a numeric string is
         // refused.
         json f = stock_fill();
         f["comp"] = "646";
         return f;
       }(),
       "invalid type: string \"646\", expected f64"},
      {[] {
         // agsh is an i32, and a float is refused even when its value is whole.
         json f = stock_fill();
         f["agsh"] = 1.0;
         return f;
       }(),
       "invalid type: floating point `1.0`, expected i32"},
      {[] {
         json f = stock_fill();
         f["losh"] = "1";
         return f;
       }(),
       "invalid type: string \"1\", expected i64"},
      {nullptr, "invalid type: null, expected struct FilledData"},
  };
  for (const auto& f : failures) EXPECT_EQ(outcome<FilledData>(f.value), f.expected) << f.value.dump();

  // Codes outside the known sets do not fail the read: losh 3 becomes UnSupported and txtr 99
  // becomes UnDefined. The unknown key mark is ignored.
  json odd = stock_fill();
  odd["losh"] = 3;
  odd["txtr"] = 99;
  odd["mark"] = "TAIEX";
  auto u = filled_data_from_value(std::move(odd));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->buy_sell, BSAction::UnSupported);
  EXPECT_EQ(u->order_type, OrderType::UnDefined);
}

TEST(FutOptFilledData, OptionalAndDefaultedFields) {
  auto r = futopt_filled_data_from_value(futopt_fill());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->order_type, FutOptOrderType::Auto);
  EXPECT_FALSE(r->expiry_date || r->strike_price || r->call_put || r->symbol_leg2 || r->buy_sell_leg2);

  // stpr and sesp are divided by ten, 125 to 12.5 and 120 to 12.0. exdt 202406 becomes text, and
  // capu 0 reads as UnSupported.
  json legs = futopt_fill();
  legs.update({{"exdt", 202406}, {"stpr", 125}, {"capu", 0}, {"sesy", "TXO2"}, {"seed", 202407}, {"sesp", 120},
               {"secp", 1}, {"sels", 2}});
  auto l = futopt_filled_data_from_value(std::move(legs));
  ASSERT_TRUE(l) << l.error().display();
  EXPECT_EQ(l->expiry_date, "202406");
  EXPECT_EQ(l->strike_price, 12.5);
  EXPECT_EQ(l->call_put, CallPut::UnSupported);
  EXPECT_EQ(l->strike_price_leg2, 12.0);
  EXPECT_EQ(l->call_put_leg2, CallPut::Call);
  EXPECT_EQ(l->buy_sell_leg2, BSAction::Sell);

  const json head = {"20240105", 646, "1234567", "A0001", "TXFA4", 1, 1, nullptr, nullptr, "F1", 580.5, 1, 581, "t"};
  auto array_of = [&](std::size_t n) {
    json a = head;
    while (a.size() < n) a.push_back(nullptr);
    return a;
  };
  // Arrays of 18 to 22 elements read, so the last four slots may be left off. Shorter ones fail
  // against the count of 22, and longer ones are refused.
  const struct {
    std::size_t length;
    const char* expected;
  } lengths[] = {
      {13, "invalid length 13, expected struct FutOptFilledData with 22 elements"},
      {14, "invalid length 17, expected struct FutOptFilledData with 22 elements"},
      {17, "invalid length 17, expected struct FutOptFilledData with 22 elements"},
      {18, "ok"},
      {22, "ok"},
      {23, "invalid length 23, expected fewer elements in array"},
  };
  for (const auto& c : lengths) {
    // Lengths under 14 take a prefix of head; the others pad head with nulls.
    json a = c.length < 14 ? json(std::vector<json>(head.begin(), head.begin() + 13)) : array_of(c.length);
    EXPECT_EQ(outcome<FutOptFilledData>(std::move(a)), c.expected) << c.length;
  }

  // An undefined capu fails the whole read instead of decoding to a fallback member.
  json bad = futopt_fill();
  bad["capu"] = 7;
  EXPECT_EQ(outcome<FutOptFilledData>(bad), "7 parse CallPut to Enum error");
  EXPECT_EQ(outcome<FutOptFilledData>(json::array({1, 2, 3, 4, 5})),
            "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace tolva
