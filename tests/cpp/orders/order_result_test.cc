// The stock order result: reading the backend record, building the SDK
// record, the reply readers and the readable form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "orders/order_result.h"
#include "support/log_capture.h"

namespace tolva {
namespace {

using nlohmann::json;
// Log target under which build_order_result writes its market-type messages; the MarketType test
// takes only lines logged under this target.
constexpr const char* kTarget = "sdk_core::tolva::models::stock::order_result";

// The smallest object that reads: the five required members domn, date, txse, comp and sett. comp
// is given as a number because the reader takes it as f64 and keeps it as text, so 6460 becomes
// "6460".
json minimal() { return {{"domn", 1}, {"date", "20240105"}, {"txse", "000123"}, {"comp", 6460}, {"sett", "9809789"}}; }

// Copies each member of extra onto base, replacing a key of the same name, so a case states only
// the fields it changes; a null in extra is stored as null, not removed.
json with(json base, const json& extra) {
  for (const auto& [k, v] : extra.items()) base[k] = v;
  return base;
}

// "ok" or the read error's text.
std::string read_outcome(json v) {
  // Folds success and failure into one string so a table can compare exact error texts and "ok" in
  // the same column.
  auto r = order_result_hidden_from_value(std::move(v));
  return r ? "ok" : r.error().display();
}

// Reads a record that the test expects to be readable.
OrderResultHidden read_ok(json v) {
  auto r = order_result_hidden_from_value(std::move(v));
  // On failure this records the read error's text but does not stop the test; a default record is
  // returned so later checks still run and report.
  EXPECT_TRUE(r) << r.error().display();
  return r ? std::move(*r) : OrderResultHidden{};
}

// Reads minimal() with the overrides applied, then builds the SDK record from the hidden one.
// Every building test goes through here, so the five required fields are always present.
OrderResult built(const json& extra) { return build_order_result(read_ok(with(minimal(), extra))); }

// ---------------------------------------------------------------- reading

TEST(OrderResultHidden, MinimalObjectLeavesEveryOptionalAbsent) {
  // "extra" is unknown and "TXSE" differs only in case; both are skipped, and the lowercase txse
  // from minimal() still supplies the required field.
  const auto h = read_ok(with(minimal(), {{"extra", 1}, {"TXSE", "x"}}));
  EXPECT_EQ(h.domn, 1);
  EXPECT_EQ(h.comp, "6460");
  // minimal() sets none of these optional members, so each must read as absent rather than as a
  // default value.
  EXPECT_FALSE(h.oxtp || h.lino || h.sess || h.comm || h.losh || h.txpt || h.txem || h.xbftxstts || h.txec);
}

// Each row holds an input and the exact text of the first error the reader reports for it.
TEST(OrderResultHidden, ObjectFormFailures) {
  const struct {
    json value;
    const char* expected;
  } cases[] = {
      {json{{"txse", "1"}, {"comp", 1}, {"sett", "1"}}, "missing field `domn`"},
      {json::object(), "missing field `domn`"},
      {with(minimal(), {{"comp", "6460"}}), "invalid type: string \"6460\", expected f64"},
      {with(minimal(), {{"comp", nullptr}}), "invalid type: null, expected f64"},
      {with(minimal(), {{"domn", nullptr}}), "invalid type: null, expected i32"},
      {with(minimal(), {{"date", 20240105}}), "invalid type: integer `20240105`, expected a string"},
      {with(minimal(), {{"txsh", 1.0}}), "invalid type: floating point `1.0`, expected i64"},
      {with(minimal(), {{"txst", "0"}}), "invalid type: string \"0\", expected i32"},
      {with(minimal(), {{"lino", 2147483648ll}}), "invalid value: integer `2147483648`, expected i32"},
      {with(minimal(), {{"losh", 1.0}}), "invalid type: floating point `1.0`, expected i64"},
      {with(minimal(), {{"txem", "12"}}), "invalid type: string \"12\", expected f64"},
      {with(minimal(), {{"txpr", "12.5"}}), "invalid type: string \"12.5\", expected f64"},
      // keys match byte for byte: near misses are skipped
      {[] {
         // Removes the real txse and adds three keys that are close to it but not equal, so the
         // required field is still missing.
         json v = minimal();
         v.erase("txse");
         v["txse "] = "1";
         v["TXSE"] = "1";
         v["txsex"] = "1";
         return v;
       }(),
       "missing field `txse`"},
      // members are read in key order: the bad `comp` is met before the bad `txst`
      {with(minimal(), {{"comp", "x"}, {"txst", "x"}}), "invalid type: string \"x\", expected f64"},
      {nullptr, "invalid type: null, expected struct OrderResultHidden"},
      {"text", "invalid type: string \"text\", expected struct OrderResultHidden"},
  };
  // On a mismatch, the input is printed as JSON so the failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(read_outcome(c.value), c.expected) << c.value.dump();
}

TEST(OrderResultHidden, ValuesAsRead) {
  // This shows how the reader converts values. A comp of 6460.0 still gives "6460". losh 1 maps to
  // Buy. A txpt code it does not know (99) maps to UnDefined. An integer txpr of 12 reads as 12.0.
  // A null mark is absent.
  const auto h = read_ok(with(minimal(), {{"comp", 6460.0}, {"losh", 1}, {"txpt", 99}, {"txpr", 12}, {"mark", nullptr}}));
  EXPECT_EQ(h.comp, "6460");
  EXPECT_EQ(h.losh, BSAction::Buy);
  EXPECT_EQ(h.txpt, PriceType::UnDefined);
  EXPECT_EQ(h.txpr, 12.0);
  EXPECT_FALSE(h.mark);
}

TEST(OrderResultHidden, FilledMoneyIsRoundedHalfAwayFromZeroAndHeldInRange) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    json value;
    std::optional<std::int64_t> expected;
  } cases[] = {{12.5, 13},  {-12.5, -13}, {2.4999, 2},   {7, 7},   {0.5, 1},
               {1e19, kMax}, {-1e19, kMin}, {9.3e18, kMax}, {nullptr, std::nullopt}};
  // Each row puts its value in txem and compares the rounded result.
  for (const auto& c : cases) EXPECT_EQ(read_ok(with(minimal(), {{"txem", c.value}})).txem, c.expected) << c.value;
}

