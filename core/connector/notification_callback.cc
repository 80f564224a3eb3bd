/*
 * Turns an order or fill notification body into the callback message of its kind. Stock and
 * futures/options each have one order reader, shared by the new-order and order-change kinds, and
 * one fill reader. A reader's failure becomes the result through TOLVA_TRY.
 */
#include "connector/incoming.h"

namespace tolva {

Result<CallbackMessage> notification_callback(IncomingKind kind, nlohmann::json&& body) {
  switch (kind) {
    case IncomingKind::StockOrderNotify: {
      TOLVA_TRY(auto n, read_stock_order_notification(std::move(body)));
      return CallbackMessage::order(std::move(n));
    }
    // Same reader as a new order; only the CallbackMessage constructor marks it as a change.
    case IncomingKind::StockOrderChangedNotify: {
      TOLVA_TRY(auto n, read_stock_order_notification(std::move(body)));
      return CallbackMessage::order_changed(std::move(n));
    }
    case IncomingKind::StockFilledNotify: {
      TOLVA_TRY(auto n, read_stock_filled_notification(std::move(body)));
      return CallbackMessage::filled(std::move(n));
    }
    case IncomingKind::FutOptOrderNotify: {
      TOLVA_TRY(auto n, read_futopt_order_notification(std::move(body)));
      return CallbackMessage::futopt_order(std::move(n));
    }
    case IncomingKind::FutOptOrderChangedNotify: {
      TOLVA_TRY(auto n, read_futopt_order_notification(std::move(body)));
      return CallbackMessage::futopt_order_changed(std::move(n));
    }
    case IncomingKind::FutOptFilledNotify: {
      TOLVA_TRY(auto n, read_futopt_filled_notification(std::move(body)));
      return CallbackMessage::futopt_filled(std::move(n));
    }
    // Every other kind, such as CalendarNotify or ApiKeyNotify, reaches the error below.
    default:
      break;
  }
  return Error::message("not an order or fill notification");
}

}  // namespace tolva
