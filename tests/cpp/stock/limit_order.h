#pragma once
// The order most stock tests start from: buy 1000 shares of 2330 at 580, ROD.
#include <optional>
#include <string>

#include "requests/order_records.h"

namespace tolva::testing {

inline Order limit_order(std::optional<std::string> user_def = "Ab12") {
  Order o;
  o.market_type = MarketType::Common;
  o.buy_sell = BSAction::Buy;
  o.stock_no = "2330";
  o.price_type = PriceType::Limit;
  o.price = "580";
  o.quantity = 1000;
  o.time_in_force = TimeInForce::ROD;
  o.order_type = OrderType::Stock;
  o.user_def = std::move(user_def);
  return o;
}

}  // namespace tolva::testing