// The history member is a wrapper around the entry list. Whenever the wrapper or any entry cannot
// be read, the whole list is absent and the record still reads (read_ok is used in every row). It
// is never a read error. An empty inner array gives a present, empty list.
TEST(OrderResultHidden, HistoryListIsAbsentWhenItCannotBeRead) {
  const json entry = {{"tttp", 10}, {"tttm", "093000"}};
  const struct {
    json value;
    std::optional<std::size_t> entries;  // absent: no list
  } cases[] = {
      {nullptr, std::nullopt},
      {5, std::nullopt},
      {"x", std::nullopt},
      {json::object(), std::nullopt},
      {json{{"XBFTXSTTS", nullptr}}, std::nullopt},
      {json{{"XBFTXSTTS", json::array()}}, 0},
      {json{{"XBFTXSTTS", {entry, entry}}, {"other", 1}}, 2},
      {json::array({json::array({entry})}), 1},                           // the wrapper's array form
      {json::array(), std::nullopt},                                      // wrapper of no element
      {json::array({json::array(), 1}), std::nullopt},                    // wrapper of two elements
      {json{{"XBFTXSTTS", entry}}, std::nullopt},                         // one entry, not a list
      {json{{"XBFTXSTTS", {entry, json{{"tttp", 1}}}}}, std::nullopt},    // second entry lacks tttm
      {json{{"XBFTXSTTS", {json::array({1, "t", 1, 2, 3.5, 4, 5})}}}, std::nullopt},  // 7 of 8 elements
  };
  for (const auto& c : cases) {
    // The row's value is the wrapper itself, so the record's XBFTXSTTS member holds an object that
    // has its own XBFTXSTTS key.
    const auto h = read_ok(with(minimal(), {{"XBFTXSTTS", c.value}}));
    // ASSERT stops the row here, so the size check below never dereferences an absent list.
    ASSERT_EQ(h.xbftxstts.has_value(), c.entries.has_value()) << c.value;
    if (c.entries) {
      EXPECT_EQ(h.xbftxstts->size(), *c.entries) << c.value;
    }
  }
}

