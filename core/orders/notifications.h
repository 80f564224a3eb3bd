#pragma once
// Readers of order and fill notification bodies: each gives the record that
// the callback message carries and the message text that travels beside it.
// A body that does not read as its record gives the reader's error (its
// display text is the read message); the caller logs it and drops the
// notification.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "orders/filled.h"
#include "orders/futopt_order_result.h"
#include "orders/order_result.h"

namespace tolva {

template <class R>
struct Notification {
  std::optional<std::string> message;
  R record;
};

// "[" txen (else tten) "]" followed by txec (else ttec, else nothing); no text
// without txen/tten. A ttck of "9090" replaces it with the price-stabilisation
// text. Members count only when they are JSON strings.
std::optional<std::string> notification_message(const nlohmann::json& body);

// The const overloads copy the body; the rvalue ones consume it.
Result<Notification<OrderResult>> read_stock_order_notification(const nlohmann::json& body);
Result<Notification<OrderResult>> read_stock_order_notification(nlohmann::json&& body);
Result<Notification<FutOptOrderResult>> read_futopt_order_notification(const nlohmann::json& body);
Result<Notification<FutOptOrderResult>> read_futopt_order_notification(nlohmann::json&& body);
Result<Notification<FilledData>> read_stock_filled_notification(const nlohmann::json& body);
Result<Notification<FilledData>> read_stock_filled_notification(nlohmann::json&& body);
Result<Notification<FutOptFilledData>> read_futopt_filled_notification(const nlohmann::json& body);
Result<Notification<FutOptFilledData>> read_futopt_filled_notification(nlohmann::json&& body);

}  // namespace tolva
