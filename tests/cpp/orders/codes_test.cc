// Backend codes both ways: request code texts and reply code readers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orders/codes.h"
#include "requests/codes.h"
#include "support/log_capture.h"

namespace tolva {
namespace {

using nlohmann::json;
// Reader log records land under this target. Each row drains them with take_messages, so a row
// sees only the records its own read produced.
constexpr const char* kTarget = "sdk_core::tolva::models::utils";

// A reader's outcome as text: the member name, "absent", or "error: <text>".
template <class V>
std::string outcome(Result<V>&& r) {
  // A failed read gives the error's display text, prefixed so it cannot be mistaken for a member
  // name.
  if (!r) return "error: " + r.error().display();
  // Readers that can report absence return an optional inside the Result. This check picks the
  // matching branch so both kinds come out in one text form.
  if constexpr (requires { r->has_value(); }) {
    if (!r->has_value()) return "absent";
    return std::string(enum_name(**r));
  } else {
    return std::string(enum_name(*r));
  }
}

// One table row: the reader's name for tracing, a wrapper that runs it, the JSON input and the
// expected outcome text.
struct CodeCase {
  const char* reader;
  std::function<std::string(json&&)> read;
  json value;
  std::string expected;
  std::string logged;  // the info record, or empty for none
};

// Expands to two initialisers, the reader's name as a string and a lambda that moves the value in,
// so each row names its reader once.
#define READER(f) #f, [](json&& v) { return outcome(f(std::move(v))); }

TEST(ReplyCodes, ReadersDecodeLogAndRefuse) {
  // Known codes decode to members, and other integers decode to UnSupported or UnDefined with one
  // info line saying which. A wrong JSON type or a value beyond i64 fails with no log. Null fails
  // the plain readers but is absent for the opt_ ones. The strict CallPut reader reads 0 as
  // UnSupported and fails on an undefined code, while still logging it.
  const CodeCase cases[] = {
      {READER(bs_action_from_code), 1, "Buy", ""},
      {READER(bs_action_from_code), 2, "Sell", ""},
      {READER(bs_action_from_code), 101, "UnSupported", "101, parse BSAction UnSupported Enum"},
      {READER(bs_action_from_code), 0, "UnDefined", "0, parse BSAction Undefined Enum"},
      {READER(bs_action_from_code), -1, "UnDefined", "-1, parse BSAction Undefined Enum"},
      {READER(bs_action_from_code), nullptr, "error: invalid type: null, expected i64", ""},
      {READER(opt_bs_action_from_code), nullptr, "absent", ""},
      {READER(opt_bs_action_from_code), "1", "error: invalid type: string \"1\", expected i64", ""},
      {READER(opt_bs_action_from_code), 1.0, "error: invalid type: floating point `1.0`, expected i64", ""},
      {READER(opt_bs_action_from_code), true, "error: invalid type: boolean `true`, expected i64", ""},
      {READER(opt_bs_action_from_code), json(18446744073709551615ull),
       "error: invalid value: integer `18446744073709551615`, expected i64", ""},
      {READER(opt_price_type_from_code), 1, "LimitUp", ""},
      {READER(opt_price_type_from_code), 21, "Reference", ""},
      {READER(opt_price_type_from_code), 15, "UnSupported", "15, parse PriceType UnSupported Enum"},
      {READER(opt_futopt_price_type_from_code), 15, "RangeMarket", ""},
      {READER(opt_futopt_price_type_from_code), 1, "UnSupported", "1, parse FutOptPriceType UnSupported Enum"},
      {READER(opt_futopt_price_type_from_code), 3, "UnDefined", "3, parse FutOptPriceType Undefined Enum"},
      {READER(opt_time_in_force_from_code), 20, "IOC", ""},
      {READER(opt_time_in_force_from_code), 100, "UnSupported", "100, parse TimeInForce UnSupported Enum"},
      {READER(order_type_from_code), 10, "DayTrade", ""},
      {READER(order_type_from_code), 13, "UnSupported", "13, parse OrderType UnSupported Enum"},
      {READER(opt_order_type_from_code), 7, "UnDefined", "7, parse OrderType Undefined Enum"},
      // Auto is requested as "6" but reported as 2.
      {READER(futopt_order_type_from_code), 2, "Auto", ""},
      {READER(futopt_order_type_from_code), 6, "UnDefined", "6, parse FutOptOrderType Undefined Enum"},
      {READER(opt_futopt_order_type_from_code), 4, "FdayTrade", ""},
      {READER(opt_futopt_order_type_from_code), 9, "UnSupported", "9, parse FutOptOrderType UnSupported Enum"},
      {READER(opt_call_put_from_code), 0, "UnDefined", "0, parse CallPut Undefined Enum"},
      {READER(opt_call_put_from_code), 3, "UnDefined", "3, parse CallPut Undefined Enum"},
      {READER(opt_call_put_from_code_strict), 0, "UnSupported", ""},
      {READER(opt_call_put_from_code_strict), 2, "Put", ""},
      {READER(opt_call_put_from_code_strict), nullptr, "absent", ""},
      {READER(opt_call_put_from_code_strict), 3, "error: 3 parse CallPut to Enum error",
       "3, parse CallPut Undefined Enum"},
      {READER(opt_call_put_from_code_strict), -1, "error: -1 parse CallPut to Enum error",
       "-1, parse CallPut Undefined Enum"},
  };
  testing::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.value.dump());
    // The value is copied because the reader takes its argument by rvalue and the table is const.
    EXPECT_EQ(c.read(json(c.value)), c.expected);
    const auto lines = log.take_messages(kTarget);
    if (c.logged.empty()) {
      // The front() message is only built when the check fails, that is, when lines is non-empty.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.logged});
    }
  }
}

// For each member that has a request code, the reply code derived from it must decode back to that
// same member.
TEST(ReplyCodes, EveryRequestCodeReadsBackAsItsMember) {
  auto check = []<class E>() {
    for (std::size_t i = 0; i < BackendCodes<E>::kCodes.size(); ++i) {
      const auto member = static_cast<E>(i);
      const auto code = reply_code(member);
      // ASSERT here returns from the lambda only, so a missing code stops that enum's loop while
      // the other enums still run.
      ASSERT_TRUE(code);
      EXPECT_EQ(enum_from_reply_code<E>(*code), member) << enum_name(member);
    }
  };
  // The template argument is spelled out because the lambda takes no arguments to deduce E from.
  check.template operator()<BSAction>();
  check.template operator()<PriceType>();
  check.template operator()<FutOptPriceType>();
  check.template operator()<TimeInForce>();
  check.template operator()<OrderType>();
  check.template operator()<CallPut>();
  check.template operator()<FutOptOrderType>();
  // Evaluated at compile time. The Auto pair is where request and reply codes differ, so the round
  // trip above goes through reply_code.
  static_assert(reply_code(FutOptOrderType::Auto) == 2 && backend_code(FutOptOrderType::Auto) == "6");
  // UnDefined has no reply code.
  static_assert(!reply_code(BSAction::UnDefined));
}

}  // namespace
}  // namespace tolva