// An entry can be an 8-element array in field order. The integer 1000 is read as the double
// 1000.0, and a null in the fourth slot gives an absent value.
TEST(OrderResultHidden, HistoryEntryInArrayForm) {
  const auto h = read_ok(with(minimal(), {{"XBFTXSTTS", {{"XBFTXSTTS", {json::array({50, "t", 4, nullptr, 1000, 600.5, 30, "e"})}}}}}));
  ASSERT_TRUE(h.xbftxstts);
  EXPECT_EQ(h.xbftxstts->at(0), (OrderDetailHidden{50, "t", 4, std::nullopt, 1000.0, 600.5, 30, "e"}));
}

// Builds the array form of a record with n slots, all null except the required ones. domn is at
// index 1, date at 2, txse at 5, comp at 6 and sett at 7. A slot is filled only when it exists, so
// short arrays test the length checks.
json array_form(std::size_t n) {
  json a = json::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(nullptr);
  if (n > 1) a[1] = 1;
  if (n > 2) a[2] = "20240105";
  if (n > 5) a[5] = "000123";
  if (n > 6) a[6] = 6460;
  if (n > 7) a[7] = "9809789";
  return a;
}

// The array form needs 34 elements. The 34th, the history list, may be left off. Shorter arrays
// fail with a length error, and a 35th element is rejected as one too many.
TEST(OrderResultHidden, ArrayFormLengths) {
  const struct {
    std::size_t length;
    const char* expected;
  } cases[] = {
      {34, "ok"},
      {33, "ok"},  // the history list may be left out
      {32, "invalid length 32, expected struct OrderResultHidden with 34 elements"},
      {25, "invalid length 26, expected struct OrderResultHidden with 34 elements"},
      {19, "invalid length 21, expected struct OrderResultHidden with 34 elements"},
      {12, "invalid length 14, expected struct OrderResultHidden with 34 elements"},
      {0, "invalid length 0, expected struct OrderResultHidden with 34 elements"},
      {35, "invalid length 35, expected fewer elements in array"},
  };
  // Each row prints its length on failure.
  for (const auto& c : cases) EXPECT_EQ(read_outcome(array_form(c.length)), c.expected) << c.length;

  // In the full array form the history slot is null, so the list is absent while the required
  // fields read as in the object form.
  auto h = read_ok(array_form(34));
  EXPECT_EQ(h.date, "20240105");
  EXPECT_EQ(h.comp, "6460");
  EXPECT_FALSE(h.xbftxstts);
}

// ---------------------------------------------------------------- building

