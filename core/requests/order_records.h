#pragma once
// Order request records: the stock order and its cancellation, the price
// changes (written into the modify-price log lines and into the order
// services' bodies) and the futures/options order, single or as a numbered
// batch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.h"
#include "requests/record.h"

namespace tolva {

// A stock order. `oxtp` is NewOrder for every order built from JavaScript;
// `sess` tells the odd-lot sessions apart ("1" Odd, "0" IntradayOdd) where
// `lino` cannot; `date` is shown in log lines but never sent. `price` is
// always written, null when absent; `clor` only when a user text is left.
struct Order {
  Oxtp oxtp = Oxtp::NewOrder;
  MarketType market_type = MarketType::UnDefined;
  std::optional<std::string> sess;
  std::optional<std::string> date;
  BSAction buy_sell = BSAction::UnDefined;
  std::string stock_no;
  PriceType price_type = PriceType::UnDefined;
  std::optional<std::string> price;
  std::int64_t quantity = 0;
  TimeInForce time_in_force = TimeInForce::UnDefined;
  OrderType order_type = OrderType::UnDefined;
  std::optional<std::string> user_def;
};
TOLVA_RECORD(Order,
             code("oxtp", &T::oxtp, "_oxtp"),
             code("market_type", &T::market_type, "lino"),
             opt_text("sess", &T::sess, "sess"),
             log_only("date", &T::date),
             code("buy_sell", &T::buy_sell, "losh"),
             text("stock_no", &T::stock_no, "symb"),
             code("price_type", &T::price_type, "txpt"),
             opt_text_or_null("price", &T::price, "txpr"),
             i64("quantity", &T::quantity, "txsh"),
             code("time_in_force", &T::time_in_force, "txcn"),
             code("order_type", &T::order_type, "txtr"),
             opt_text("user_def", &T::user_def, "clor"));

// The cancellation of one stock order, taken from its order result.
struct CancelOrderRequest {
  Oxtp oxtp = Oxtp::CancelOrder;
  std::string txse;
  std::string order_no;  // empty when the order result has none
  std::string date;
  std::string asty;
  std::string stock_no;
  MarketType market_type = MarketType::UnDefined;
};
TOLVA_RECORD(CancelOrderRequest,
             code("oxtp", &T::oxtp, "_oxtp"),
             text("txse", &T::txse, "txse"),
             text("order_no", &T::order_no, "comm"),
             text("date", &T::date, "date"),
             text("asty", &T::asty, "asty"),
             text("stock_no", &T::stock_no, "symb"),
             code("market_type", &T::market_type, "lino"));

// A stock price change. `price_type` (the working order's present price type)
// is only checked, never sent.
struct ModifyPrice {
  std::string txse;
  std::string order_no;
  std::string date;
  std::string asty;
  PriceType price_type = PriceType::UnDefined;
  std::string stock_no;
  std::optional<std::string> new_price;
  std::optional<PriceType> new_price_type;
  MarketType market_type = MarketType::UnDefined;
};
TOLVA_RECORD(ModifyPrice,
             text("txse", &T::txse, "txse"),
             text("order_no", &T::order_no, "comm"),
             text("date", &T::date, "date"),
             text("asty", &T::asty, "asty"),
             log_only("price_type", &T::price_type),
             text("stock_no", &T::stock_no, "symb"),
             opt_text("new_price", &T::new_price, "ttra"),
             opt_code("new_price_type", &T::new_price_type, "ttpt"),
             code("market_type", &T::market_type, "lino"));

// A futures/options price change. `market_type` and `price_type` are shown in
// log lines only.
struct FutOptModifyPrice {
  std::string txse;
  std::string order_no;
  std::string date;
  std::string asty;
  FutOptMarketType market_type = FutOptMarketType::UnDefined;
  FutOptPriceType price_type = FutOptPriceType::UnDefined;
  std::string stock_no;
  std::optional<std::string> new_price;
  std::optional<FutOptPriceType> new_price_type;
};
TOLVA_RECORD(FutOptModifyPrice,
             text("txse", &T::txse, "txse"),
             text("order_no", &T::order_no, "comm"),
             text("date", &T::date, "date"),
             text("asty", &T::asty, "asty"),
             log_only("market_type", &T::market_type),
             log_only("price_type", &T::price_type),
             text("stock_no", &T::stock_no, "symb"),
             opt_text("new_price", &T::new_price, "ttra"),
             opt_code("new_price_type", &T::new_price_type, "ttpt"));

// One futures/options order as the backend takes it. `price` and `lot` are
// always written (null when absent); `_oxtp` only for a single order.
struct FutOptPlaceOrderRequest {
  Oxtp oxtp = Oxtp::UnDefined;
  FutOptMarketType market_type = FutOptMarketType::UnDefined;
  BSAction buy_sell = BSAction::UnDefined;
  std::string symbol;
  std::string market;
  std::string expired_date;
  FutOptPriceType price_type = FutOptPriceType::UnDefined;
  std::optional<std::string> price;
  std::optional<std::int64_t> lot;
  TimeInForce time_in_force = TimeInForce::UnDefined;
  FutOptOrderType order_type = FutOptOrderType::UnDefined;
  std::optional<CallPut> call_put;
  std::optional<std::string> exercise_price;
  std::optional<std::string> second_symbol;
  std::optional<CallPut> second_call_put;
  std::optional<std::string> second_exercise_price;
  std::optional<std::string> second_expired_date;
  std::optional<BSAction> second_buy_sell;
  std::optional<std::string> user_def;
};
TOLVA_RECORD(FutOptPlaceOrderRequest,
             single_only(code("oxtp", &T::oxtp, "_oxtp")),
             code("market_type", &T::market_type, "lino"),
             code("buy_sell", &T::buy_sell, "losh"),
             text("symbol", &T::symbol, "symb"),
             text("market", &T::market, "mark"),
             text("expired_date", &T::expired_date, "exdt"),
             code("price_type", &T::price_type, "txpt"),
             opt_text_or_null("price", &T::price, "txpr"),
             opt_i64_or_null("lot", &T::lot, "txsh"),
             code("time_in_force", &T::time_in_force, "txcn"),
             code("order_type", &T::order_type, "txtr"),
             opt_code("call_put", &T::call_put, "capu"),
             opt_text("exercise_price", &T::exercise_price, "stpr"),
             opt_text("second_symbol", &T::second_symbol, "sesy"),
             opt_code("second_call_put", &T::second_call_put, "secp"),
             opt_text("second_exercise_price", &T::second_exercise_price, "sesp"),
             opt_text("second_expired_date", &T::second_expired_date, "seed"),
             opt_code("second_buy_sell", &T::second_buy_sell, "sels"),
             opt_text("user_def", &T::user_def, "clor"));

// The data of a futures/options batch placement: `_oxtp` "10" once, then each
// order's keys (without `_oxtp`) followed by its number, counted from 1.
using FutOptBatchOrders = std::vector<FutOptPlaceOrderRequest>;

inline void write_flat(nlohmann::json& obj, const FutOptBatchOrders& orders, std::string_view) {
  obj["_oxtp"] = "10";
  for (std::size_t i = 0; i < orders.size(); ++i) write_fields(obj, orders[i], std::to_string(i + 1));
}

}  // namespace tolva
