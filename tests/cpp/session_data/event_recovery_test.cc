// The records of event recovery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/event_recovery.h"

namespace tolva {
namespace {

using nlohmann::json;

// Builds the expected event: branch, account, type, kind, count.
RecoverEventData event(std::string branch, std::string account, std::string type, std::string kind,
                       std::int64_t count) {
  return RecoverEventData{std::move(branch), std::move(account), std::move(type), std::move(kind), count};
}

// Object entries and six-element array entries both read. Branch comes from comp, so 6460 and
// 6460.0 both give "6460". Domn 1 gives "stock" and 2 gives "futopt"; any other domn gives "".
// XBFTXFIL gives "filled" and XBFTXORD gives "order", matched case-sensitively. Five records yield
// four events: the mode 10000 entry is the one dropped, while counts such as -5 and the int64
// maximum pass through unchanged.
TEST(RecoverRecords, Conversions) {
  const json list = json::parse(R"([
    {"ptid":"1234567","comp":6460,"domn":1,"mode":0,"subj":"XBFTXFIL","count":3},
    {"ptid":"7654321","comp":6460.0,"domn":2,"mode":1,"subj":"XBFTXORD","count":0},
    {"ptid":"skip","comp":1,"domn":1,"mode":10000,"subj":"XBFTXORD","count":9},
    {"ptid":"a","comp":12,"domn":3,"mode":-1,"subj":"xbftxord","count":-5,"extra":[1]},
    ["b",7,0,2,"",9223372036854775807]
  ])");
  auto records = recover_records_from_member(json{{"RECs", list}});
  ASSERT_TRUE(records.ok()) << records.error().display();
  ASSERT_EQ(records->size(), 5u);
  // Array entries map by position (ptid, comp, domn, mode, subj, count), and comp is kept as the
  // text "7".
  EXPECT_EQ((*records)[4], (RecoverInner{"b", "7", 0, 2, "", 9223372036854775807}));
  EXPECT_EQ(recover_events(std::move(*records)),
            (std::vector{event("6460", "1234567", "stock", "filled", 3), event("6460", "7654321", "futopt", "order", 0),
                         event("12", "a", "", "", -5), event("7", "b", "", "", 9223372036854775807)}));
}

// A readable entry always comes first, so each row shows that one bad entry fails the whole list.
TEST(RecoverRecords, UnreadableEntries) {
  struct Case {
    const char* entry;
    const char* message;
  };
  const Case cases[] = {
      {R"({"ptid":"a","comp":"6460","domn":1,"mode":0,"subj":"s","count":1})",
       "invalid type: string \"6460\", expected f64"},
      {R"({"ptid":"a","comp":1,"domn":1,"mode":0,"count":1})", "missing field `subj`"},
      {R"({"ptid":"a","comp":1,"domn":1.5,"mode":0,"subj":"s","count":1})",
       "invalid type: floating point `1.5`, expected i32"},
      {R"(["a",1,1,0,"s"])", "invalid length 5, expected struct RecoverInner with 6 elements"},
      {R"("a")", "invalid type: string \"a\", expected struct RecoverInner"},
  };
  for (const auto& c : cases) {
    auto r = recover_records_from_member(
        json{{"RECs", json::array({json::parse(R"(["x",1,1,0,"s",1])"), json::parse(c.entry)})}});
    ASSERT_FALSE(r.ok()) << c.entry;
    EXPECT_TRUE(r.error().is_sdk(SdkError::Kind::ResponseParseError));
    // The raw reader message is wrapped in a fixed prefix and suffix.
    EXPECT_EQ(r.error().display(), std::string("回傳格式解析失敗: 原因 ") + c.message + " 請洽所屬營業員") << c.entry;
  }
}

// An object reply must nest the list two levels deep (RECs inside RECs), while an array reply
// needs one RECs inside its first element. One level on an object, a missing or null RECs, or a
// leading null fails as EmptyTargetResponseError. Strings, numbers, an empty array and an array of
// plain numbers give no events. An empty list, or one whose only entry is dropped, also gives
// none.
TEST(RecoverRecords, ReplyShapes) {
  const json entries = json::parse(R"([["1",1,1,0,"XBFTXORD",2],["2",1,1,10000,"XBFTXORD",2]])");
  // The second entry has mode 10000 and is dropped, so only one event is expected.
  const std::vector expected{event("1", "1", "stock", "order", 2)};
  struct Case {
    json reply;
    std::optional<std::vector<RecoverEventData>> events;  // absent: EmptyTargetResponseError
  };
  const Case cases[] = {
      {json{{"RECs", {{"RECs", entries}}}, {"TAStatus", {{"code", 0}}}}, expected},
      {json::array({json{{"RECs", entries}}}), expected},
      {json{{"RECs", {{"RECs", json::array()}}}}, std::vector<RecoverEventData>{}},
      {json{{"RECs", {{"RECs", json::parse(R"([["1",1,1,10000,"x",1]])")}}}}, std::vector<RecoverEventData>{}},
      {json("text"), std::vector<RecoverEventData>{}},
      {json::array({1, 2}), std::vector<RecoverEventData>{}},
      {json::array(), std::vector<RecoverEventData>{}},
      {json(5), std::vector<RecoverEventData>{}},
      {json::object(), std::nullopt},
      {json{{"RECs", nullptr}}, std::nullopt},
      {json::array({nullptr}), std::nullopt},
      {json{{"RECs", {{"other", entries}}}}, std::nullopt},
      {json{{"RECs", entries}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = recover_events_from_reply(c.reply);
    if (c.events) {
      ASSERT_TRUE(r.ok()) << c.reply.dump() << ": " << r.error().display();
      EXPECT_EQ(*r, *c.events) << c.reply.dump();
    } else {
      ASSERT_FALSE(r.ok()) << c.reply.dump();
      EXPECT_TRUE(r.error().is_sdk(SdkError::Kind::EmptyTargetResponseError)) << c.reply.dump();
      EXPECT_EQ(r.error().display(), "查無資料");
    }
  }
  // An inner RECs that is a map rather than a list is a parse error, not an empty reply.
  auto not_list = recover_events_from_reply(json{{"RECs", {{"RECs", {{"a", 1}}}}}});
  ASSERT_FALSE(not_list.ok());
  EXPECT_EQ(not_list.error().display(), "回傳格式解析失敗: 原因 invalid type: map, expected a sequence 請洽所屬營業員");
}

}  // namespace
}  // namespace tolva
