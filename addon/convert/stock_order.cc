/*
 * Builds the SDK's order record from the JavaScript order object by reading each key through
 * ObjectReader, which reports failures with the key name. It then fills in the fields JavaScript
 * never passes: the new-order kind and the market's session text.
 */
#include "convert/stock_order.h"

#include <optional>
#include <string>

#include "napi/values.h"

namespace tolva::js {
namespace {

// Only the two odd-lot market types carry a session text. Odd gives "1", IntradayOdd gives "0",
// and every other market leaves `sess` empty.
std::optional<std::string> odd_lot_session_text(MarketType market) {
  switch (market) {
    case MarketType::Odd: return "1";
    case MarketType::IntradayOdd: return "0";
    default: return std::nullopt;
  }
}

}  // namespace

Order js_to_order(napi_env env, napi_value value) {
  ObjectReader in(env, value, "JsOrder");
  Order order;
  order.buy_sell = in.enumeration<BSAction>("buySell");
  order.stock_no = in.string("symbol");
  order.quantity = in.i64("quantity");
  order.market_type = in.enumeration<MarketType>("marketType");
  order.price_type = in.enumeration<PriceType>("priceType");
  order.time_in_force = in.enumeration<TimeInForce>("timeInForce");
  order.order_type = in.enumeration<OrderType>("orderType");
  order.price = in.optional_string("price");
  order.user_def = in.optional_string("userDef");
  // Every order built here is a new order, whatever the object holds.
  order.oxtp = Oxtp::NewOrder;
  order.sess = odd_lot_session_text(order.market_type);
  return order;
}

}  // namespace tolva::js
