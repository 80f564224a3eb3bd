// The login reply records read from parsed values and from text, and the
// account lists the logins take from a reply.
#include "session/login_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "errors/sdk_error.h"

namespace tolva {
namespace login_records_test {

using J = nlohmann::json;

// Prints a present string in double quotes and an absent one as "-", so an empty string, shown as
// "", stays distinct from absence.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "-"; }
// Handles optional integers: std::to_string gives the decimal value and an absent value gives "-".
template <class I>
std::string show(const std::optional<I>& i) {
  return i ? std::to_string(*i) : "-";
}
// Fields print in the order ptid, aupt, auec, auea, lmor, ausq, which is the same order that the
// array form of the record takes in the cases below.
std::string show(const PersonalInfo& p) {
  return "PersonalInfo(\"" + p.ptid + "\"," + show(p.aupt) + "," + show(p.auec) + "," + show(p.auea) + "," +
         show(p.lmor) + "," + std::to_string(p.ausq) + ")";
}
// The order bzdm, bzsd, bzkd, bzsk, bzno, bzaz matches the six-element array form; only bzno is
// optional.
std::string show(const XpsazbizsEntry& e) {
  return "Entry(" + std::to_string(e.bzdm) + "," + std::to_string(e.bzsd) + "," + std::to_string(e.bzkd) + "," +
         std::to_string(e.bzsk) + "," + show(e.bzno) + "," + std::to_string(e.bzaz) + ")";
}
std::string show(const std::vector<XpsazbizsEntry>& rows) {
  std::string out = "[";
  for (const auto& r : rows) {
    // out starts as "[", so a size above one means an entry is already written and a comma must
    // come first.
    if (out.size() > 1) out += ',';
    out += show(r);
  }
  out += ']';
  return out;
}
// An absent wrapper, which is what JSON null reads as, prints "-"; a present one prints "Wrapper"
// followed by its entry list.
std::string show(const std::optional<XpsazbizsWrapper>& w) { return w ? "Wrapper" + show(w->entries) : "-"; }
// comp is read from a JSON number but held as text, so it prints quoted; chmm_21, chmm_30 and
// chst_25 are the optional fields.
std::string show(const AccountInner& a) {
  return "Inner(\"" + a.comp + "\",\"" + a.ptid + "\"," + std::to_string(a.domn) + "," + std::to_string(a.mode) + "," +
         show(a.chmm_21) + "," + show(a.chmm_30) + "," + show(a.chst_25) + ",\"" + a.name + "\")";
}
// xppartys holds the raw JSON value taken from the reply and is dumped as it is, so even a
// non-array such as 7 shows up; only an absent or null member prints "-".
std::string show(const AccountResponse& r) {
  return "Response(" + (r.xppartys ? r.xppartys->dump() : std::string("-")) + "," + show(r.personal_info) + "," +
         show(r.permission_rows) + ")";
}

// Builds a reader that parses the text into a JSON value first and then hands it to the value
// reader given as a template argument. Messages from this path therefore carry no line or column,
// and a duplicated key never reaches the reader.
template <class V, Result<V> (*Read)(J&&)>
std::function<std::string(const std::string&)> parsed() {
  return [](const std::string& text) {
    auto r = Read(J::parse(text));
    // A success prints the record through the matching show overload; a failure prints the error's
    // display text, so both kinds of result compare as plain strings.
    return r ? show(*r) : r.error().display();
  };
}

// Reads straight from text through read_text, which, unlike the parsed path, refuses a key given
// twice and adds the line and column to its messages.
template <class V>
std::function<std::string(const std::string&)> text() {
  return [](const std::string& t) {
    auto r = read_text<V>(t);
    return r ? show(*r) : r.error().display();
  };
}

const std::map<std::string, std::function<std::string(const std::string&)>>& readers() {
  // A function-local static built on first use; at() throws for a reader name that is not in the
  // map, and that throw fails the test.
  static const std::map<std::string, std::function<std::string(const std::string&)>> all = {
      {"response", parsed<AccountResponse, account_response_from_value>()},
      {"personal", parsed<PersonalInfo, read_personal_info>()},
      {"inner", parsed<AccountInner, account_inner_from_value>()},
      {"wrapper", parsed<std::optional<XpsazbizsWrapper>, xpsazbizs_wrapper_from_value>()},
      {"entries", parsed<std::vector<XpsazbizsEntry>, xpsazbizs_entries_from_value>()},
      {"inner text", text<AccountInner>()},
      {"personal text", text<PersonalInfo>()},
      {"response text", text<AccountResponse>()},
  };
  return all;
}

// reader selects an entry in readers(), input is the JSON text, and expected is either the printed
// record or the error's display text.
struct Case {
  const char* reader;
  const char* input;
  const char* expected;
};

TEST(LoginReplyRecords, ReadFromValuesAndText) {
  // Each record reads from either an object keyed by field name or an array that holds every field
  // in order. In the object form, unknown keys such as x or zz are ignored and key case matters.
  // In the array form, a short array is refused by its length and a long one as having too many
  // elements. An optional field accepts null or absence, a required one refuses null, and integers
  // must fit in an i32, so 2147483648 (one past the i32 maximum) and 1.0 are both refused.
  const Case cases[] = {
      // The whole reply.
      {"response", R"({"XPSAUTHN":{"ptid":"A1"}})", R"(Response(-,PersonalInfo("A1",-,-,-,-,0),-))"},
      {"response", R"({"XPPPARTYS":{"XPPPARTYS":[]},"XPSAUTHN":{"ptid":"A1"},"XPSAZBIZS":null,"x":1})",
       R"(Response({"XPPPARTYS":[]},PersonalInfo("A1",-,-,-,-,0),-))"},
      {"response", R"({"XPPPARTYS":null,"XPSAUTHN":{"ptid":"A1"}})", R"(Response(-,PersonalInfo("A1",-,-,-,-,0),-))"},
      {"response", R"({"XPPPARTYS":7,"XPSAUTHN":{"ptid":"A1"}})", R"(Response(7,PersonalInfo("A1",-,-,-,-,0),-))"},
      {"response", R"({"XPPPARTYS":[],"XPSAZBIZS":{"XPSAZBIZS":[]}})", "missing field `XPSAUTHN`"},
      {"response", R"({"xpsauthn":{"ptid":"A1"}})", "missing field `XPSAUTHN`"},
      {"response", R"({"XPSAUTHN":{"ptid":5},"XPSAZBIZS":7})", "invalid type: integer `5`, expected a string"},
      {"response", R"({"XPSAUTHN":{"ptid":"A1"},"XPSAZBIZS":7})",
       "invalid type: integer `7`, expected struct XpsazbizsWrapper"},
      {"response", R"({"XPSAUTHN":{"ptid":"A1"},"XPSAZBIZS":[[[1,0,0,0,null,0]]]})",
       R"(Response(-,PersonalInfo("A1",-,-,-,-,0),Wrapper[Entry(1,0,0,0,-,0)]))"},
      {"response", R"([null,["A1",null,null,null,null],null])", R"(Response(-,PersonalInfo("A1",-,-,-,-,0),-))"},
      {"response", R"([null,null,null])", "invalid type: null, expected struct PersonalInfo"},
      {"response", R"([null,{"ptid":"A1"}])", "invalid length 2, expected struct AccountResponse with 3 elements"},
      {"response", R"([null,{"ptid":"A1"},null,1])", "invalid length 4, expected fewer elements in array"},
      {"response", R"("x")", R"(invalid type: string "x", expected struct AccountResponse)"},
      // The session record.
      {"personal", R"({"ptid":"A1","aupt":"k","auec":"e","auea":"a","lmor":"x//1.2.3.4","ausq":7,"zz":[1]})",
       R"(PersonalInfo("A1","k","e","a","x//1.2.3.4",7))"},
      {"personal", R"({"aupt":"k"})", "missing field `ptid`"},
      {"personal", R"({"ptid":"A1","ausq":null})", "invalid type: null, expected i32"},
      {"personal", R"({"ptid":"A1","ausq":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {"personal", R"({"ptid":"A1","ausq":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {"personal", R"({"ptid":"A1","auec":1})", "invalid type: integer `1`, expected a string"},
      {"personal", R"(["A1",null,"e",null,"l",3])", R"(PersonalInfo("A1",-,"e",-,"l",3))"},
      {"personal", R"(["A1",null,null,null])", "invalid length 4, expected struct PersonalInfo with 6 elements"},
      {"personal", R"(["A1",null,null,null,null,1,2])", "invalid length 7, expected fewer elements in array"},
      {"personal", "true", "invalid type: boolean `true`, expected struct PersonalInfo"},
      // One account.
      {"inner", R"({"comp":6460,"ptid":"98","domn":1,"mode":0,"name":"N"})", R"(Inner("6460","98",1,0,-,-,-,"N"))"},
      {"inner", R"({"comp":"6460","ptid":"98","domn":1,"mode":0,"name":"N"})",
       R"(invalid type: string "6460", expected f64)"},
      {"inner", R"({"comp":1,"ptid":"98","domn":1,"name":"N"})", "missing field `mode`"},
      {"inner", R"({"comp":1,"domn":1,"mode":0})", "missing field `ptid`"},
      {"inner", R"({"comp":1,"ptid":"9","domn":1,"mode":0,"name":"N","chst_25":null,"chmm_21":"a"})",
       R"(Inner("1","9",1,0,"a",-,-,"N"))"},
      {"inner", R"({"comp":1,"ptid":"9","domn":1,"mode":0,"name":"N","chst_25":2.5})",
       "invalid type: floating point `2.5`, expected i32"},
      {"inner", R"({"comp":1,"ptid":"9","domn":null,"mode":0,"name":"N"})", "invalid type: null, expected i32"},
      {"inner", R"([1,"9",2,0,null,null,null,"N"])", R"(Inner("1","9",2,0,-,-,-,"N"))"},
      {"inner", R"([1,"9",2,0,"a","b",0])", "invalid length 7, expected struct AccountInner with 8 elements"},
      {"inner", R"([1,"9",2,0,"a","b",0,"N",1])", "invalid length 9, expected fewer elements in array"},
      {"inner", "5", "invalid type: integer `5`, expected struct AccountInner"},
      // Permission rows and their wrapper.
      {"wrapper", "null", "-"},
      {"wrapper", "{}", "missing field `XPSAZBIZS`"},
      {"wrapper", R"({"XPSAZBIZS":[]})", "Wrapper[]"},
      {"wrapper", R"({"XPSAZBIZS":null})", "invalid type: null, expected a sequence"},
      {"wrapper", "[]", "invalid length 0, expected struct XpsazbizsWrapper with 1 element"},
      {"wrapper", "[[],[]]", "invalid length 2, expected fewer elements in array"},
      {"wrapper", R"("x")", R"(invalid type: string "x", expected struct XpsazbizsWrapper)"},
      {"entries", R"([{"bzdm":1,"bzsd":0,"bzkd":0,"bzsk":0,"bzaz":0},{"bzdm":1,"bzsd":0,"bzkd":0,"bzsk":0,"bzno":null,"bzaz":0}])",
       "[Entry(1,0,0,0,-,0),Entry(1,0,0,0,-,0)]"},
      {"entries", "[[1,1,2,0,null,0]]", "[Entry(1,1,2,0,-,0)]"},
      {"entries", "[[1,1,2,0,null]]", "invalid length 5, expected struct XpsazbizsEntry with 6 elements"},
      {"entries", "[[1,1,2,0,3,0,9]]", "invalid length 7, expected fewer elements in array"},
      {"entries", R"([{"bzdm":"1","bzsd":0,"bzkd":0,"bzsk":0,"bzaz":0}])", R"(invalid type: string "1", expected i32)"},
      {"entries", R"([{"bzdm":1,"bzkd":0,"bzsk":0}])", "missing field `bzsd`"},
      {"entries", R"({"bzdm":1})", "invalid type: map, expected a sequence"},
      {"entries", "[5]", "invalid type: integer `5`, expected struct XpsazbizsEntry"},
      // Straight from text, a key given twice is refused, with its position.
      {"inner text", R"({"comp":1,"ptid":"9","domn":1,"mode":0,"ptid":"8","name":"N"})",
       "duplicate field `ptid` at line 1 column 46"},
      {"personal text", R"({"ptid":"A1","ausq":1,"ausq":2})", "duplicate field `ausq` at line 1 column 29"},
      {"personal text", "{\n \"ptid\": 5}", "invalid type: integer `5`, expected a string at line 2 column 11"},
      {"response text", R"({"XPSAUTHN":{"ptid":"A"},"XPSAUTHN":{"ptid":"B"}})",
       "duplicate field `XPSAUTHN` at line 1 column 36"},
  };
  // Where an input holds two faults, such as ptid 5 together with XPSAZBIZS 7, the expected text
  // shows that only the first fault met is reported.
  for (const auto& c : cases) {
    // The trace names the reader and the input, so a failing row can be identified.
    SCOPED_TRACE(std::string(c.reader) + " " + c.input);
    EXPECT_EQ(readers().at(c.reader)(c.input), c.expected);
  }
}

// ---- account lists ----

std::string show(const Result<std::vector<Account>>& r) {
  // An error prints as its display text; a list prints as space-separated branch-account:type:name
  // items inside brackets, and an empty list prints as "[]".
  if (!r) return r.error().display();
  std::string out;
  for (const auto& a : *r) {
    if (!out.empty()) out += ' ';
    out += a.branch_no + "-" + a.account + ":" + a.account_type + ":" + a.name;
  }
  return "[" + out + "]";
}

// Wraps the given session record as XPSAUTHN and, unless xppartys is empty, adds it as XPPPARTYS,
// then reads the result as a whole reply.
AccountResponse response(const std::string& personal, const std::string& xppartys) {
  J reply = J::parse(R"({"XPSAUTHN":)" + personal + "}");
  // An empty string means the member is left out altogether, which differs from giving JSON null
  // or an empty array.
  if (!xppartys.empty()) reply["XPPPARTYS"] = J::parse(xppartys);
  auto r = account_response_from_value(std::move(reply));
  // A read failure is reported here and a default reply is returned, so the remaining checks of
  // the row still run.
  EXPECT_TRUE(r.ok()) << r.error().display();
  return r ? *r : AccountResponse{};
}

// A usable stock account of branch 6460 with addresses.
std::string entry(const std::string& ptid, const std::string& extra = {}) {
  // extra is spliced in before the closing brace, so it must begin with a comma; the name is N
  // followed by the ptid, for example entry("2") gives the name N2.
  return R"({"comp":6460,"ptid":")" + ptid + R"(","domn":1,"mode":0,"chst_25":0,"name":"N)" + ptid + "\"" + extra + "}";
}

TEST(AccountLists, FilterConvertAndFail) {
  // The display text that both lists give when no entry is usable.
  const std::string no_trade =
      SdkError::of(SdkError::Kind::NoTradeAccountError).display();
  const struct {
    const char* name;
    std::string xppartys;
    std::string list, dma;  // expected results
    // A JSON value spliced into the session record; the last row sets it to null, so the DMA list
    // fails on the address while the plain list still reads as empty.
    std::string lmor = R"("tcp://1.2.3.4")";
  } cases[] = {
      {"kept in reply order and converted",
       R"({"XPPPARTYS":[)" + entry("2", R"(,"chmm_21":"1.2.3.4")") +
           R"(,{"comp":9,"ptid":"F","domn":2,"mode":0,"chst_25":0,"name":"NF","chmm_21":"x","chmm_30":"1.2.3.4"},)" +
           entry("1", R"(,"chmm_21":"5.5.5.5")") + "]}",
       "[6460-2:stock:N2 9-F:futopt:NF 6460-1:stock:N1]", "[6460-2:stock:N2 9-F:futopt:NF]"},
      {"unusable entries skipped",
       R"({"XPPPARTYS":[{"comp":1,"ptid":"a","domn":3,"mode":0,"chst_25":0,"name":"x"},)"
       R"({"comp":1,"ptid":"b","domn":1,"mode":10000,"chst_25":0,"name":"x","chmm_21":"1.2.3.4"},)"
       R"({"comp":1,"ptid":"c","domn":1,"mode":0,"chst_25":1,"name":"x"},)"
       R"({"comp":1,"ptid":"d","domn":1,"mode":0,"chst_25":null,"name":"x"},)"
       R"({"comp":1,"ptid":"e","domn":2,"mode":0,"name":"x"}]})",
       "[]", no_trade},
      {"usable entries without the address", R"({"XPPPARTYS":[)" + entry("1") + "]}", "[6460-1:stock:N1]",
       SdkError::of(SdkError::Kind::NoDmaIpError).display()},
      {"empty array", R"({"XPPPARTYS":[]})", "[]", no_trade},
      {"no member", "", "查無資料", "查無資料"},
      {"no inner array", R"({"OTHER":[]})", "查無資料", "查無資料"},
      {"inner node not an array", R"({"XPPPARTYS":{"a":1}})", "查無資料", "查無資料"},
      {"outer array", R"([1])", "查無資料", "查無資料"},
      {"unreadable entry after good ones", R"({"XPPPARTYS":[)" + entry("1") + R"(,{"comp":"1"}]})",
       R"(回傳格式解析失敗: 原因 invalid type: string "1", expected f64 請洽所屬營業員)",
       R"(回傳格式解析失敗: 原因 invalid type: string "1", expected f64 請洽所屬營業員)"},
      {"no address in the session record", R"({"XPPPARTYS":[]})", "[]", "Login Error, 您的登入IP不符，請聯絡營業員",
       "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists are taken from the same reply, so each row checks the two functions against one
    // input.
    const auto r = response(R"({"ptid":"A1","lmor":)" + c.lmor + "}", c.xppartys);
    EXPECT_EQ(show(account_list(r)), c.list);
    EXPECT_EQ(show(dma_account_list(r)), c.dma);
  }
}

TEST(AccountLists, AddressAfterTheLastDoubleSlash) {
  // lmor_address takes whatever follows the last "//", even when that is empty; text without "//",
  // or an absent lmor, gives the login IP error.
  const struct {
    std::optional<std::string> lmor;
    const char* expected;
  } cases[] = {
      {"tcp://10.0.0.1", "10.0.0.1"},
      {"a//b//c", "c"},
      {"a//b//", ""},
      {"//", ""},
      {"a/b", "Login Error, 您的登入IP不符，請聯絡營業員"},
      {std::nullopt, "Login Error, 您的登入IP不符，請聯絡營業員"},
  };
  for (const auto& c : cases) {
    // Only lmor is set and the other fields keep their defaults, showing that the address depends
    // on lmor alone.
    PersonalInfo info;
    info.lmor = c.lmor;
    const auto r = lmor_address(info);
    // The streamed text names the input when a row fails, with "(absent)" for nullopt.
    EXPECT_EQ(r ? *r : r.error().display(), c.expected) << c.lmor.value_or("(absent)");
  }
}

}  // namespace login_records_test
}  // namespace tolva
