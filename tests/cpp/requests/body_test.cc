/*
 * Tests that request records become exact JSON bodies and frames. body_object turns a record, or a
 * Command that joins an optional account, optional common fields and a record, into an nlohmann
 * object; json_compact_text writes it with keys in byte order and invalid UTF-8 replaced;
 * frame_text writes a header object and a body back to back. The masking tests check that
 * readable_form and masked_frame_text show secrets as "***" while the frame that is sent keeps
 * them, and that records without secrets log exactly the frame that is sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "requests/requests.h"

namespace tolva {
namespace body_test {

// The body is built when the case table is initialised, and what labels any failure.
struct BodyCase {
  const char* what;
  nlohmann::json body;
  std::string expected;
};

// Only comp ("6460") and sett ("26") reach a body; the first case shows that the type and name are
// never written.
Account sample_account() { return {"6460", "26", "stock", "王小明"}; }
// Positional members are _oxtp, clerk, domn, sbdm and _asyn, as the third case shows. The two
// nullopt ends are left out of the body.
StockCommon session_common() { return {std::nullopt, "32800", "1", "0", std::nullopt}; }

// Lot is left unset, so the body writes "txsh":null. EstimateMargin writes _oxtp "600", Future
// writes lino "1" and Buy writes losh "1".
EstimateMarginRequest futures_margin() {
  EstimateMarginRequest r;
  r.oxtp = Oxtp::EstimateMargin;
  r.market_type = FutOptMarketType::Future;
  r.buy_sell = BSAction::Buy;
  r.symbol = "FITX";
  r.market = "TAIMEX";
  r.expired_date = "202406";
  return r;
}

// Price is left unset, so txpr is written as null. The codes are: FutureNight lino "31", Sell losh
// "2", Market txpt "10", IOC txtr "6" and Auto txcn "20".
FutOptPlaceOrderRequest futures_order(std::string symbol) {
  FutOptPlaceOrderRequest r;
  r.oxtp = Oxtp::NewOrder;
  r.market_type = FutOptMarketType::FutureNight;
  r.buy_sell = BSAction::Sell;
  r.symbol = std::move(symbol);
  r.market = "TAIMEX";
  r.expired_date = "202406";
  r.price_type = FutOptPriceType::Market;
  r.lot = 2;
  r.time_in_force = TimeInForce::IOC;
  r.order_type = FutOptOrderType::Auto;
  return r;
}

TEST(RequestBody, ExactTexts) {
  // The empty date is still written as "". IntradayOdd becomes lino "20", and the nullopt members
  // are left out.
  OrderResultRequest stock_query{"", std::nullopt, std::nullopt, std::nullopt, "1", MarketType::IntradayOdd, 0};

  EstimateMarginRequest margin_with_lot = futures_margin();
  margin_with_lot.lot = 3;
  // OptionNight writes lino "32", Put writes capu "2" and Sell writes sels "2".
  // CallPut::UnSupported is written as its own name, "UnSupported", under secp.
  EstimateMarginRequest spread = futures_margin();
  spread.market_type = FutOptMarketType::OptionNight;
  spread.call_put = CallPut::Put;
  spread.exercise_price = "18000";
  spread.second_symbol = "TXO";
  spread.second_call_put = CallPut::UnSupported;
  spread.second_exercise_price = "18100";
  spread.second_expired_date = "202407";
  spread.second_buy_sell = BSAction::Sell;

  FutOptPlaceOrderRequest limit_order = futures_order("FITX");
  limit_order.price_type = FutOptPriceType::Limit;
  limit_order.price = "17000";
  limit_order.user_def = "備註";

  // Only addr is set, so the body is the default login body plus "_addr".
  AuthenticateApiKeyDMA dma_with_addr;
  dma_with_addr.addr = "1.2.3.4";

  const BodyCase cases[] = {
      {"account and common fields; type and name never written",
       body_object(Command<BankRemainRequest>{sample_account(), session_common(), {"0", "-"}}),
       R"({"_json":1,"asac":"0","clerk":"32800","comp":"6460","domn":"1","sbdm":"0","sett":"26","txcp":"-"})"},
      {"no account, no common fields",
       body_object(Command<RecoverEvent>{}), R"({"_json":1})"},
      {"every common field, underscore keys first",
       body_object(Command<RecoverEvent>{std::nullopt, StockCommon{Oxtp::CancelOrder, "32800", "1", "0", 2}, {}}),
       R"({"_asyn":2,"_json":1,"_oxtp":"30","clerk":"32800","domn":"1","sbdm":"0"})"},
      {"common fields without the optional ones",
       body_object(Command<RecoverEvent>{std::nullopt, StockCommon{std::nullopt, std::nullopt, "2", "0", {}}, {}}),
       R"({"_json":1,"domn":"2","sbdm":"0"})"},
      {"the record's _oxtp replaces the common one; absent lot is null",
       body_object(Command<EstimateMarginRequest>{std::nullopt, StockCommon{Oxtp::NewOrder, {}, "2", "0", {}},
                                                  futures_margin()}),
       R"({"_json":1,"_oxtp":"600","domn":"2","exdt":"202406","lino":"1","losh":"1","mark":"TAIMEX","sbdm":"0","symb":"FITX","txsh":null})"},
      {"lot as number", body_object(margin_with_lot),
       R"({"_oxtp":"600","exdt":"202406","lino":"1","losh":"1","mark":"TAIMEX","symb":"FITX","txsh":3})"},
      {"second leg", body_object(spread),
       R"({"_oxtp":"600","capu":"2","exdt":"202406","lino":"32","losh":"1","mark":"TAIMEX","secp":"UnSupported","seed":"202407","sels":"2","sesp":"18100","sesy":"TXO","stpr":"18000","symb":"FITX","txsh":null})"},
      {"stock order query: empty date written, market type code",
       body_object(stock_query), R"({"_verb":"1","_zero":0,"date":"","lino":"20"})"},
      {"realized gains: date under agld, date1 under date",
       body_object(RealizedProfit{"301", "0", "9", "TVL", "20240101", "20240102"}),
       R"({"_oxtp":"301","agld":"20240101","asac":"0","date":"20240102","peri":"9","txcp":"TVL"})"},
      {"transfer query with absent optionals",
       body_object(RawTransferQuery{"120", "120", {}, {}, {}, {}}), R"({"_form":"120","_oxtz":"120"})"},
      {"single position integers", body_object(SinglePositionRequest{"100", 0, 1, 99999, 4, 31}),
       R"({"dwel":4,"lino":0,"polt":1,"polt1":99999,"qcategory":"100","qlookup":31})"},
      {"order history", body_object(OrderHistoryRequest{"20240101", std::nullopt, 1, 0}),
       R"({"_verb":1,"_zero":0,"date":"20240101"})"},
      {"futures/options fills", body_object(FutOptDealtHistoryRequest{FutOptMarketType::Option, "20240101", "20240105", 0}),
       R"({"_zero":0,"date":"20240101","date1":"20240105","lino":"2"})"},
      {"symbol mapping", body_object(Command<FutOptItems>{{}, {}, {FutOptMarketType::FutureNight, "TAIMEX"}}),
       R"({"_json":1,"lino":"31","mark":"TAIMEX"})"},
      {"batch detail", body_object(BatchOrderDetailRequest{Oxtp::BatchOrderDetail, "20240102", "B01"}),
       R"({"_oxtp":"100","date":"20240102","txse":"B01"})"},
      {"tunnel: quotes escaped, Chinese as is, control characters escaped, no lino",
       body_object(Command<ConditionSet>{std::nullopt, session_common(),
                                         {"SubscribeAPI", "{\"n\":\"台積電\\\t\x01\x1f\x7f/\"}", std::nullopt}}),
       "{\"_json\":1,\"clerk\":\"32800\",\"domn\":\"1\",\"request\":\"{\\\"n\\\":\\\"台積電\\\\\\t\\u0001\\u001f\x7f/\\\"}\","
       "\"sbdm\":\"0\",\"webapi\":\"SubscribeAPI\"}"},
      {"tunnel night lino", body_object(ConditionGet{"QCT01", "{}", condition_night_market_code(FutOptConditionMarketType::OptionNight)}),
       R"({"lino":"32","request":"{}","webapi":"QCT01"})"},
      {"modify price: price type not sent",
       body_object(ModifyPrice{"1", "x0001", "20240102", "1", PriceType::Market, "2330", "580", PriceType::LimitUp,
                               MarketType::Fixing}),
       R"({"asty":"1","comm":"x0001","date":"20240102","lino":"30","symb":"2330","ttpt":"1","ttra":"580","txse":"1"})"},
      {"futures/options modify price: market and price type not sent",
       body_object(FutOptModifyPrice{"2", "y2", "20240102", "1", FutOptMarketType::Option, FutOptPriceType::Limit,
                                     "TXO", std::nullopt, FutOptPriceType::Reference}),
       R"({"asty":"1","comm":"y2","date":"20240102","symb":"TXO","ttpt":"21","txse":"2"})"},
      {"single futures/options order: null price, codes, no optional legs",
       body_object(futures_order("FITX")),
       R"({"_oxtp":"0","exdt":"202406","lino":"31","losh":"2","mark":"TAIMEX","symb":"FITX","txcn":"20","txpr":null,"txpt":"10","txsh":2,"txtr":"6"})"},
      {"single futures/options order with price and user text",
       body_object(limit_order),
       R"({"_oxtp":"0","clor":"備註","exdt":"202406","lino":"31","losh":"2","mark":"TAIMEX","symb":"FITX","txcn":"20","txpr":"17000","txpt":"0","txsh":2,"txtr":"6"})"},
      {"empty batch", body_object(Command<FutOptBatchOrders>{sample_account(), StockCommon{Oxtp::NewOrder, {}, "2", "0", {}}, {}}),
       R"({"_json":1,"_oxtp":"10","comp":"6460","domn":"2","sbdm":"0","sett":"26"})"},
      {"batch of one", body_object(Command<FutOptBatchOrders>{{}, {}, {futures_order("A")}}),
       R"({"_json":1,"_oxtp":"10","exdt1":"202406","lino1":"31","losh1":"2","mark1":"TAIMEX","symb1":"A","txcn1":"20","txpr1":null,"txpt1":"10","txsh1":2,"txtr1":"6"})"},
      {"API-key DMA login without address", body_object(AuthenticateApiKeyDMA{}),
       R"({"_clid":"","_json":1,"auin":"","auno":0,"clerk":"","domn":0,"mode":0,"ptid":""})"},
      {"API-key DMA login with address", body_object(dma_with_addr),
       R"({"_addr":"1.2.3.4","_clid":"","_json":1,"auin":"","auno":0,"clerk":"","domn":0,"mode":0,"ptid":""})"},
      {"invalid UTF-8 replaced byte by byte, as in the readable form",
       body_object(HybridPositionRequest{"a\xe4\xb8" "b\xff"}),
       "{\"qcategory\":\"a\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_compact_text(c.body), c.expected) << c.what;
}

// When market_type2 is set, its list is written as lino and market_type is ignored. market_type
// alone writes its code as text. An empty list is still written as []. With neither set, lino is
// left out.
TEST(RequestBody, FutOptOrderQueryMarketTypeKey) {
  const struct {
    std::optional<FutOptMarketType> market_type;
    std::optional<std::vector<std::int32_t>> list;
    std::string expected;
  } cases[] = {
      {FutOptMarketType::FutureNight, std::nullopt, R"({"_zero":0,"lino":"31"})"},
      {std::nullopt, std::vector<std::int32_t>{1, 2, 31, 32}, R"({"_zero":0,"lino":[1,2,31,32]})"},
      {FutOptMarketType::Option, std::vector<std::int32_t>{1, 2, 31, 32}, R"({"_zero":0,"lino":[1,2,31,32]})"},
      {std::nullopt, std::nullopt, R"({"_zero":0})"},
      {std::nullopt, std::vector<std::int32_t>{}, R"({"_zero":0,"lino":[]})"},
  };
  for (const auto& c : cases) {
    FutOptOrderResultRequest r;
    r.market_type = c.market_type;
    r.market_type2 = c.list;
    EXPECT_EQ(json_compact_text(body_object(r)), c.expected);
  }
}

// Each order's keys carry its 1-based position as a suffix, while the single _oxtp "10" has none.
// Optional keys appear only for the order that sets them: capu2 and clor2, with no capu1.
TEST(RequestBody, BatchKeysCarryTheOrderNumber) {
  FutOptBatchOrders orders;
  for (int i = 1; i <= 10; ++i) orders.push_back(futures_order("S" + std::to_string(i)));
  // Index 1 is the second order, so its keys end in 2.
  orders[1].call_put = CallPut::Call;
  orders[1].user_def = "u2";
  const nlohmann::json body = body_object(Command<FutOptBatchOrders>{{}, {}, orders});
  EXPECT_EQ(body.at("_oxtp"), "10");
  EXPECT_EQ(body.at("symb10"), "S10");
  EXPECT_EQ(body.at("capu2"), "1");
  EXPECT_EQ(body.at("clor2"), "u2");
  EXPECT_FALSE(body.contains("capu1"));
  EXPECT_FALSE(body.contains("_oxtp1"));
  EXPECT_TRUE(body.at("txpr10").is_null());
  // 10 orders x 10 keys, plus _oxtp, capu2, clor2 and _json.
  EXPECT_EQ(body.size(), 104u);
  const std::string text = json_compact_text(body);
  // Keys compare byte by byte. The closing quote (0x22) sorts before '0', so lino1 comes before
  // lino10, and '0' sorts before '2', so lino10 comes before lino2.
  const auto lino1 = text.find("\"lino1\""), lino10 = text.find("\"lino10\""), lino2 = text.find("\"lino2\"");
  EXPECT_LT(lino1, lino10);
  EXPECT_LT(lino10, lino2);
}

TEST(RequestFrame, HeaderImmediatelyFollowedByBody) {
  // The phase-two builder fills fixed values, auca 100, clerk "32800", domn 0 and mode 0, next to
  // the given ids, signature (auth) and ause. "/" and "+" in auth are written unescaped.
  const auto phase2 = build_authenticate_phase2("A123456789", "A123456789", "c2ln/+==", "1234567");
  EXPECT_EQ(frame_text(header_object("AthMFAAUTHN", std::nullopt, call_id_text(0)), body_object(phase2)),
            R"({"_oprn":"AthMFAAUTHN","_requestID":"0"})"
            R"({"_json":1,"auca":100,"auin":"A123456789","auno":0,"ause":"1234567","auth":"c2ln/+==",)"
            R"("clerk":"32800","domn":0,"mode":0,"ptid":"A123456789"})");

  const Command<ConditionGet> query{std::nullopt, StockCommon{std::nullopt, "32800", "1", "0", std::nullopt},
                                    {"QByGuid", "{\"guid\":\"甲\\n\"}\n", std::nullopt}};
  // Header keys sort as _intf, _oprn, _requestID; the interface is left out when it is nullopt.
  // The largest 32-bit id is written in full.
  EXPECT_EQ(frame_text(header_object("GetXBFTXOrd", "LTWQARSEN", call_id_text(4294967295u)), body_object(query)),
            "{\"_intf\":\"LTWQARSEN\",\"_oprn\":\"GetXBFTXOrd\",\"_requestID\":\"4294967295\"}"
            "{\"_json\":1,\"clerk\":\"32800\",\"domn\":\"1\",\"request\":\"{\\\"guid\\\":\\\"甲\\\\n\\\"}\\n\","
            "\"sbdm\":\"0\",\"webapi\":\"QByGuid\"}");
}

TEST(RequestFrame, CompactTextNeverThrowsOnInvalidUtf8) {
  // A string put into a value without json_string() is repaired when written.
  nlohmann::json raw = nlohmann::json::object();
  // Assigning the string directly skips any check on entry, so the invalid byte is only repaired
  // when the text is written.
  raw["k"] = std::string("x\xff");
  EXPECT_EQ(json_compact_text(raw), "{\"k\":\"x\xef\xbf\xbd\"}");
}

// Secrets: every log form shows "***"; the frame sent keeps the value.
template <class R>
void expect_masked(const R& rec, const std::string& raw_secret, const std::string& masked_key) {
  // The secret as it appears inside a quoted text (its quotes escaped).
  const std::string quoted = json_compact_text(nlohmann::json(raw_secret));
  // Quotes and non-ASCII in the secret are written the way a body would write them, and the
  // surrounding quotes are dropped, so the search matches the secret inside a text. For example,
  // the quote in the password appears as \" in the body.
  const std::string secret = quoted.substr(1, quoted.size() - 2);
  const std::string form = readable_form(rec);
  EXPECT_EQ(form.find(secret), std::string::npos) << form;
  EXPECT_NE(form.find(": \"***\""), std::string::npos) << form;

  const nlohmann::json header = header_object("AthMFAAUTHN", std::nullopt, "7");
  const nlohmann::json body = body_object(rec);
  const std::string wire = frame_text(header, body);
  const std::string logged = masked_frame_text(header, body, rec);
  // The wire text must still carry the secret, while the logged text must not.
  EXPECT_NE(wire.find(secret), std::string::npos) << wire;
  EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
  EXPECT_NE(logged.find("\"" + masked_key + "\":\"***\""), std::string::npos) << logged;
  // Only the secret differs: the rest of the frame is unchanged.
  nlohmann::json unmasked = body;
  // Replacing only the masked key in a copy and framing it must give exactly the logged text,
  // which proves that no other byte changed.
  unmasked[masked_key] = "***";
  EXPECT_EQ(logged, frame_text(header, unmasked));
}

TEST(SecretMasking, EveryLoginRecord) {
  // The password holds a non-ASCII letter and a quote, so the masked search covers escaped text.
  const std::string pw = "pässw\"rd-42";
  AuthenticatePhase1 phase1;
  phase1.personal_id = "A123456789";
  phase1.password = pw;
  // Password, API key and DMA secret all travel under "auin"; only the phase-two signature travels
  // under "auth".
  expect_masked(phase1, pw, "auin");

  AuthenticatePhase2 phase2 = build_authenticate_phase2("A123456789", "A123456789", "SIGNATURE==", "42");
  expect_masked(phase2, "SIGNATURE==", "auth");

  DMAAuthenticate dma;
  dma.auin = pw;
  expect_masked(dma, pw, "auin");

  AuthenticateApiKey key;
  key.api_key = "key-secret-1";
  expect_masked(key, "key-secret-1", "auin");

  AuthenticateApiKeyDMA key_dma;
  key_dma.api_key = "key-secret-2";
  expect_masked(key_dma, "key-secret-2", "auin");

  // The readable form lists member names in declared order, not body keys, and shows the password
  // as "***".
  EXPECT_EQ(readable_form(phase1),
            "AuthenticatePhase1 { domn: 0, mode: 0, auca: 0, personal_id: \"A123456789\", auno: 0, "
            "password: \"***\", version: \"\", clerk: \"\", is_json: 1 }");
}

TEST(SecretMasking, RecordsWithoutSecretsLogTheFrameAsSent) {
  // contains_secrets is decided at compile time and sees through std::optional. A Command whose
  // record holds no secret answers false.
  static_assert(contains_secrets<AuthenticatePhase1>());
  static_assert(contains_secrets<std::optional<DMAAuthenticate>>());
  static_assert(!contains_secrets<Command<ConditionSet>>());
  static_assert(!contains_secrets<Command<FutOptBatchOrders>>());
  const Command<BankRemainRequest> cmd{Account{"1", "2", "stock", "n"}, StockCommon{}, {"0", "-"}};
  const auto header = header_object("RepXBBASLDR", "ICPXBB", "1");
  // Without secrets, the logged frame must equal the sent frame byte for byte.
  EXPECT_EQ(masked_frame_text(header, body_object(cmd), cmd), frame_text(header, body_object(cmd)));
}

}  // namespace body_test
}  // namespace tolva
