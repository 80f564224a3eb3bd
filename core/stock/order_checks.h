#pragma once
// The checks a stock order and a stock price change pass before any request
// is built. A failure is SdkError OrderCheckError carrying the
// OrderParamError whose text the user sees; the first failing check decides.
#include <string_view>

#include "errors/result.h"
#include "requests/order_records.h"

namespace tolva {

// A price text: only ASCII digits and at most one ".", at least one digit, at
// most two digits after the "." ("12", "12.5", "12.", ".5" pass; "", ".",
// "1.2.3", "12.555", "-5", "1e3" do not).
bool is_valid_price_text(std::string_view text);

// In this order: an empty stock_no; a quantity of 0 or less; the quantity
// rule of the market type (odd lots 1 to 999; Emg 1 to 999 or whole lots up
// to 499000; Common and Fixing whole lots of 1000 up to 499000); the price
// rule of the price type (Limit needs a valid price text, the others no
// price); then buy_sell, time_in_force and order_type. UnSupported and
// UnDefined members fail where they are looked at.
Result<void> check_stock_order(const Order& order);

// A price change needs a new price or a new price type; a new price alone
// passes unchecked; with both, only Limit takes a price (a valid price text,
// and not when the order's present price type is Market).
Result<void> check_modify_price(const ModifyPrice& change);

}  // namespace tolva
