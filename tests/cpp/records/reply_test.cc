// Reply nodes: pointer look-up, the failure a service reports for a node it
// cannot read, the collecting of reply lists, the status check and the
// message header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/headers.h"
#include "records/reply.h"
#include "records/ta_status.h"

namespace tolva {
namespace reply_test {

using J = nlohmann::json;

// Two required fields read through the declaration below. The record is named "RecoverInner", and
// that name is what failure texts show, as in "expected struct RecoverInner with 2 elements".
struct Row {
  std::string date;
  std::int32_t qty = 0;
};

// Declared order is also the array-form order, so ["b",2] reads date "b" and qty 2.
constexpr auto describe_record(RecordTag<Row>) {
  return record<Row>("RecoverInner", field("date", &Row::date), field("qty", &Row::qty));
}

// The cases follow JSON Pointer rules. An empty pointer finds the whole reply, and "/" finds the
// key "". "~1" stands for "/" and "~0" for "~". An array index must be plain decimal, with no sign
// or leading zero, and within range. A pointer that does not start with "/" finds nothing. The
// whole-reply dump lists keys in byte order because the default nlohmann object keeps its keys
// sorted.
TEST(FindNode, Pointers) {
  const J reply = J::parse(R"({"A":{"A":[{"x":1},{"x":2}]},"a/b":3,"m~n":4,"":5})");
  const struct {
    const char* pointer;
    const char* found;  // nullptr when absent
  } cases[] = {
      {"", R"({"":5,"A":{"A":[{"x":1},{"x":2}]},"a/b":3,"m~n":4})"},
      {"/A/A", R"([{"x":1},{"x":2}])"},
      {"/A/A/1/x", "2"},
      {"/A/A/2", nullptr},
      {"/A/A/01", nullptr},
      {"/A/A/-1", nullptr},
      {"/A/A/+1", nullptr},
      {"/a~1b", "3"},
      {"/m~0n", "4"},
      {"/", "5"},
      {"/a", nullptr},
      {"/A/A/0/x/y", nullptr},
      {"A", nullptr},
  };
  for (const auto& c : cases) {
    const J* node = find_node(reply, c.pointer);
    if (!c.found) {
      EXPECT_EQ(node, nullptr) << c.pointer;
    } else {
      // ASSERT ends the test here, so a null node is never dereferenced on the next line.
      ASSERT_NE(node, nullptr) << c.pointer;
      EXPECT_EQ(node->dump(), c.found) << c.pointer;
    }
  }
}

// A pointer that finds nothing gives EmptyTargetResponseError. A node that is present but cannot
// be read is wrapped by kind: under ResponseParse, the cause is framed in a ResponseParseError
// text; under Other, it becomes an OtherError whose display is the cause alone. A null node counts
// as present, so "/NUL" fails as unreadable and not as absent.
TEST(ReplyNodes, AbsentOrUnreadable) {
  const J reply = J::parse(R"({"XBFTXORD":{"date":"20240315","qty":5},"BAD":{"qty":5},"NUL":null})");
  auto ok = read_node<Row>(reply, "/XBFTXORD");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->qty, 5);

