// Declared backend records read from fuzzed JSON text, in object and array
// forms, through both ways the record engine reads:
// - from a parsed value (nlohmann-json parses the text; every record is read
//   from a copy, and lists of records from the same value);
// - from the text itself (read_text<T>, the streaming reader).
// The records: a small one (TAStatus), a large one with defaulted and
// absent-on-failure fields and a nested wrapper (OrderResultHidden, then built
// into the SDK's OrderResult), one of optional and defaulted fields with strict
// code readers (FutOptFilledData), and a nested one (AccountResponse: a record
// inside, an optional wrapper of a record list, an unread value).
//
// Checked beyond the sanitizers:
// - every failure has a message; text failures carry " at line L column C";
// - a record that reads from the text also reads, to the same record, from the
//   value the streaming reader parses out of the same text (when it does).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orders/filled.h"
#include "orders/order_result.h"
#include "records/record.h"
#include "records/ta_status.h"
#include "session/login_records.h"
#include "support/fuzz_check.h"

namespace tolva::record_reader_fuzz {

using nlohmann::json;

bool same(const TAStatus& a, const TAStatus& b) {
  return a.date == b.date && a.time == b.time && a.code == b.code && a.count == b.count && a.cause == b.cause &&
         a.erro == b.erro;
}
bool same(const OrderResultHidden& a, const OrderResultHidden& b) {
  return build_order_result(OrderResultHidden(a)) == build_order_result(OrderResultHidden(b));
}
bool same(const FutOptFilledData& a, const FutOptFilledData& b) { return a == b; }
bool same(const AccountResponse& a, const AccountResponse& b) {
  const auto& p = a.personal_info;
  const auto& q = b.personal_info;
  const auto rows = [](const AccountResponse& r) { return r.permission_rows ? r.permission_rows->entries.size() : 0; };
  return a.xppartys == b.xppartys && p.ptid == q.ptid && p.aupt == q.aupt && p.auec == q.auec && p.auea == q.auea &&
         p.lmor == q.lmor && p.ausq == q.ausq && a.permission_rows.has_value() == b.permission_rows.has_value() &&
         rows(a) == rows(b);
}

// What a record leads to once read.
void use(const TAStatus& s) { (void)ta_status_failed(s); }
void use(const OrderResultHidden& h) { (void)build_order_result(OrderResultHidden(h)); }
void use(const FutOptFilledData&) {}
void use(const AccountResponse& r) {
  (void)account_list(r);
  (void)dma_account_list(r);
}

void check_failure(const Error& e, bool from_text) {
  const std::string text = e.display();
  FUZZ_CHECK(!text.empty(), "a read failure without a message");
  if (from_text) FUZZ_CHECK(text.find(" at line ") != std::string::npos, "a text failure without its place");
}

template <class T>
void read_all_ways(std::string_view text, const json* parsed, const Result<json>& streamed) {
  if (parsed) {
    auto r = read_record<T>(*parsed);
    if (r) use(*r);
    else check_failure(r.error(), false);
    auto list = read_list<T>(*parsed);
    if (!list) check_failure(list.error(), false);
  }
  auto from_text = read_text<T>(text);
  if (!from_text) {
    check_failure(from_text.error(), true);
    return;
  }
  use(*from_text);
  // Members the record does not name are checked for form only (their
  // strings are not decoded), so the whole text may still fail as a value.
  if (!streamed) return;
  auto from_value = read_record<T>(*streamed);
  FUZZ_CHECK(from_value.ok(), "a record read from the text but not from its value");
  FUZZ_CHECK(same(*from_text, *from_value), "the text and its value read as different records");
}

void run(std::string_view text) {
  json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  const json* value = parsed.is_discarded() ? nullptr : &parsed;
  const Result<json> streamed = read_text<json>(text);
  read_all_ways<TAStatus>(text, value, streamed);
  read_all_ways<OrderResultHidden>(text, value, streamed);
  read_all_ways<FutOptFilledData>(text, value, streamed);
  read_all_ways<AccountResponse>(text, value, streamed);
  if (value) {
    (void)order_results_from_value(json(*value));
    (void)check_ta_status(*value);
  }
}

}  // namespace tolva::record_reader_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolva::record_reader_fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
