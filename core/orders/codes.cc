/*
 * Supplies the logging helper used by enum_from_reply_code and the concrete code readers. Each
 * reader is a one-line wrapper over decode, which hands even null to i64_from_value, or
 * decode_optional, which turns null into absent before any reading. opt_call_put_from_code_strict
 * is written out on its own because, unlike the others, it turns a code outside the table into a
 * read error.
 */
#include "orders/codes.h"

#include "logging/log.h"
#include "records/read_error.h"
#include "records/value_readers.h"

namespace tolva {

namespace detail {
void log_reply_code(std::string_view enum_name, std::int64_t code, bool unsupported) {
  // Example: BSAction code 9 with unsupported false logs "9, parse BSAction Undefined Enum".
  LOG_INFO(kCodeLogTarget, "{}, parse {} {} Enum", code, enum_name, unsupported ? "UnSupported" : "Undefined");
}
}  // namespace detail

namespace {

template <class E>
Result<E> decode(nlohmann::json&& v) {
  TOLVA_TRY(const std::int64_t code, i64_from_value(std::move(v)));
  return enum_from_reply_code<E>(code);
}

template <class E>
Result<std::optional<E>> decode_optional(nlohmann::json&& v) {
  // Null is tested first because i64_from_value would fail the record on it.
  if (v.is_null()) return std::optional<E>();
  TOLVA_TRY(const std::int64_t code, i64_from_value(std::move(v)));
  return std::optional<E>(enum_from_reply_code<E>(code));
}

}  // namespace

Result<BSAction> bs_action_from_code(nlohmann::json&& v) { return decode<BSAction>(std::move(v)); }
Result<std::optional<BSAction>> opt_bs_action_from_code(nlohmann::json&& v) {
  return decode_optional<BSAction>(std::move(v));
}
Result<std::optional<PriceType>> opt_price_type_from_code(nlohmann::json&& v) {
  return decode_optional<PriceType>(std::move(v));
}
Result<std::optional<FutOptPriceType>> opt_futopt_price_type_from_code(nlohmann::json&& v) {
  return decode_optional<FutOptPriceType>(std::move(v));
}
Result<std::optional<TimeInForce>> opt_time_in_force_from_code(nlohmann::json&& v) {
  return decode_optional<TimeInForce>(std::move(v));
}
Result<OrderType> order_type_from_code(nlohmann::json&& v) { return decode<OrderType>(std::move(v)); }
Result<std::optional<OrderType>> opt_order_type_from_code(nlohmann::json&& v) {
  return decode_optional<OrderType>(std::move(v));
}
Result<FutOptOrderType> futopt_order_type_from_code(nlohmann::json&& v) {
  return decode<FutOptOrderType>(std::move(v));
}
Result<std::optional<FutOptOrderType>> opt_futopt_order_type_from_code(nlohmann::json&& v) {
  return decode_optional<FutOptOrderType>(std::move(v));
}
Result<std::optional<CallPut>> opt_call_put_from_code(nlohmann::json&& v) {
  return decode_optional<CallPut>(std::move(v));
}

Result<std::optional<CallPut>> opt_call_put_from_code_strict(nlohmann::json&& v) {
  if (v.is_null()) return std::optional<CallPut>();
  TOLVA_TRY(const std::int64_t code, i64_from_value(std::move(v)));
  // Zero is matched before the table lookup and without a log line. Unlike enum_from_reply_code,
  // this reader never consults is_unsupported_reply_code, so every other unknown code is treated
  // as undefined.
  if (code == 0) return std::optional<CallPut>(CallPut::UnSupported);
  if (auto member = member_of_reply_code<CallPut>(code)) return std::optional<CallPut>(*member);
  detail::log_reply_code("CallPut", code, false);
  return read_error(std::to_string(code) + " parse CallPut to Enum error");
}

}  // namespace tolva
