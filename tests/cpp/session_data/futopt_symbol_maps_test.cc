// Futures/options symbol records and the maps built from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/futopt_symbol_maps.h"

namespace tolva {
namespace {

using nlohmann::json;

// Wraps the list two levels deep, NFOMACOMS inside NFOMACOMS, the shape the reply reader expects.
json reply_with(json list) { return json{{"NFOMACOMS", {{"NFOMACOMS", std::move(list)}}}}; }

FutOptSymbolMeta meta(std::string txsy, std::string symb, std::optional<std::int32_t> sptp,
                      std::optional<std::string> orsy, std::string type) {
  return FutOptSymbolMeta{std::move(txsy), std::move(symb), sptp, std::move(orsy), std::move(type)};
}

struct ElementCase {
  const char* element;
  std::optional<FutOptSymbolMeta> record;  // absent: fails with `error`
  // Left empty for rows that are expected to parse.
  const char* error = "";
};

// Elements may be objects or arrays of exactly five items. The type number becomes text: 1 gives
// "1", 2.5 gives "2.5" and null gives "". Sptp must fit an i32, so 1.5 and 2147483648 are
// rejected. Unknown keys are ignored. A wrongly typed orsy is reported ahead of the missing symb.
// A four-item array is too short and a six-item one too long, each with its own message.
TEST(FutOptSymbolMetaRecord, ElementTable) {
  const ElementCase cases[] = {
      {R"({"txsy":"TXF","symb":"FITX","sptp":50,"orsy":"","type":1})", meta("TXF", "FITX", 50, "", "1")},
      {R"({"type":3,"symb":"S","txsy":"","zz":{"a":[1]}})", meta("", "S", std::nullopt, std::nullopt, "3")},
      {R"({"txsy":"T","symb":"S","sptp":null,"orsy":null,"type":null})", meta("T", "S", std::nullopt, std::nullopt, "")},
      {R"({"txsy":"T","symb":"S","type":2.5})", meta("T", "S", std::nullopt, std::nullopt, "2.5")},
      {R"(["TXF","FITX",50,"",1])", meta("TXF", "FITX", 50, "", "1")},
      {R"(["T","S",null,null,null])", meta("T", "S", std::nullopt, std::nullopt, "")},
      {R"({"txsy":"T","symb":"S","type":"1"})", std::nullopt, "invalid type: string \"1\", expected f64"},
      {R"({"txsy":"T","symb":"S","sptp":1.5,"type":1})", std::nullopt,
       "invalid type: floating point `1.5`, expected i32"},
      {R"({"txsy":"T","symb":"S","sptp":2147483648,"type":1})", std::nullopt,
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"txsy":"T","orsy":5})", std::nullopt, "invalid type: integer `5`, expected a string"},
      {R"({"txsy":"T"})", std::nullopt, "missing field `symb`"},
      {R"({"txsy":"T","symb":"S"})", std::nullopt, "missing field `type`"},
      {R"(["T","S",null,null])", std::nullopt, "invalid length 4, expected struct FutOptSymbolMeta with 5 elements"},
      {R"(["T","S",null,null,1,2])", std::nullopt, "invalid length 6, expected fewer elements in array"},
      {R"([null,"S",null,null,1])", std::nullopt, "invalid type: null, expected a string"},
      {R"("TXF")", std::nullopt, "invalid type: string \"TXF\", expected struct FutOptSymbolMeta"},
  };
  for (const auto& c : cases) {
    auto r = futopt_symbol_metas_from_reply(reply_with(json::array({json::parse(c.element)})));
    if (c.record) {
      ASSERT_TRUE(r.ok()) << c.element << ": " << r.error().display();
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ(r->front(), *c.record) << c.element;
    } else {
      ASSERT_FALSE(r.ok()) << c.element;
      // These errors are OtherError, and their display is the bare reader message with no wrapper
      // text.
      EXPECT_TRUE(r.error().is_sdk(SdkError::Kind::OtherError)) << r.error().readable();
      EXPECT_EQ(r.error().display(), c.error) << c.element;
    }
  }
}

TEST(FutOptSymbolMetaRecord, ReplyList) {
  auto empty = futopt_symbol_metas_from_reply(reply_with(json::array()));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  auto two = futopt_symbol_metas_from_reply(reply_with(json::parse(R"([["A","a",null,null,1],["B","b",2,"",null]])")));
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(*two, (std::vector{meta("A", "a", std::nullopt, std::nullopt, "1"), meta("B", "b", 2, "", "")}));

  // The third element fails, so the whole reply fails with its message even though the fourth
  // element is valid.
  auto third_bad = futopt_symbol_metas_from_reply(
      reply_with(json::parse(R"([["A","a",null,null,1],["B","b",null,null,1],["C"],["D","d",null,null,1]])")));
  ASSERT_FALSE(third_bad.ok());
  EXPECT_EQ(third_bad.error().display(), "invalid length 1, expected struct FutOptSymbolMeta with 5 elements");

  // A missing outer or inner NFOMACOMS, or a non-object value there, counts as an empty reply
  // rather than a parse error.
  for (const json& reply : {json::object(), json{{"NFOMACOMS", json::object()}}, json{{"NFOMACOMS", "x"}}}) {
    auto r = futopt_symbol_metas_from_reply(reply);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is_sdk(SdkError::Kind::EmptyTargetResponseError)) << reply.dump();
  }
  auto not_list = futopt_symbol_metas_from_reply(reply_with(json{{"a", 1}}));
  ASSERT_FALSE(not_list.ok());
  EXPECT_TRUE(not_list.error().is_sdk(SdkError::Kind::OtherError));
  EXPECT_EQ(not_list.error().display(), "invalid type: map, expected a sequence");
}

