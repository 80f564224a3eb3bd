// The futures/options order result: reading, building and the reply readers.
#include <gtest/gtest.h>

#include <string>

#include "orders/futopt_order_result.h"
#include "support/log_capture.h"

namespace tolva {
namespace {

using nlohmann::json;
// Building the result logs market-type problems under this target.
constexpr const char* kTarget = "sdk_core::tolva::models::futopt::order_result";

// Base object for the tests; the Reading cases show that domn and comp are required keys.
json minimal() { return {{"domn", 2}, {"date", "20240105"}, {"txse", "000123"}, {"comp", 6460}, {"sett", "1234567"}}; }

// Overlays each key of extra onto the copy of base, replacing any key already there.
json with(json base, const json& extra) {
  for (const auto& [k, v] : extra.items()) base[k] = v;
  return base;
}

std::string read_outcome(json v) {
  auto r = futopt_order_result_hidden_from_value(std::move(v));
  return r ? "ok" : r.error().display();
}

// A failed read marks the test failed and yields a default value, so the caller can go on
// checking.
FutOptOrderResultHidden read_ok(json v) {
  auto r = futopt_order_result_hidden_from_value(std::move(v));
  EXPECT_TRUE(r) << r.error().display();
  return r ? std::move(*r) : FutOptOrderResultHidden{};
}

FutOptOrderResult built(const json& extra) { return build_futopt_order_result(read_ok(with(minimal(), extra))); }

// Array form with n slots, holding minimal()'s values at indexes 1, 2, 5, 6 and 7 and null
// elsewhere; slots beyond n are simply left out.
json array_form(std::size_t n) {
  json a = json::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(nullptr);
  if (n > 1) a[1] = 2;
  if (n > 2) a[2] = "20240105";
  if (n > 5) a[5] = "000123";
  if (n > 6) a[6] = 6460;
  if (n > 7) a[7] = "1234567";
  return a;
}

TEST(FutOptOrderResultHidden, Reading) {
  // Unknown keys such as txen are ignored, and a bad XBFTXSTTS does not fail the read. Numeric
  // fields refuse strings, capu and secp fail outside the CallPut codes, and the array form must
  // have exactly 44 elements.
  const struct {
    json value;
    const char* expected;
  } cases[] = {
      {minimal(), "ok"},
      {with(minimal(), {{"txen", 5}, {"XBFTXSTTS", "x"}}), "ok"},
      {json{{"date", "d"}, {"txse", "1"}, {"sett", "1"}}, "missing field `domn`"},
      {json{{"domn", 2}, {"date", "d"}, {"txse", "1"}, {"sett", "1"}}, "missing field `comp`"},
      {with(minimal(), {{"comp", "6460"}}), "invalid type: string \"6460\", expected f64"},
      {with(minimal(), {{"stpr", "1"}}), "invalid type: string \"1\", expected f64"},
      {with(minimal(), {{"exdt", "202406"}}), "invalid type: string \"202406\", expected i64"},
      {with(minimal(), {{"capu", 3}}), "3 parse CallPut to Enum error"},
      {with(minimal(), {{"secp", -1}}), "-1 parse CallPut to Enum error"},
      {array_form(44), "ok"},
      {array_form(43), "invalid length 43, expected struct FutOptOrderResultHidden with 44 elements"},
      {array_form(45), "invalid length 45, expected fewer elements in array"},
      {[] {
         // A null domn slot fails because domn is a required i32.
         json a = array_form(44);
         a[1] = nullptr;
         return a;
       }(),
       "invalid type: null, expected i32"},
      {true, "invalid type: boolean `true`, expected struct FutOptOrderResultHidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome(c.value), c.expected) << c.value.dump();
}

TEST(FutOptOrderResultHidden, Conversions) {
  // comp given as 6460.0 is stored as the text "6460", and stpr 18500 and sesp 185 are divided by
  // ten. Codes follow the reply-code rules, so losh 7 falls back to UnDefined rather than failing.
  const auto h = read_ok(with(minimal(), {{"comp", 6460.0}, {"exdt", 202406}, {"stpr", 18500}, {"sesp", 185},
                                          {"capu", 0}, {"secp", 2}, {"losh", 7}, {"txpt", 15}, {"ttpt", 40},
                                          {"txtr", 4}, {"txpr", 123}, {"txem", 2.7}}));
  EXPECT_EQ(h.comp, "6460");
  EXPECT_EQ(h.exdt, "202406");
  EXPECT_EQ(h.stpr, 1850.0);
  EXPECT_EQ(h.sesp, 18.5);
  EXPECT_EQ(h.capu, CallPut::UnSupported);
  EXPECT_EQ(h.secp, CallPut::Put);
  EXPECT_EQ(h.losh, BSAction::UnDefined);
  EXPECT_EQ(h.txpt, FutOptPriceType::RangeMarket);
  EXPECT_EQ(h.ttpt, FutOptPriceType::UnSupported);
  EXPECT_EQ(h.txtr, FutOptOrderType::FdayTrade);
  EXPECT_EQ(h.txpr, 123.0);
  EXPECT_EQ(h.txem, 2.7);
}

// XBFTXSTTS is read leniently. A wrapper object or a nested array holding the entries yields the
// list, and an empty list stays empty. Any other shape, or an entry that does not read, leaves the
// field absent without failing the result.
TEST(FutOptOrderResultHidden, HistoryListForms) {
  const json entry = {{"tttm", "t"}, {"ttck", "9090"}};
  const struct {
    json value;
    std::optional<std::size_t> entries;
  } cases[] = {
      {json{{"XBFTXSTTS", {entry}}}, 1},
      {json::array({json::array({entry, entry})}), 2},
      {json{{"XBFTXSTTS", json::array()}}, 0},
      {nullptr, std::nullopt},
      {json::object(), std::nullopt},
      {json::array(), std::nullopt},
      {"x", std::nullopt},
      {json{{"XBFTXSTTS", {entry, json{{"tttp", 1}}}}}, std::nullopt},
      {json{{"XBFTXSTTS", {json::array({1, "t", 1, 2, 3, 4, "c", 5})}}}, std::nullopt},  // 8 of 9 elements
  };
  for (const auto& c : cases) {
    // Each value is set under the top-level XBFTXSTTS key, so the first row is a doubly nested
    // object.
    const auto h = read_ok(with(minimal(), {{"XBFTXSTTS", c.value}}));
    ASSERT_EQ(h.xbftxstts.has_value(), c.entries.has_value()) << c.value;
    if (c.entries) {
      EXPECT_EQ(h.xbftxstts->size(), *c.entries) << c.value;
    }
  }
}

// With domn 2 and sess 0, lino 1, 2, 31 and 32 give Future, Option, FutureNight and OptionNight. A
// lino such as 11 or a nonzero sess gives UnSupported, while domn 1 or a lino of 0 gives
// UnDefined. Each of these logs one line with all three values, where missing keys read as 0.
TEST(BuildFutOptOrderResult, MarketTypeRule) {
  const struct {
    json fields;
    FutOptMarketType expected;
    const char* logged;
  } cases[] = {
      {{{"lino", 1}}, FutOptMarketType::Future, nullptr},
      {{{"lino", 2}, {"sess", 0}}, FutOptMarketType::Option, nullptr},
      {{{"lino", 31}}, FutOptMarketType::FutureNight, nullptr},
      {{{"lino", 32}}, FutOptMarketType::OptionNight, nullptr},
      {{{"lino", 11}}, FutOptMarketType::UnSupported, "unsupported MarketType. domn=2, lino=11, sess=0"},
      {{{"lino", 1}, {"sess", 61}}, FutOptMarketType::UnSupported, "unsupported MarketType. domn=2, lino=1, sess=61"},
      {{{"domn", 1}, {"lino", 1}}, FutOptMarketType::UnDefined, "undefined FutOptMarketType. domn=1, lino=1, sess=0"},
      {json::object(), FutOptMarketType::UnDefined, "undefined FutOptMarketType. domn=2, lino=0, sess=0"},
  };
  testing::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    EXPECT_EQ(built(c.fields).market_type, c.expected);
    const auto lines = log.take_messages(kTarget);
    if (c.logged) {
      EXPECT_EQ(lines, std::vector<std::string>{c.logged});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// status follows ttst when it is set (14 and 34 both give 4, while 10 stays 10) and otherwise
// follows txst. is_pre_order is set by txst 0 even when ttst decides the status. ttck exactly
// "9090" gives the stabilisation text ahead of txec; otherwise txec or ttec is used.
TEST(BuildFutOptOrderResult, StatusAndErrorMessage) {
  const std::string stabilised(kPriceStabilisationText);
  const struct {
    json fields;
    std::optional<std::int32_t> status;
    bool pre_order;
    std::optional<std::string> error;
  } cases[] = {
      {{{"ttst", 14}}, 4, false, std::nullopt},
      {{{"ttst", 10}}, 10, false, std::nullopt},
      {{{"txst", 0}}, 0, true, std::nullopt},
      {{{"txst", 0}, {"ttst", 34}}, 4, true, std::nullopt},
      {{{"ttck", "9090"}, {"txec", "x"}}, std::nullopt, false, stabilised},
      {{{"ttck", "9090"}}, std::nullopt, false, stabilised},
      {{{"ttck", "09090"}, {"txec", "x"}}, std::nullopt, false, "x"},
      {{{"ttec", "t"}}, std::nullopt, false, "t"},
  };
  for (const auto& c : cases) {
    const auto r = built(c.fields);
    EXPECT_EQ(r.status, c.status) << c.fields;
    EXPECT_EQ(r.is_pre_order, c.pre_order) << c.fields;
    EXPECT_EQ(r.error_message, c.error) << c.fields;
  }
  // Pins the constant's length in bytes, so any change to the text is caught.
  EXPECT_EQ(std::string(kPriceStabilisationText).size(), 57u);
}

TEST(BuildFutOptOrderResult, FieldsAndHistory) {
  // With tttp 50 and ttov 2, the ttor 1000 shows as 500.0; with tttp 10 it shows as 1000.0, and
  // with ttov 0 it is empty. ttck "9090" puts the stabilisation text in that entry.
  const json entries = {
      {{"tttp", 50}, {"tttm", "t1"}, {"ttor", 1000}, {"ttov", 2}, {"ttra", 3000}, {"ttck", "9090"}, {"ttec", "e"}},
      {{"tttp", 10}, {"tttm", "t2"}, {"ttor", 1000}, {"ttov", 2}, {"ttra", 3000}},
      {{"tttp", 50}, {"tttm", "t3"}, {"ttor", 1000}, {"ttov", 0}},
  };
  // stpr 185000 and sesp 186000 come out as 18500.0 and 18600.0, and the numbers under exdt and
  // seed become text.
  const auto r = built({{"lino", 2}, {"symb", "TXO"}, {"curr", "TWD"}, {"exdt", 202406}, {"stpr", 185000},
                        {"capu", 1}, {"losh", 1}, {"sesy", "TXO2"}, {"seed", 202407}, {"sesp", 186000},
                        {"secp", 2}, {"sels", 2}, {"txsh", 3}, {"txvs", 2}, {"txex", 1}, {"txem", 2.5},
                        {"ttov", 3}, {"tttm", "last"}, {"XBFTXSTTS", {{"XBFTXSTTS", entries}}}});
  EXPECT_EQ(r.symbol, "TXO");
  EXPECT_EQ(r.currency, "TWD");
  EXPECT_EQ(r.expiry_date, "202406");
  EXPECT_EQ(r.strike_price, 18500.0);
  EXPECT_EQ(r.call_put, CallPut::Call);
  EXPECT_EQ(r.buy_sell, BSAction::Buy);
  EXPECT_EQ(r.symbol_leg2, "TXO2");
  EXPECT_EQ(r.expiry_date_leg2, "202407");
  EXPECT_EQ(r.strike_price_leg2, 18600.0);
  EXPECT_EQ(r.call_put_leg2, CallPut::Put);
  EXPECT_EQ(r.buy_sell_leg2, BSAction::Sell);
  EXPECT_EQ(r.lot, 3);
  EXPECT_EQ(r.after_lot, 2);
  EXPECT_EQ(r.filled_lot, 1);
  EXPECT_EQ(r.filled_money, 2.5);
  EXPECT_EQ(r.before_lot, 3);
  EXPECT_EQ(r.last_time, "last");
  // details is the history list, given here in the wrapper-object form.
  ASSERT_TRUE(r.details);
  const std::vector<FutOptOrderDetail> expected = {
      {50, "t1", 2, std::nullopt, 500.0, 3000.0, 3000.0, std::string(kPriceStabilisationText), std::nullopt, "e"},
      {10, "t2", 2, std::nullopt, 1000.0, 3000.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {50, "t3", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  EXPECT_EQ(*r.details, expected);
}

TEST(FutOptOrderResultReplies, NodesAndLists) {
  // The single reader takes the XBFTXORD node. With no node it fails with the text below, and a
  // node that does not read is a ResponseParseError carrying the reader's message.
  EXPECT_EQ(futopt_order_result_from_reply(json{{"XBFTXORD", minimal()}})->account, "1234567");
  EXPECT_EQ(futopt_order_result_from_reply(json::object()).error().display(), "查無資料");
  auto bad = futopt_order_result_from_reply(json{{"XBFTXORD", "x"}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is_sdk(SdkError::Kind::ResponseParseError));
  EXPECT_NE(bad.error().display().find("expected struct FutOptOrderResultHidden"), std::string::npos);

  // The list reader unwraps XBFTXORDS twice and accepts array and object elements side by side.
  // The value reader needs a sequence and fails the whole list on an element that does not read.
  auto list = futopt_order_results_from_reply(json{{"XBFTXORDS", {{"XBFTXORDS", {array_form(44), minimal()}}}}});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(futopt_order_results_from_value(json::object()).error().display(),
            "invalid type: map, expected a sequence");
  EXPECT_EQ(futopt_order_results_from_value(json::array({minimal(), with(minimal(), {{"capu", 5}})})).error().display(),
            "5 parse CallPut to Enum error");
}

}  // namespace
}  // namespace tolva