  const struct {
    const char* pointer;
    ReadFailure kind;
    SdkError::Kind error;
    const char* display;
  } cases[] = {
      {"/MISSING", ReadFailure::ResponseParse, SdkError::Kind::EmptyTargetResponseError, "查無資料"},
      {"/BAD", ReadFailure::ResponseParse, SdkError::Kind::ResponseParseError,
       "回傳格式解析失敗: 原因 missing field `date` 請洽所屬營業員"},
      {"/BAD", ReadFailure::Other, SdkError::Kind::OtherError, "missing field `date`"},
      {"/NUL", ReadFailure::ResponseParse, SdkError::Kind::ResponseParseError,
       "回傳格式解析失敗: 原因 invalid type: null, expected struct RecoverInner 請洽所屬營業員"},
  };
  for (const auto& c : cases) {
    auto r = read_node<Row>(reply, c.pointer, c.kind);
    ASSERT_FALSE(r.ok()) << c.pointer;
    EXPECT_TRUE(r.error().is_sdk(c.error)) << c.pointer;
    EXPECT_EQ(r.error().display(), c.display) << c.pointer;
  }
}

// The result is either every converted element in list order or only the first failure. In the
// third case, elements three ({"qty":3}) and four ({"date":"d"}) both fail, and the reported
// failure is the missing date of element three. Object and array forms may be mixed in one list,
// and extra keys are skipped.
TEST(CollectRecords, AllOrNothing) {
  const auto day = [](Row&& r) { return r.date + ":" + std::to_string(r.qty); };
  const struct {
    const char* list;
    ReadFailure kind;
    const char* expected;  // records joined by " ", or the failure's display text
  } cases[] = {
      {"[]", ReadFailure::ResponseParse, ""},
      {R"([{"qty":1,"date":"a"},["b",2],{"date":"c","qty":3,"extra":null}])", ReadFailure::ResponseParse,
       "a:1 b:2 c:3"},
      {R"([{"date":"a","qty":1},{"date":"b","qty":2},{"qty":3},{"date":"d"},{"date":"e","qty":5}])",
       ReadFailure::ResponseParse, "回傳格式解析失敗: 原因 missing field `date` 請洽所屬營業員"},
      {R"([{"date":"a","qty":1},{"date":"b","qty":12.0}])", ReadFailure::Other,
       "invalid type: floating point `12.0`, expected i32"},
      {R"([["a",1,2]])", ReadFailure::Other, "invalid length 3, expected fewer elements in array"},
      {R"([["a"]])", ReadFailure::Other, "invalid length 1, expected struct RecoverInner with 2 elements"},
      {R"({"date":"a","qty":1})", ReadFailure::Other, "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    const J list = J::parse(c.list);
    // Each case is checked both from a borrowed list and from a moved temporary. J(list) copies,
    // so list is still intact for the next round.
    for (const bool moved : {false, true}) {
      auto r = moved ? collect_records<Row>(J(list), c.kind, day) : collect_records<Row>(list, c.kind, day);
      std::string got;
      if (r) {
        // Joins with single spaces, so the empty list gives "" and matches the first case.
        for (const auto& s : *r) got += (got.empty() ? "" : " ") + s;
      } else {
        got = r.error().display();
      }
      EXPECT_EQ(got, c.expected) << c.list;
    }
  }
}

// The skip predicate sees each raw element before it is read. The second element, whose qty
// "unread" is not a number, is therefore passed over and cannot fail the list. std::identity keeps
// the rows as read.
TEST(CollectRecords, SkipsAndFailingConversions) {
  const J list = J::parse(R"([{"date":"a","qty":1},{"date":"skip me","qty":"unread"},{"date":"c","qty":-1}])");
  const auto skip = [](const J& e) { return e.value("date", "") == "skip me"; };
  auto kept = collect_records<Row>(list, ReadFailure::ResponseParse, std::identity{}, skip);
  ASSERT_TRUE(kept.ok());
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[1].date, "c");

  // A conversion that returns a Result can fail the whole list. Under ResponseParse, its message
  // is framed like a read failure.
  const auto positive = [](Row&& r) -> Result<Row> {
    if (r.qty < 0) return Error::message("negative quantity");
    return std::move(r);
  };
  auto failed = collect_records<Row>(list, ReadFailure::ResponseParse, positive, skip);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "回傳格式解析失敗: 原因 negative quantity 請洽所屬營業員");

  // Pointers match keys exactly, so "/RECS" does not find "RECs" and the node is absent.
  auto absent = collect_node<Row>(J::parse(R"({"RECs":null})"), "/RECS", ReadFailure::ResponseParse);
  ASSERT_FALSE(absent.ok());
  EXPECT_TRUE(absent.error().is_sdk(SdkError::Kind::EmptyTargetResponseError));
  auto nested = collect_node<Row>(J::parse(R"({"RECs":{"RECs":[["x",1]]}})"), "/RECs/RECs", ReadFailure::Other);
  ASSERT_TRUE(nested.ok());
  EXPECT_EQ(nested->front().date, "x");
}

// check_ta_status returns the reply itself on success, which the loop checks. A status passes only
// with code 0 and an erro that is absent, null or exactly "0"; "", "00" and " 0" all fail. A
// nonzero code fails with cause as the text. Replies without a TAStatus pass. A batch reply passes
// unchecked only when TASystem is an object whose oprn is exactly "BatXBFTXOrd" and the key
// XBFTXORDS is present, even as null. In array form, the fifth element is the text shown.
TEST(TAStatusCheck, OutcomeOfEveryStatus) {
  const struct {
    const char* reply;
    const char* outcome;  // "pass", or the display text of the error
  } cases[] = {
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0}})", "pass"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"erro":null}})", "pass"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"erro":"0","cause":"fine"}})", "pass"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"erro":""}})", "ResponseError"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"erro":"00","cause":"c"}})", "ResponseError c"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"erro":" 0"}})", "ResponseError"},
      {R"({"TAStatus":{"date":"d","time":"t","code":1,"count":0,"erro":"0","cause":"資料錯誤"}})",
       "ResponseError 資料錯誤"},
      {R"({"TAStatus":{"date":"d","time":"t","code":-1,"count":0,"erro":"0","cause":null}})", "ResponseError"},
      {R"({"TAStatus":["d","t",1,0,"why","9"]})", "ResponseError why"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"extra":[1]}})", "pass"},
      {R"({"XBFTXORD":{}})", "pass"},
      {R"([1,2])", "pass"},
      // Batch replies that carry their list pass without a status test.
      {R"({"TASystem":{"oprn":"BatXBFTXOrd"},"XBFTXORDS":null,"TAStatus":{"code":9}})", "pass"},
      {R"({"TASystem":{"oprn":"BatXBFTXOrd"},"TAStatus":{"date":"d","time":"t","code":9,"count":0}})",
       "ResponseError"},
      {R"({"TASystem":{"oprn":"batXBFTXOrd"},"XBFTXORDS":{},"TAStatus":{"date":"d","time":"t","code":9,"count":0}})",
       "ResponseError"},
      {R"({"TASystem":[{"oprn":"BatXBFTXOrd"}],"XBFTXORDS":{},"TAStatus":{"date":"d","time":"t","code":9,"count":0}})",
       "ResponseError"},
      // A status that cannot be read fails the call; it is never taken as success.
      {R"({"TAStatus":{"date":"d","time":"t","code":"0","count":0}})",
       R"(ResponseParseError invalid type: string "0", expected i64)"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0.0,"count":0}})",
       "ResponseParseError invalid type: floating point `0.0`, expected i64"},
      {R"({"TAStatus":{"date":"d","time":"t","code":9223372036854775808,"count":0}})",
       "ResponseParseError invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"TAStatus":{"date":"d","code":0,"count":0}})", "ResponseParseError missing field `time`"},
      {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":0,"erro":0}})",
       "ResponseParseError invalid type: integer `0`, expected a string"},
      {R"({"TAStatus":null})", "ResponseParseError invalid type: null, expected struct TAStatus"},
      {R"({"TAStatus":["d","t",0,0,null]})",
       "ResponseParseError invalid length 5, expected struct TAStatus with 6 elements"},
      {R"({"TAStatus":["d","t",0,0,null,null,null]})",
       "ResponseParseError invalid length 7, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto r = check_ta_status(J::parse(c.reply));
    std::string got;
    if (r) {
      got = "pass";
      EXPECT_EQ(*r, J::parse(c.reply)) << c.reply;
    } else {
      // get<SdkError> gives null for any other error type. The assert stops before it is
      // dereferenced, and the outcome is the variant name, followed by err when that is not empty.
      const auto* e = r.error().get<SdkError>();
      ASSERT_NE(e, nullptr) << c.reply;
      got = std::string(e->variant_name()) + (e->err.empty() ? "" : " " + e->err);
    }
    EXPECT_EQ(got, c.outcome) << c.reply;
  }
}

