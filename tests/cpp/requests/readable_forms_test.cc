/*
 * Checks readable_form, which renders a request record as one line: its type name, then its fields
 * in declaration order, with strings quoted and escaped, enums shown by member name and optionals
 * shown as None or Some(...). Each FormCase pairs a rendered text with the text it must equal and
 * a label. The loop reports that label on a mismatch and also requires that no rendering holds a
 * raw newline. The cases cover escaping, optional and list fields, records nested inside Command,
 * a record with no fields and the replacement of invalid UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "requests/requests.h"

namespace tolva {
namespace readable_forms_test {

// One table row: a label printed on failure, the rendered text and the text it must equal.
struct FormCase {
  const char* what;
  std::string actual;
  std::string expected;
};

// Gives four text fields, used to show an account nested as Some(Account {...}) inside a Command.
Account sample_account() { return {"6460", "26", "stock", "王小明"}; }

TEST(ReadableForm, RequestRecords) {
  // Default construction leaves every optional absent and _zero at 0, and the expected text shows
  // exactly that.
  FutOptOrderResultRequest futopt_query;  // everything absent
  FutOptOrderResultRequest futopt_empty_list;
  // An engaged but empty list renders as Some([]), which is distinct from an absent list, rendered
  // as None.
  futopt_empty_list.market_type2 = std::vector<std::int32_t>{};
  FutOptOrderResultRequest futopt_list;
  futopt_list.date = "20240102";
  futopt_list.market_type = FutOptMarketType::FutureNight;
  // A set list renders its int32 items comma-separated inside Some([...]), and the enum renders as
  // Some(FutureNight).
  futopt_list.market_type2 = std::vector<std::int32_t>{1, 2};

  EstimateMarginRequest margin;
  margin.oxtp = Oxtp::EstimateMargin;
  margin.market_type = FutOptMarketType::Option;
  margin.buy_sell = BSAction::Sell;
  margin.symbol = "TXO";
  margin.market = "TAIMEX";
  margin.expired_date = "202406";
  margin.lot = 3;
  margin.call_put = CallPut::Call;
  margin.exercise_price = "20000";

  const FormCase cases[] = {
      {"empty text, None, Some(\"\") and escapes",
       readable_form(RawReserveCashQuery{"", "a\"b\\c\td\ne\r\x01", std::nullopt, ""}),
       R"(RawReserveCashQuery { form: "", oxtz: "a\"b\\c\td\ne\r\u{1}", date: None, rtdt: Some("") })"},
      {"Chinese and the single quote stay as they are",
       readable_form(ConditionSet{"QByGuid", R"({"guid":"台積電's"})", "31"}),
       R"(ConditionSet { webapi: "QByGuid", request: "{\"guid\":\"台積電's\"}", lino: Some("31") })"},
      {"negative and zero int32, digits in field names",
       readable_form(SinglePositionRequest{"100", 0, -1, 99999, 4, 31}),
       R"(SinglePositionRequest { qcategory: "100", lino: 0, polt: -1, polt1: 99999, dwel: 4, qlookup: 31 })"},
      {"market_type2 absent", readable_form(futopt_query),
       "FutOptOrderResultRequest { date: None, date1: None, txse: None, symbol: None, verb: None, "
       "market_type: None, market_type2: None, _zero: 0 }"},
      {"market_type2 empty", readable_form(futopt_empty_list),
       "FutOptOrderResultRequest { date: None, date1: None, txse: None, symbol: None, verb: None, "
       "market_type: None, market_type2: Some([]), _zero: 0 }"},
      {"market_type2 [1, 2]", readable_form(futopt_list),
       "FutOptOrderResultRequest { date: Some(\"20240102\"), date1: None, txse: None, symbol: None, verb: None, "
       "market_type: Some(FutureNight), market_type2: Some([1, 2]), _zero: 0 }"},
      {"fourteen fields of EstimateMarginRequest", readable_form(margin),
       "EstimateMarginRequest { oxtp: EstimateMargin, market_type: Option, buy_sell: Sell, symbol: \"TXO\", "
       "market: \"TAIMEX\", expired_date: \"202406\", lot: Some(3), call_put: Some(Call), "
       "exercise_price: Some(\"20000\"), second_symbol: None, second_call_put: None, "
       "second_exercise_price: None, second_expired_date: None, second_buy_sell: None }"},
      {"stock DealtHistoryRequest", readable_form(StockDealtHistoryRequest{"20240102", std::nullopt, 0}),
       R"(DealtHistoryRequest { date: "20240102", date1: None, _zero: 0 })"},
      {"futures/options DealtHistoryRequest",
       readable_form(FutOptDealtHistoryRequest{FutOptMarketType::FutureNight, "20240102", "20240105", 0}),
       R"(DealtHistoryRequest { market_type: FutureNight, date: "20240102", date1: Some("20240105"), _zero: 0 })"},
      {"underscore field names", readable_form(MarginLoanQuota{"0", "2330", "2"}),
       R"(MarginLoanQuota { lino: "0", symb: "2330", _mref: "2" })"},
      {"RealizedProfit", readable_form(RealizedProfit{"301", "0", "9", "TVL", "20240102", "20240103"}),
       R"(RealizedProfit { _oxtp: "301", asac: "0", peri: "9", txcp: "TVL", date: "20240102", date1: "20240103" })"},
      {"RecoverEvent is its bare name", readable_form(RecoverEvent{}), "RecoverEvent"},
      {"Command of RecoverEvent", readable_form(Command<RecoverEvent>{}),
       "Command { account: None, stock_common: None, data: RecoverEvent, is_json: 1 }"},
      {"Command of BankRemain", readable_form(Command<BankRemainRequest>{{}, {}, {"0", "-"}}),
       R"(Command { account: None, stock_common: None, data: BankRemain { asac: "0", txcp: "-" }, is_json: 1 })"},
      {"Command with account and common fields",
       readable_form(Command<RecoverEvent>{sample_account(),
                                           StockCommon{Oxtp::UnSupported, "32800", "1", "0", -2}, {}, 1}),
       "Command { account: Some(Account { branch_no: \"6460\", account: \"26\", account_type: \"stock\", "
       "name: \"王小明\" }), stock_common: Some(StockCommon { oxtp: Some(UnSupported), clerk: Some(\"32800\"), "
       "domain: \"1\", sub_domain: \"0\", async_flag: Some(-2) }), data: RecoverEvent, is_json: 1 }"},
      {"ModifyPrice",
       readable_form(ModifyPrice{"1", "x0001", "2024/01/02", "1", PriceType::Limit, "2330", "580.5", std::nullopt,
                                 MarketType::IntradayOdd}),
       "ModifyPrice { txse: \"1\", order_no: \"x0001\", date: \"2024/01/02\", asty: \"1\", price_type: Limit, "
       "stock_no: \"2330\", new_price: Some(\"580.5\"), new_price_type: None, market_type: IntradayOdd }"},
      {"FutOptModifyPrice",
       readable_form(FutOptModifyPrice{"2", "y0002", "20240102", "1", FutOptMarketType::Future,
                                       FutOptPriceType::Market, "TXFA4", std::nullopt, FutOptPriceType::RangeMarket}),
       "FutOptModifyPrice { txse: \"2\", order_no: \"y0002\", date: \"20240102\", asty: \"1\", "
       "market_type: Future, price_type: Market, stock_no: \"TXFA4\", new_price: None, "
       "new_price_type: Some(RangeMarket) }"},
      {"invalid UTF-8 becomes U+FFFD", readable_form(HybridPositionRequest{"8\xff"}),
       "HybridPositionRequest { qcategory: \"8\xef\xbf\xbd\" }"},
  };
  for (const auto& c : cases) {
    // The label is streamed so that a failing row can be identified among all the cases.
    EXPECT_EQ(c.actual, c.expected) << c.what;
    // Any newline in the input must come out escaped, so every form stays on a single line.
    EXPECT_EQ(c.actual.find('\n'), std::string::npos) << c.what;
  }
}

}  // namespace readable_forms_test
}  // namespace tolva
