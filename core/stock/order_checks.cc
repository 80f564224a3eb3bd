/*
 * Runs the checks for a stock order and for a price change, and turns the first failure into an
 * order-check SdkError that carries its OrderParamError. check_stock_order tests the stock number
 * and a positive quantity itself. It then hands off to the quantity rule of the market type and
 * the price rule of the price type, either of which returns early through TOLVA_CHECK. Last, it
 * refuses unusable enum members. check_modify_price branches on whether a new price type is given.
 * is_valid_price_text serves both price paths.
 */
#include "stock/order_checks.h"

namespace tolva {
namespace {

using ParamKind = OrderParamError::Kind;

SdkError stock_check_failure(OrderParamError e) { return SdkError::order_check(std::move(e)); }
// Call sites can pass either a ready-built OrderParamError or a bare kind with no extra data.
SdkError stock_check_failure(ParamKind k) { return SdkError::order_check(OrderParamError::of(k)); }

constexpr std::int64_t kStockLotShares = 1000;
constexpr std::int64_t kStockMaxOrderShares = 499000;

// The quantity rule of whole lots: a multiple of 1000, at most 499000.
Result<void> check_stock_whole_lots(std::int64_t quantity) {
  // The unit rule comes before the size rule, so 1500 fails as QuantityUnitError while 500000
  // passes the unit rule and then fails QuantityExceedMax.
  if (quantity % kStockLotShares != 0) return stock_check_failure(OrderParamError::quantity(ParamKind::QuantityUnitError, quantity));
  if (quantity > kStockMaxOrderShares) return stock_check_failure(OrderParamError::quantity(ParamKind::QuantityExceedMax, quantity));
  return ok();
}

Result<void> check_stock_quantity(MarketType market, std::int64_t quantity) {
  switch (market) {
    case MarketType::Odd:
    case MarketType::IntradayOdd:
    case MarketType::EmgOdd:
      // In odd-lot markets 999 passes and 1000 fails; zero and negative quantities never get here
      // because check_stock_order refuses them first.
      if (quantity >= kStockLotShares)
        return stock_check_failure(OrderParamError::quantity(ParamKind::OddQuantityGreaterThan999Error, quantity));
      return ok();
    case MarketType::Emg:
      // Emerging stocks also trade below one lot.
      if (quantity < kStockLotShares) return ok();
      // So 999 and 2000 pass while 1500 fails as not a whole lot.
      return check_stock_whole_lots(quantity);
    case MarketType::Common:
    case MarketType::Fixing:
      return check_stock_whole_lots(quantity);
    case MarketType::UnSupported:
    case MarketType::UnDefined:
      // Breaking out lets both unusable members share the one failure after the switch.
      break;
  }
  return stock_check_failure(ParamKind::UnsupportedUndefinedError);
}

Result<void> check_stock_price(PriceType type, const std::optional<std::string>& price) {
  switch (type) {
    case PriceType::Limit:
      if (!price) return stock_check_failure(ParamKind::NoPriceError);
      if (!is_valid_price_text(*price)) return stock_check_failure(OrderParamError::price_format(*price));
      return ok();
    case PriceType::Market:
    case PriceType::LimitUp:
    case PriceType::LimitDown:
    case PriceType::Reference:
      // For these types any price fails, even a well-formed one.
      if (price) return stock_check_failure(ParamKind::HavePriceError);
      return ok();
    case PriceType::UnSupported:
    case PriceType::UnDefined:
      break;
  }
  return stock_check_failure(ParamKind::UnsupportedUndefinedError);
}

template <class E>
constexpr bool stock_enum_unusable(E e) {
  // Serves any enum that has both members; applied to price types and to buy_sell, time_in_force
  // and order_type.
  return e == E::UnSupported || e == E::UnDefined;
}

}  // namespace

bool is_valid_price_text(std::string_view text) {
  bool any_digit = false;
  bool dot_seen = false;
  int decimals = 0;
  for (const char c : text) {
    if (c == '.') {
      if (dot_seen) return false;
      dot_seen = true;
    } else if (c >= '0' && c <= '9') {
      any_digit = true;
      // Digits before the dot are unlimited; in "12.555" the third decimal raises decimals to 3
      // and fails.
      if (dot_seen && ++decimals > 2) return false;
    } else {
      return false;
    }
  }
  // A text of dots only, or an empty one, sets no digit and fails here.
  return any_digit;
}

Result<void> check_stock_order(const Order& order) {
  if (order.stock_no.empty()) return stock_check_failure(OrderParamError::field_empty("stock_no"));
  if (order.quantity <= 0)
    return stock_check_failure(OrderParamError::quantity(ParamKind::QuantityLessThan1Error, order.quantity));
  TOLVA_CHECK(check_stock_quantity(order.market_type, order.quantity));
  TOLVA_CHECK(check_stock_price(order.price_type, order.price));
  // Checked after quantity and price, so an order with both a bad quantity and an undefined side
  // reports the quantity.
  if (stock_enum_unusable(order.buy_sell) || stock_enum_unusable(order.time_in_force) ||
      stock_enum_unusable(order.order_type))
    return stock_check_failure(ParamKind::UnsupportedUndefinedError);
  return ok();
}

Result<void> check_modify_price(const ModifyPrice& change) {
  if (!change.new_price_type) {
    if (!change.new_price) return stock_check_failure(ParamKind::ModifyPriceParamError);
    return ok();  // a new price alone goes as it is
  }
  const PriceType type = *change.new_price_type;
  if (stock_enum_unusable(type)) return stock_check_failure(ParamKind::UnsupportedUndefinedError);
  if (!change.new_price) {
    switch (type) {
      case PriceType::Limit: return stock_check_failure(ParamKind::NoPriceError);
      case PriceType::Market: return stock_check_failure(ParamKind::ModifyPricePriceFlagOtherChangeToMarketError);
      // LimitUp, LimitDown and Reference need no price, so the type change alone passes.
      default: return ok();
    }
  }
  if (type != PriceType::Limit) return stock_check_failure(ParamKind::HavePriceError);
  // price_type is the order's present type: a move from Market to Limit with a price is refused
  // before the price text is read.
  if (change.price_type == PriceType::Market)
    return stock_check_failure(ParamKind::ModifyPricePriceFlagMarketChangeToOtherError);
  if (!is_valid_price_text(*change.new_price)) return stock_check_failure(OrderParamError::price_format(*change.new_price));
  return ok();
}

}  // namespace tolva