// Labels each Headers alternative. A ResponseHeader adds its request id, a NotifyHeader inside
// PushHeaders adds its _t, any other push header is "System", and everything else is "Other".
std::string kind_of(const Headers& h) {
  if (std::holds_alternative<ResponseHeader>(h)) return "Response " + std::get<ResponseHeader>(h).request_id;
  if (const auto* push = std::get_if<PushHeaders>(&h))
    return std::holds_alternative<NotifyHeader>(*push) ? "Notify " + std::get<NotifyHeader>(*push).t : "System";
  return "Other";
}

// A response needs a string _requestID together with Z and _code. With _time present, _c, _t and U
// give Notify, and without U they give System. A missing or null _time falls to Other. A known key
// with the wrong type fails every variant unless one that does not read it still matches, as with
// the oversized _code next to _c, _t and U. Arrays are read by position: three texts give Notify,
// and eight elements with "9" second give Response 9.
TEST(MessageHeader, Variants) {
  const struct {
    const char* header;
    const char* kind;
  } cases[] = {
      {R"({"_requestID":"7","Z":0,"_code":0})", "Response 7"},
      {R"({"_requestID":"7","Z":0,"_code":0,"_c":"c","_t":"a.XBFTXORD","U":"u","value":{"k":[1]}})", "Response 7"},
      {R"({"_requestID":7,"Z":0,"_code":0})", "Other"},
      {R"({"_requestID":"7","_code":0})", "Other"},
      {R"({"_c":"c","_t":"a.XBFTXORD","U":"u","Z":1,"_code":0,"_time":"t"})", "Notify a.XBFTXORD"},
      {R"({"_c":"c","_t":"t","Z":1,"_code":0,"_time":"t"})", "System"},
      {R"({"_c":"c","_t":"t","Z":1,"_code":0})", "Other"},
      {R"({"_c":"c","_t":"t","Z":1,"_code":0,"_time":null})", "Other"},
      {R"({})", "Other"},
      {R"({"other":{"deep":[1]}})", "Other"},
      {R"({"_c":"c","_t":"t","_code":"0"})", "data did not match any variant of untagged enum Headers"},
      {R"({"Z":1.5})", "data did not match any variant of untagged enum Headers"},
      {R"({"_code":9223372036854775808})", "data did not match any variant of untagged enum Headers"},
      {R"({"_c":"c","_t":"t","U":"u","_code":9223372036854775808})", "Notify t"},
      {R"(["c","t","u"])", "Notify t"},
      {R"(["c","t"])", "data did not match any variant of untagged enum Headers"},
      {R"([null,"9",1,0,null,null,null,null])", "Response 9"},
      {R"([null,null,null,null,null,null,null,null,null])", "Other"},
      {R"("header")", "data did not match any variant of untagged enum Headers"},
      {"null", "data did not match any variant of untagged enum Headers"},
  };
  for (const auto& c : cases) {
    auto r = read_message_header(J::parse(c.header));
    EXPECT_EQ(r ? kind_of(*r) : r.error().display(), c.kind) << c.header;
  }
}

}  // namespace reply_test
}  // namespace tolva
