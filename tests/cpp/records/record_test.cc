// Records read from parsed values through their declarations: object form,
// array form, presence kinds, nesting, lists, aliases and object-only records.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace tolva {
namespace record_test {

using J = nlohmann::json;

struct Leg {
  std::string symb;
  std::optional<double> pric;
};

constexpr auto describe_record(RecordTag<Leg>) {
  return record<Leg>("Leg", field("symb", &Leg::symb), field("pric", &Leg::pric));
}

// One field of each presence kind and of the main value kinds.
struct Probe {
  std::optional<std::int32_t> oxtp;
  std::int32_t domn = 0;
  std::string date;
  std::string comp;
  std::optional<std::int64_t> losh;
  std::vector<Leg> legs;
  std::optional<double> txpr;
  std::optional<Leg> stts;
};

constexpr auto describe_record(RecordTag<Probe>) {
  return record<Probe>("Probe",
                       field("_oxtp", &Probe::oxtp),                     // 0 optional
                       field("domn", &Probe::domn),                      // 1 required
                       field("date", &Probe::date),                      // 2 required
                       field("comp", &Probe::comp, number_text_from_value),  // 3 required
                       field("losh", &Probe::losh).defaulted(),          // 4 defaulted
                       field("LEGS", &Probe::legs),                      // 5 required list
                       field("txpr", &Probe::txpr).defaulted(),          // 6 defaulted
                       field("XBFTXSTTS", &Probe::stts).absent_on_failure());  // 7 absent on failure
}

// One field under several names.
struct Submission {
  std::optional<std::string> guid;
  std::string reply;
};

constexpr auto describe_record(RecordTag<Submission>) {
  return record<Submission>(
      "Submission", field("SmartOrderResponse", &Submission::guid).alias("SmartOrderAPIResponse"),
      field("reply", &Submission::reply));
}

// Read by key only; its default comes from the member initialiser.
struct Quota {
  std::string symb;
  std::int64_t txsh = 0;
  Market mark = Market::Unsupported;
};

constexpr auto describe_record(RecordTag<Quota>) {
  return record<Quota>("Quota", field("symb", &Quota::symb), field("txsh", &Quota::txsh).defaulted(),
                       field("mark", &Quota::mark, market_from_value).defaulted())
      .object_form_only();
}

std::string show(const std::string& s) { return "\"" + s + "\""; }
std::string show(double d) { return f64_plain_text(d); }
std::string show(std::int64_t i) { return std::to_string(i); }
std::string show(std::int32_t i) { return std::to_string(i); }
std::string show(const Leg& l);
template <class V>
std::string show(const std::optional<V>& v) {
  return v ? show(*v) : "-";
}
template <class V>
std::string show(const std::vector<V>& v) {
  std::string out = "[";
  for (const auto& e : v) {
    if (out.size() > 1) out += ',';
    out += show(e);
  }
  return out + "]";
}
std::string show(const Leg& l) { return "Leg(" + show(l.symb) + "," + show(l.pric) + ")"; }
std::string show(const Probe& p) {
  return "Probe(" + show(p.oxtp) + "," + show(p.domn) + "," + show(p.date) + "," + show(p.comp) + "," + show(p.losh) +
         "," + show(p.legs) + "," + show(p.txpr) + "," + show(p.stts) + ")";
}
std::string show(const Submission& s) { return "Submission(" + show(s.guid) + "," + show(s.reply) + ")"; }
std::string show(const Quota& q) {
  return "Quota(" + show(q.symb) + "," + show(q.txsh) + "," + std::string(enum_name(q.mark)) + ")";
}

template <class T>
std::function<std::string(J&&)> reads() {
  return [](J&& v) {
    auto r = read_record<T>(std::move(v));
    return r ? show(*r) : r.error().display();
  };
}

const std::map<std::string, std::function<std::string(J&&)>>& records() {
  static const std::map<std::string, std::function<std::string(J&&)>> all = {
      {"Probe", reads<Probe>()},
      {"Submission", reads<Submission>()},
      {"Quota", reads<Quota>()},
      {"Probe list", [](J&& v) {
         auto r = read_list<Probe>(std::move(v));
         return r ? std::to_string(r->size()) : r.error().display();
       }},
  };
  return all;
}

constexpr const char* kMinimal = R"(Probe(-,1,"d","6460",-,[],-,-))";

struct Case {
  const char* record;
  const char* json;
  const char* expected;
};

TEST(RecordReading, ObjectAndArrayForms) {
  const Case cases[] = {
      // Object form: the required fields alone; keys in any order; unknown keys skipped whatever they hold.
      {"Probe", R"({"domn":1,"date":"d","comp":6460,"LEGS":[]})", kMinimal},
      {"Probe", R"({"LEGS":[],"comp":6460.0,"date":"d","domn":1})", kMinimal},
      {"Probe", R"({"domn":1,"date":"d","comp":6460,"LEGS":[],"x":{"deep":[1,{"y":null}]},"txen":"z"})", kMinimal},
      {"Probe",
       R"({"_oxtp":0,"domn":1,"date":"d","comp":12.5,"losh":2,"LEGS":[{"symb":"2330","pric":7},["2317",null]],"txpr":1.5,"XBFTXSTTS":{"symb":"s"}})",
       R"(Probe(0,1,"d","12.5",2,[Leg("2330",7),Leg("2317",-)],1.5,Leg("s",-)))"},
      // Null is absent for an optional field and fails a required one.
      {"Probe", R"({"_oxtp":null,"losh":null,"domn":1,"date":"d","comp":6460,"LEGS":[]})", kMinimal},
      {"Probe", R"({"domn":null,"date":"d","comp":6460,"LEGS":[]})", "invalid type: null, expected i32"},
      {"Probe", R"({"domn":1,"date":null,"comp":6460,"LEGS":[]})", "invalid type: null, expected a string"},
      // Keys match byte for byte only.
      {"Probe", R"({"DOMN":1,"date":"d","comp":6460,"LEGS":[]})", "missing field `domn`"},
      {"Probe", R"({"domn ":1,"date":"d","comp":6460,"LEGS":[]})", "missing field `domn`"},
      // Missing required fields: the first in declared order, only after every member was read.
      {"Probe", R"({})", "missing field `domn`"},
      {"Probe", R"({"domn":1,"comp":6460})", "missing field `date`"},
      {"Probe", R"({"date":5})", "invalid type: integer `5`, expected a string"},
      // The first bad member in byte order of the keys: upper case, then `_`, then lower case.
      {"Probe", R"({"LEGS":5,"_oxtp":"x","date":5})", "invalid type: integer `5`, expected a sequence"},
      {"Probe", R"({"_oxtp":"x","date":5})", R"(invalid type: string "x", expected i32)"},
      {"Probe", R"({"comp":"6460","date":5})", R"(invalid type: string "6460", expected f64)"},
      // A nested record's or list element's failure passes up unchanged.
      {"Probe", R"({"domn":1,"date":"d","comp":1,"LEGS":[{"symb":"a"},{"pric":1}]})", "missing field `symb`"},
      {"Probe", R"({"domn":1,"date":"d","comp":1,"LEGS":[["a",1,2]]})",
       "invalid length 3, expected fewer elements in array"},
      {"Probe", R"({"domn":1,"date":"d","comp":1,"LEGS":{}})", "invalid type: map, expected a sequence"},
      // A field that is absent on failure drops its failure; the record still reads.
      {"Probe", R"({"domn":1,"date":"d","comp":6460,"LEGS":[],"XBFTXSTTS":5})", kMinimal},
      {"Probe", R"({"domn":1,"date":"d","comp":6460,"LEGS":[],"XBFTXSTTS":{"pric":"x"}})", kMinimal},
      // Array form: element i is field i.
      {"Probe", R"([null,1,"d",6460,null,[],null,null])", kMinimal},
      {"Probe", R"([7,1,"d",6460,3,[["x",2]],2.5,["y",null]])", R"(Probe(7,1,"d","6460",3,[Leg("x",2)],2.5,Leg("y",-)))"},
      // Trailing fields with a default may be left out; the count names the first field with neither.
      {"Probe", R"([null,1,"d",6460,null,[]])", kMinimal},
      {"Probe", R"([null,1,"d",6460,null,[],null])", kMinimal},
      {"Probe", R"([null,1,"d",6460])", "invalid length 5, expected struct Probe with 8 elements"},
      {"Probe", R"([null,1,"d"])", "invalid length 3, expected struct Probe with 8 elements"},
      {"Probe", R"([])", "invalid length 0, expected struct Probe with 8 elements"},
      {"Probe", R"([null,1,"d",6460,null,[],null,null,0])", "invalid length 9, expected fewer elements in array"},
      {"Probe", R"([null,1,"d",6460,null,[],"bad",null,0])", R"(invalid type: string "bad", expected f64)"},
      {"Probe", R"([null,null,"d",6460,null,[]])", "invalid type: null, expected i32"},
      {"Probe", R"([null,1,"d",6460,null,[],null,"bad"])", kMinimal},
      // Neither object nor array.
      {"Probe", "null", "invalid type: null, expected struct Probe"},
      {"Probe", R"("x")", R"(invalid type: string "x", expected struct Probe)"},
      {"Probe", "5", "invalid type: integer `5`, expected struct Probe"},
      {"Probe", "true", "invalid type: boolean `true`, expected struct Probe"},
      // Lists of records: all or nothing.
      {"Probe list", "[]", "0"},
      {"Probe list", R"([{"domn":1,"date":"d","comp":1,"LEGS":[]},[null,1,"d",1,null,[]]])", "2"},
      {"Probe list", R"([{"domn":1,"date":"d","comp":1,"LEGS":[]},{"domn":1,"comp":1,"LEGS":[]}])",
       "missing field `date`"},
      {"Probe list", "null", "invalid type: null, expected a sequence"},
      {"Probe list", R"({"domn":1})", "invalid type: map, expected a sequence"},
      // Several names for one field: either reads, both is a duplicate.
      {"Submission", R"({"SmartOrderAPIResponse":"g","reply":"r"})", R"(Submission("g","r"))"},
      {"Submission", R"({"SmartOrderResponse":null,"reply":"r"})", R"(Submission(-,"r"))"},
      {"Submission", R"({"SmartOrderAPIResponse":"g","SmartOrderResponse":"h","reply":"r"})",
       "duplicate field `SmartOrderResponse`"},
      {"Submission", R"({})", "missing field `reply`"},
      {"Submission", R"(["g"])", "invalid length 1, expected struct Submission with 2 elements"},
      // Object-only record with defaults taken from the member initialisers.
      {"Quota", R"({"symb":"2330"})", R"(Quota("2330",0,Unsupported))"},
      {"Quota", R"({"symb":"2330","txsh":5,"mark":"TAIEX"})", R"(Quota("2330",5,Taiex))"},
      {"Quota", R"({"symb":"2330","mark":1})", "invalid type: integer `1`, expected string or map"},
      {"Quota", R"(["2330"])", "invalid type: sequence, expected struct Quota"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.json);
    EXPECT_EQ(records().at(c.record)(J::parse(c.json)), c.expected);
  }
}

TEST(RecordReading, ConsumesItsValueAndCopiesAKeptOne) {
  J kept = J::parse(R"({"domn":1,"date":"a long date text beyond small buffers","comp":1,"LEGS":[]})");
  const J before = kept;
  ASSERT_TRUE(read_record<Probe>(kept).ok());
  EXPECT_EQ(kept, before);  // read from a copy
  auto moved = read_record<Probe>(std::move(kept));
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->date, "a long date text beyond small buffers");
}

TEST(RecordReading, MembersLeftOverForALaterRound) {
  // Keys the record does not name are set aside in byte order for a second record.
  J v = J::parse(R"({"fsda":1,"symb":"2330","zz":true,"txsh":9})");
  Leftovers rest;
  auto first = read_members<Quota>(v.get_ref<J::object_t&>(), &rest);
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(first->txsh, 9);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].first, "fsda");
  EXPECT_EQ(rest[1].first, "zz");
  auto second = read_members<Quota>(rest);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().display(), "missing field `symb`");
}

TEST(RecordReading, DeclarationIsAConstantTable) {
  static_assert(kRecordSpec<Probe>.size == 8);
  static_assert(std::get<7>(kRecordSpec<Probe>.fields).presence == Presence::DefaultedLenient);
  static_assert(record_detail::identify<Probe>("XBFTXSTTS") == 7);
  static_assert(record_detail::identify<Probe>("xbftxstts") == 8);
  static_assert(record_detail::identify<Submission>("SmartOrderAPIResponse") == 0);
  SUCCEED();
}

}  // namespace record_test
}  // namespace tolva