TEST(BuildOrderResult, MarketTypeRule) {
  // Each row holds fields over minimal(), where domn is 1, and the expected market type and log
  // line. Some rows combine lino and sess to give Common, Fixing, IntradayOdd or Odd. Other pairs
  // give UnDefined or UnSupported and log a line with domn, lino and sess. A mark of exactly
  // "TAIEMG" (case matters) turns Common into Emg and IntradayOdd into EmgOdd. This happens even
  // after an unsupported line was logged for sess 61. Without lino or sess the record shows
  // UnSupported. The log, where one is written, treats the missing values as 0.
  const struct {
    json fields;
    MarketType expected;
    const char* logged;  // nullptr: nothing
  } cases[] = {
      {{{"lino", 0}, {"sess", 0}}, MarketType::Common, nullptr},
      {{{"lino", 30}, {"sess", 0}}, MarketType::Fixing, nullptr},
      {{{"lino", 20}, {"sess", 0}}, MarketType::IntradayOdd, nullptr},
      {{{"lino", 20}, {"sess", 1}}, MarketType::Odd, nullptr},
      {{{"lino", 0}, {"sess", 1}}, MarketType::UnDefined, "undefined MarketType. domn=1, lino=0, sess=1"},
      {{{"lino", 40}, {"sess", 7}}, MarketType::UnSupported, "unsupported MarketType. domn=1, lino=40, sess=7"},
      {{{"lino", 0}, {"sess", 61}}, MarketType::UnSupported, "unsupported MarketType. domn=1, lino=0, sess=61"},
      {{{"lino", 20}, {"sess", 0}, {"mark", "TAIEMG"}}, MarketType::EmgOdd, nullptr},
      {{{"lino", 0}, {"sess", 0}, {"mark", "TAIEMG"}}, MarketType::Emg, nullptr},
      {{{"lino", 0}, {"sess", 0}, {"mark", "taiemg"}}, MarketType::Common, nullptr},
      {{{"lino", 20}, {"sess", 61}, {"mark", "TAIEMG"}}, MarketType::EmgOdd,
       "unsupported MarketType. domn=1, lino=20, sess=61"},
      {{{"domn", 2}, {"lino", 12}, {"sess", 0}}, MarketType::UnSupported,
       "unsupported MarketType. domn=2, lino=12, sess=0"},
      {{{"domn", 2}, {"lino", 1}, {"sess", 0}}, MarketType::UnDefined, "undefined MarketType. domn=2, lino=1, sess=0"},
      // without lino or sess the record says UnSupported, whatever the rule gave
      {{{"lino", 0}}, MarketType::UnSupported, nullptr},
      {{{"sess", 0}, {"mark", "TAIEMG"}}, MarketType::UnSupported, nullptr},
      {{{"domn", 2}}, MarketType::UnSupported, "undefined MarketType. domn=2, lino=0, sess=0"},
  };
  // Each case compares the lines taken since the previous case, so take_messages must leave
  // nothing behind for the next row.
  testing::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    const auto r = built(c.fields);
    EXPECT_EQ(r.market_type, c.expected);
    const auto lines = log.take_messages(kTarget);
    if (c.logged) {
      EXPECT_EQ(lines, std::vector<std::string>{c.logged});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// ttst takes precedence over txst for status. The table pins 24 and 104 to 4, while 20 and -4 pass
// through as they are. In these rows, is_pre_order is true exactly where txst is 0. last_time
// prefers tttm over txtm and is "" when both are missing. error_message prefers txec over ttec.
TEST(BuildOrderResult, StatusPreOrderLastTimeAndErrorMessage) {
  const struct {
    json fields;
    std::optional<std::int32_t> status;
    bool pre_order;
    std::string last_time;
    std::optional<std::string> error;
  } cases[] = {
      {json::object(), std::nullopt, false, "", std::nullopt},
      {{{"ttst", 24}}, 4, false, "", std::nullopt},
      {{{"ttst", 104}, {"txst", 0}}, 4, true, "", std::nullopt},
      {{{"ttst", 20}}, 20, false, "", std::nullopt},
      {{{"ttst", -4}}, -4, false, "", std::nullopt},
      {{{"txst", 10}}, 10, false, "", std::nullopt},
      {{{"txst", 0}}, 0, true, "", std::nullopt},
      {{{"txtm", "b"}}, std::nullopt, false, "b", std::nullopt},
      {{{"tttm", "a"}, {"txtm", "b"}}, std::nullopt, false, "a", std::nullopt},
      {{{"ttec", "t"}}, std::nullopt, false, "", "t"},
      {{{"ttec", "t"}, {"txec", "x"}}, std::nullopt, false, "", "x"},
  };
  for (const auto& c : cases) {
    const auto r = built(c.fields);
    EXPECT_EQ(r.status, c.status) << c.fields;
    EXPECT_EQ(r.is_pre_order, c.pre_order) << c.fields;
    EXPECT_EQ(r.last_time, c.last_time) << c.fields;
    EXPECT_EQ(r.error_message, c.error) << c.fields;
  }
}

TEST(BuildOrderResult, FieldsMovedOver) {
  const auto r = built({{"_oxtp", 0},   {"lino", 0},     {"sess", 0},     {"comm", "A0001"}, {"asty", 0},
                        {"mark", "TAIEX"}, {"symb", "2330"}, {"losh", 2},  {"txpt", 0},       {"txpr", 580.5},
                        {"txsh", 2000}, {"txcn", 0},     {"txtr", 3},     {"ttpt", 10},      {"txvp", 581},
                        {"txun", 1000}, {"txvs", 1000},  {"txex", 1000},  {"txem", 580500},  {"ttov", 2000},
                        {"ttor", 580},  {"clor", "memo"}});
  EXPECT_EQ(r.function_type, 0);
  EXPECT_EQ(r.date, "20240105");
  EXPECT_EQ(r.seq_no, "000123");
  EXPECT_EQ(r.branch_no, "6460");
  EXPECT_EQ(r.account, "9809789");
  EXPECT_EQ(r.order_no, "A0001");
  EXPECT_EQ(r.market, "TAIEX");
  EXPECT_EQ(r.stock_no, "2330");
  EXPECT_EQ(r.buy_sell, BSAction::Sell);
  EXPECT_EQ(r.price_type, PriceType::Limit);
  EXPECT_EQ(r.price, 580.5);
  EXPECT_EQ(r.quantity, 2000);
  EXPECT_EQ(r.time_in_force, TimeInForce::ROD);
  EXPECT_EQ(r.order_type, OrderType::Margin);
  EXPECT_EQ(r.after_price_type, PriceType::Market);
  EXPECT_EQ(r.after_price, 581.0);
  EXPECT_EQ(r.unit, 1000);
  EXPECT_EQ(r.after_qty, 1000);
  EXPECT_EQ(r.filled_qty, 1000);
  EXPECT_EQ(r.filled_money, 580500);
  EXPECT_EQ(r.before_qty, 2000);
  EXPECT_EQ(r.before_price, 580.0);
  EXPECT_EQ(r.user_def, "memo");
  EXPECT_FALSE(r.details);
}

// Worked rule for history entries with tttp 50. ttor is divided by ttov: 1000 / 4 gives 250. ttra
// is divided by ttva: 600 / 1 gives 600, because a missing divisor counts as 1. ttra is also
// copied into filled money. A divisor of 0 gives no price, but the money remains. With tttp 10,
// both prices pass through undivided and there is no money. An entry holding only tttm leaves
// every other field absent.
TEST(BuildOrderResult, HistoryRule) {
  auto entry = [](json fields) { return with(json{{"tttm", "t"}}, fields); };
  const json entries = {
      entry({{"tttp", 50}, {"ttor", 1000}, {"ttov", 4}, {"ttra", 600}}),  // no ttva: divided by 1
      entry({{"tttp", 50}, {"ttor", 1000}, {"ttva", 3}}),                 // no ttra: no after price, no money
      entry({{"tttp", 50}, {"ttor", 1000}, {"ttov", 0}, {"ttra", 600}, {"ttva", 0}}),  // zero units: no price
      entry({{"tttp", 10}, {"ttor", 1000}, {"ttov", 4}, {"ttra", 600}, {"ttst", 30}, {"ttec", "e"}}),
      entry({}),
  };
  // The history wrapper holds the entry list under its own XBFTXSTTS key.
  const auto r = built({{"XBFTXSTTS", {{"XBFTXSTTS", entries}}}});
  ASSERT_TRUE(r.details);
  const std::vector<OrderDetail> expected = {
      {50, "t", 4, std::nullopt, 250.0, 600.0, 600.0, std::nullopt, std::nullopt},
      {50, "t", std::nullopt, 3, 1000.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {50, "t", 0, 0, std::nullopt, std::nullopt, 600.0, std::nullopt, std::nullopt},
      {10, "t", 4, std::nullopt, 1000.0, 600.0, std::nullopt, 30, "e"},
      {std::nullopt, "t", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  EXPECT_EQ(*r.details, expected);

  // An empty inner list gives a present, empty details list, not an absent one.
  EXPECT_EQ(built({{"XBFTXSTTS", {{"XBFTXSTTS", json::array()}}}}).details, std::vector<OrderDetail>{});
}

// The readable form lists every field in declaration order. Absent values show as None and present
// ones as Some(...). Doubles always show a fraction, so 580 appears as 580.0. Strings are quoted
// with inner quotes escaped. Enums show by name.
TEST(BuildOrderResult, ReadableForm) {
  auto r = built({{"lino", 0}, {"sess", 0}, {"txpr", 580}, {"clor", "a\"b"},
                  {"XBFTXSTTS", {{"XBFTXSTTS", {{{"tttm", "t"}, {"ttor", 12.5}}}}}}});
  EXPECT_EQ(readable_form(r),
            "OrderResult { function_type: None, date: \"20240105\", seq_no: \"000123\", branch_no: \"6460\", "
            "account: \"9809789\", order_no: None, asset_type: None, market: None, market_type: Common, "
            "stock_no: None, buy_sell: None, price_type: None, price: Some(580.0), quantity: None, "
            "time_in_force: None, order_type: None, is_pre_order: false, status: None, after_price_type: None, "
            "after_price: None, unit: None, after_qty: None, filled_qty: None, filled_money: None, "
            "before_qty: None, before_price: None, user_def: Some(\"a\\\"b\"), last_time: \"\", "
            "details: Some([OrderDetail { function_type: None, modified_time: \"t\", before_qty: None, "
            "after_qty: None, before_price: Some(12.5), after_price: None, filled_money: None, status: None, "
            "err_msg: None }]), error_message: None }");
  // An empty detail list renders as a bare pair of brackets.
  EXPECT_EQ(readable_form(std::vector<OrderDetail>{}), "[]");
}

// ---------------------------------------------------------------- replies and lists

TEST(OrderResultReplies, SingleNode) {
  // A single record is read from the node under the key XBFTXORD, in either object or array form.
  EXPECT_EQ(order_result_from_reply(json{{"XBFTXORD", minimal()}})->seq_no, "000123");
  EXPECT_EQ(order_result_from_reply(json{{"XBFTXORD", array_form(34)}})->seq_no, "000123");

  // When the node is missing, the reply fails with EmptyTargetResponseError and a fixed message,
  // not with a parse error.
  auto absent = order_result_from_reply(json{{"other", minimal()}});
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().is_sdk(SdkError::Kind::EmptyTargetResponseError));
  EXPECT_EQ(absent.error().display(), "查無資料");

  // When the node is present but unreadable, the result is ResponseParseError, and its text
  // contains the underlying read error.
  json bad = minimal();
  bad.erase("date");
  auto unreadable = order_result_from_reply(json{{"XBFTXORD", bad}});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().is_sdk(SdkError::Kind::ResponseParseError));
  EXPECT_NE(unreadable.error().display().find("missing field `date`"), std::string::npos);
}

TEST(OrderResultReplies, Lists) {
  // List replies nest the array twice under XBFTXORDS. Elements may mix the array form (here 33
  // long) and the object form.
  json second = with(minimal(), {{"txse", "000124"}});
  json list = json::array({array_form(33), second, minimal()});
  auto r = order_results_from_reply(json{{"XBFTXORDS", {{"XBFTXORDS", list}}}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[1].seq_no, "000124");

  // A wrapper that has no inner list counts as an empty target and gives the same fixed message as
  // a missing single node.
  EXPECT_EQ(order_results_from_reply(json{{"XBFTXORDS", json::object()}}).error().display(), "查無資料");
  // An empty array is a valid list with no records.
  auto empty = order_results_from_value(json::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  json no_date = minimal();
  no_date.erase("date");
  // Each row fails both on its own and inside a reply. The first bad element decides the error,
  // and the reply wraps that text in a ResponseParseError.
  const struct {
    json value;
    const char* expected;
  } failures[] = {
      {nullptr, "invalid type: null, expected a sequence"},
      {minimal(), "invalid type: map, expected a sequence"},
      {json::array({minimal(), no_date}), "missing field `date`"},
      {json::array({minimal(), array_form(12)}),
       "invalid length 14, expected struct OrderResultHidden with 34 elements"},
  };
  for (const auto& f : failures) {
    // The row's value is copied because both calls below need it.
    auto list_r = order_results_from_value(json(f.value));
    ASSERT_FALSE(list_r) << f.value;
    EXPECT_EQ(list_r.error().display(), f.expected);
    auto reply_r = order_results_from_reply(json{{"XBFTXORDS", {{"XBFTXORDS", f.value}}}});
    ASSERT_FALSE(reply_r);
    EXPECT_TRUE(reply_r.error().is_sdk(SdkError::Kind::ResponseParseError));
    EXPECT_NE(reply_r.error().display().find(f.expected), std::string::npos) << reply_r.error().display();
  }
}

}  // namespace
}  // namespace tolva