// A non-empty txsy is the key as it stands. Otherwise, for type "1", a symb starting with "FI"
// loses that prefix: "FITX" gives "TX" and "FI" gives "". Other symbs such as "F" or "XIFI" stay
// whole. Any other type gives "". The option multiplier is sptp, or 10 when sptp is absent; 0 is
// kept.
TEST(FutOptSymbolMaps, ReverseKeyAndMultiplier) {
  EXPECT_EQ(future_reverse_key(meta("TXFA4", "FITX", {}, {}, "1")), "TXFA4");
  EXPECT_EQ(future_reverse_key(meta("", "FITX", {}, {}, "1")), "TX");
  EXPECT_EQ(future_reverse_key(meta("", "FI", {}, {}, "1")), "");
  EXPECT_EQ(future_reverse_key(meta("", "F", {}, {}, "1")), "F");
  EXPECT_EQ(future_reverse_key(meta("", "XIFI", {}, {}, "1")), "XIFI");
  EXPECT_EQ(future_reverse_key(meta("", "FITX", {}, {}, "2")), "");
  EXPECT_EQ(future_reverse_key(meta("", "FITX", {}, {}, "")), "");
  EXPECT_EQ(option_multiplier(meta("", "O", std::nullopt, {}, "")), 10);
  EXPECT_EQ(option_multiplier(meta("", "O", 0, {}, "")), 0);
  EXPECT_EQ(option_multiplier(meta("", "O", 50, {}, "")), 50);
}

