/*
 * Turns notification bodies into Notification values. The message text is taken from the body
 * first, and then the body is moved into the record reader chosen for its kind. The two order
 * kinds read the hidden record and build it, while the two fill kinds go straight to their value
 * readers. Each const-reference entry point copies the body and forwards it to its rvalue
 * overload.
 */
#include "orders/notifications.h"

namespace tolva {
namespace {

// Returns a pointer into body that stays valid only while body lives unchanged; a missing key or a
// non-string member gives null.
const std::string* string_member(const nlohmann::json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

template <class R, class Read>
Result<Notification<R>> read_notification(nlohmann::json&& body, Read read) {
  Notification<R> out;
  out.message = notification_message(body);
  // The message must be taken before this line, because reading consumes the body and leaves it
  // moved-from.
  TOLVA_TRY(out.record, read(std::move(body)));
  return out;
}

Result<OrderResult> stock_order(nlohmann::json&& body) {
  TOLVA_TRY(OrderResultHidden hidden, order_result_hidden_from_value(std::move(body)));
  return build_order_result(std::move(hidden));
}

Result<FutOptOrderResult> futopt_order(nlohmann::json&& body) {
  TOLVA_TRY(FutOptOrderResultHidden hidden, futopt_order_result_hidden_from_value(std::move(body)));
  return build_futopt_order_result(std::move(hidden));
}

}  // namespace

std::optional<std::string> notification_message(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  std::optional<std::string> message;
  const std::string* first = string_member(body, "txen");
  if (!first) first = string_member(body, "tten");
  if (first) {
    const std::string* second = string_member(body, "txec");
    if (!second) second = string_member(body, "ttec");
    message.emplace();
    // Reserves room for both brackets and the second text: txen "AB" with txec "XYZ" gives
    // "[AB]XYZ", 2 + 2 + 3 = 7 bytes.
    message->reserve(first->size() + 2 + (second ? second->size() : 0));
    message->append("[").append(*first).append("]");
    if (second) message->append(*second);
  }
  const std::string* check = string_member(body, "ttck");
  // Applied after the bracketed text is built, so 9090 yields the stabilisation text even when no
  // txen or tten exists.
  if (check && *check == "9090") message.emplace(kPriceStabilisationText);
  return message;
}

Result<Notification<OrderResult>> read_stock_order_notification(nlohmann::json&& body) {
  return read_notification<OrderResult>(std::move(body), stock_order);
}
Result<Notification<OrderResult>> read_stock_order_notification(const nlohmann::json& body) {
  return read_stock_order_notification(nlohmann::json(body));
}

Result<Notification<FutOptOrderResult>> read_futopt_order_notification(nlohmann::json&& body) {
  return read_notification<FutOptOrderResult>(std::move(body), futopt_order);
}
Result<Notification<FutOptOrderResult>> read_futopt_order_notification(const nlohmann::json& body) {
  return read_futopt_order_notification(nlohmann::json(body));
}

Result<Notification<FilledData>> read_stock_filled_notification(nlohmann::json&& body) {
  return read_notification<FilledData>(std::move(body), filled_data_from_value);
}
Result<Notification<FilledData>> read_stock_filled_notification(const nlohmann::json& body) {
  return read_stock_filled_notification(nlohmann::json(body));
}

Result<Notification<FutOptFilledData>> read_futopt_filled_notification(nlohmann::json&& body) {
  return read_notification<FutOptFilledData>(std::move(body), futopt_filled_data_from_value);
}
Result<Notification<FutOptFilledData>> read_futopt_filled_notification(const nlohmann::json& body) {
  return read_futopt_filled_notification(nlohmann::json(body));
}

}  // namespace tolva