TEST(FutOptSymbolMaps, FuturesFirstValueWins) {
  FutOptSymbolMaps maps;
  const std::vector day{meta("TXF", "FITX", {}, {}, "1"), meta("", "FIMTX", {}, {}, "1"),
                        meta("", "GDF", {}, {}, "4"), meta("", "XAF", {}, {}, "4")};
  const std::vector night{meta("TXN", "FITX", {}, {}, "1"), meta("MXF", "FIMX", {}, {}, "1")};
  // The day list is added before the night list, and neither map overwrites a key it already
  // holds.
  maps.add_futures(day, night);
  EXPECT_EQ(maps.future_code_map.find("FITX"), "TXF");  // the day list wins
  // The code map stores txsy, which is empty here, while the reverse map below uses the derived
  // key "MTX".
  EXPECT_EQ(maps.future_code_map.find("FIMTX"), "");
  EXPECT_EQ(maps.future_code_map.find("FIMX"), "MXF");
  // Five symbs: FITX, FIMTX, GDF, XAF and FIMX. The night FITX adds nothing new.
  EXPECT_EQ(maps.future_code_map.size(), 5u);
  EXPECT_EQ(maps.future_reverse_map.find("TXF"), "FITX");
  EXPECT_EQ(maps.future_reverse_map.find("TXN"), "FITX");
  EXPECT_EQ(maps.future_reverse_map.find("MTX"), "FIMTX");
  // GDF and XAF are type "4", so both derive the empty key and only GDF, the first, is kept.
  EXPECT_EQ(maps.future_reverse_map.find(""), "GDF");  // the first record with the shared empty key
  EXPECT_EQ(maps.future_reverse_map.find("MXF"), "FIMX");
  // Five keys: TXF, MTX, the empty key, TXN and MXF.
  EXPECT_EQ(maps.future_reverse_map.size(), 5u);

  // A later login: known keys keep their values, new keys are added.
  maps.add_futures(std::vector{meta("ZZZ", "FITX", {}, {}, "1"), meta("NEW", "FINEW", {}, {}, "1")}, {});
  // The second call cannot replace FITX, but the new reverse key ZZZ is still added.
  EXPECT_EQ(maps.future_code_map.find("FITX"), "TXF");
  EXPECT_EQ(maps.future_code_map.find("FINEW"), "NEW");
  EXPECT_EQ(maps.future_reverse_map.find("ZZZ"), "FITX");
  EXPECT_EQ(maps.future_code_map.find("fitx"), std::nullopt);  // exact bytes
  // Adding futures leaves both option maps empty.
  EXPECT_TRUE(maps.option_code_map.size() == 0 && maps.option_multiplier_map.size() == 0);
}

TEST(FutOptSymbolMaps, OptionsMultiplierOnlyForEmptyOrsy) {
  FutOptSymbolMaps maps;
  const std::vector day{meta("TXO", "TXO", std::nullopt, "", "2"), meta("TEO", "TEO", 0, "", "2"),
                        meta("TFO", "TFO", 50, std::nullopt, "2"), meta("TGO", "TGO", 5, "X", "2")};
  const std::vector night{meta("TXN", "TXO", 7, "", "2"), meta("THO", "THO", 3, "", "2")};
  maps.add_options(day, night);
  // The option code holds txsy with option_multiplier's value, so a missing sptp gives 10. Day TXO
  // wins over the night record for TXO, which would have given {"TXN", 7}.
  EXPECT_EQ(maps.option_code_map.find("TXO"), (OptionCode{"TXO", 10}));
  EXPECT_EQ(maps.option_code_map.find("TEO"), (OptionCode{"TEO", 0}));
  EXPECT_EQ(maps.option_code_map.find("TFO"), (OptionCode{"TFO", 50}));
  EXPECT_EQ(maps.option_code_map.find("TGO"), (OptionCode{"TGO", 5}));
  EXPECT_EQ(maps.option_code_map.find("THO"), (OptionCode{"THO", 3}));
  EXPECT_EQ(maps.option_multiplier_map.find("TXO"), 10);
  EXPECT_EQ(maps.option_multiplier_map.find("TEO"), 0);
  // TFO's orsy is absent and TGO's is "X", so only records whose orsy is exactly empty enter the
  // multiplier map: TXO, TEO and THO, three in all.
  EXPECT_EQ(maps.option_multiplier_map.find("TFO"), std::nullopt);
  EXPECT_EQ(maps.option_multiplier_map.find("TGO"), std::nullopt);
  EXPECT_EQ(maps.option_multiplier_map.find("THO"), 3);
  EXPECT_EQ(maps.option_multiplier_map.size(), 3u);
  EXPECT_EQ(maps.future_code_map.size(), 0u);
}

}  // namespace
}  // namespace tolva
