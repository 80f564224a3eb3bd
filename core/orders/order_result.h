#pragma once
// The stock order result: the backend record (OrderResultHidden, short backend
// keys, object or array form), the SDK record JavaScript sees (OrderResult,
// with its history entries OrderDetail), the builder between them and the
// readers of reply nodes and lists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "models/enums.h"
#include "models/model.h"
#include "orders/codes.h"
#include "records/record.h"

namespace tolva {

// ---------------------------------------------------------------- backend records

// One change in the order's history, as the backend sends it.
struct OrderDetailHidden {
  std::optional<std::int32_t> tttp;
  std::string tttm;
  std::optional<std::int64_t> ttov;
  std::optional<std::int64_t> ttva;
  std::optional<double> ttor;
  std::optional<double> ttra;
  std::optional<std::int32_t> ttst;
  std::optional<std::string> ttec;
  bool operator==(const OrderDetailHidden&) const = default;
};
constexpr auto describe_record(RecordTag<OrderDetailHidden>) {
  using D = OrderDetailHidden;
  return record<D>("OrderDetailHidden", field("tttp", &D::tttp), field("tttm", &D::tttm), field("ttov", &D::ttov),
                   field("ttva", &D::ttva), field("ttor", &D::ttor), field("ttra", &D::ttra), field("ttst", &D::ttst),
                   field("ttec", &D::ttec));
}

// The history arrives wrapped: {"XBFTXSTTS": [entries]} (or [[entries]]).
struct OrderDetailWrapper {
  std::optional<std::vector<OrderDetailHidden>> entries;
};
constexpr auto describe_record(RecordTag<OrderDetailWrapper>) {
  return record<OrderDetailWrapper>("Wrapper", field("XBFTXSTTS", &OrderDetailWrapper::entries));
}

// The entry list of a wrapper value, or the read error of the wrapper.
Result<std::optional<std::vector<OrderDetailHidden>>> order_details_from_wrapper(nlohmann::json&& v);

// A number rounded to the nearest whole number, halves away from zero, held at
// the limits of the 64-bit range; null gives absent; anything else fails ("f64").
Result<std::optional<std::int64_t>> opt_rounded_i64_from_value(nlohmann::json&& v);

struct OrderResultHidden {
  std::optional<std::int32_t> oxtp;
  std::int32_t domn = 0;
  std::string date;
  std::optional<std::int32_t> lino;
  std::optional<std::int32_t> sess;
  std::string txse;
  std::string comp;
  std::string sett;
  std::optional<std::string> comm;
  std::optional<std::int32_t> asty;
  std::optional<std::string> mark;
  std::optional<std::string> symb;
  std::optional<BSAction> losh;
  std::optional<PriceType> txpt;
  std::optional<double> txpr;
  std::optional<std::int64_t> txsh;
  std::optional<TimeInForce> txcn;
  std::optional<std::int32_t> txst;
  std::optional<std::int32_t> ttst;
  std::optional<OrderType> txtr;
  std::optional<PriceType> ttpt;
  std::optional<double> txvp;
  std::optional<std::int32_t> txun;
  std::optional<std::int32_t> txvs;
  std::optional<std::int32_t> txex;
  std::optional<std::int64_t> txem;
  std::optional<std::int32_t> ttov;
  std::optional<double> ttor;
  std::optional<std::string> clor;
  std::optional<std::string> tttm;
  std::optional<std::string> txtm;
  std::optional<std::string> ttec;
  std::optional<std::string> txec;
  std::optional<std::vector<OrderDetailHidden>> xbftxstts;
};
constexpr auto describe_record(RecordTag<OrderResultHidden>) {
  using H = OrderResultHidden;
  return record<H>(
      "OrderResultHidden", field("_oxtp", &H::oxtp), field("domn", &H::domn), field("date", &H::date),
      field("lino", &H::lino), field("sess", &H::sess), field("txse", &H::txse),
      field("comp", &H::comp, number_text_from_value), field("sett", &H::sett), field("comm", &H::comm),
      field("asty", &H::asty), field("mark", &H::mark), field("symb", &H::symb),
      field("losh", &H::losh, opt_bs_action_from_code).defaulted(),
      field("txpt", &H::txpt, opt_price_type_from_code).defaulted(), field("txpr", &H::txpr),
      field("txsh", &H::txsh), field("txcn", &H::txcn, opt_time_in_force_from_code).defaulted(),
      field("txst", &H::txst), field("ttst", &H::ttst), field("txtr", &H::txtr, opt_order_type_from_code).defaulted(),
      field("ttpt", &H::ttpt, opt_price_type_from_code).defaulted(), field("txvp", &H::txvp),
      field("txun", &H::txun), field("txvs", &H::txvs), field("txex", &H::txex),
      field("txem", &H::txem, opt_rounded_i64_from_value).defaulted(), field("ttov", &H::ttov),
      field("ttor", &H::ttor), field("clor", &H::clor), field("tttm", &H::tttm), field("txtm", &H::txtm),
      field("ttec", &H::ttec), field("txec", &H::txec),
      field("XBFTXSTTS", &H::xbftxstts, order_details_from_wrapper).absent_on_failure());
}

// ---------------------------------------------------------------- SDK records

struct OrderDetail {
  std::optional<std::int32_t> function_type;
  std::string modified_time;
  std::optional<std::int64_t> before_qty;
  std::optional<std::int64_t> after_qty;
  std::optional<double> before_price;
  std::optional<double> after_price;
  std::optional<double> filled_money;
  std::optional<std::int32_t> status;
  std::optional<std::string> err_msg;
  bool operator==(const OrderDetail&) const = default;
};
constexpr auto describe_model(ModelTag<OrderDetail>) {
  using D = OrderDetail;
  return model<D>("OrderDetail", prop("functionType", "function_type", &D::function_type),
                  prop("modifiedTime", "modified_time", &D::modified_time),
                  prop("beforeQty", "before_qty", &D::before_qty), prop("afterQty", "after_qty", &D::after_qty),
                  prop("beforePrice", "before_price", &D::before_price),
                  prop("afterPrice", "after_price", &D::after_price),
                  prop("filledMoney", "filled_money", &D::filled_money), prop("status", "status", &D::status),
                  prop("errMsg", "err_msg", &D::err_msg));
}

struct OrderResult {
  std::optional<std::int32_t> function_type;
  std::string date;
  std::string seq_no;
  std::string branch_no;
  std::string account;
  std::optional<std::string> order_no;
  std::optional<std::int32_t> asset_type;
  std::optional<std::string> market;
  MarketType market_type = MarketType::UnDefined;
  std::optional<std::string> stock_no;
  std::optional<BSAction> buy_sell;
  std::optional<PriceType> price_type;
  std::optional<double> price;
  std::optional<std::int64_t> quantity;
  std::optional<TimeInForce> time_in_force;
  std::optional<OrderType> order_type;
  bool is_pre_order = false;
  std::optional<std::int32_t> status;
  std::optional<PriceType> after_price_type;
  std::optional<double> after_price;
  std::optional<std::int32_t> unit;
  std::optional<std::int32_t> after_qty;
  std::optional<std::int32_t> filled_qty;
  std::optional<std::int64_t> filled_money;
  std::optional<std::int32_t> before_qty;
  std::optional<double> before_price;
  std::optional<std::string> user_def;
  std::string last_time;
  std::optional<std::vector<OrderDetail>> details;
  std::optional<std::string> error_message;
  bool operator==(const OrderResult&) const = default;
};
constexpr auto describe_model(ModelTag<OrderResult>) {
  using R = OrderResult;
  return model<R>(
      "OrderResult", prop("functionType", "function_type", &R::function_type), prop("date", "date", &R::date),
      prop("seqNo", "seq_no", &R::seq_no), prop("branchNo", "branch_no", &R::branch_no),
      prop("account", "account", &R::account), prop("orderNo", "order_no", &R::order_no),
      prop("assetType", "asset_type", &R::asset_type), prop("market", "market", &R::market),
      prop("marketType", "market_type", &R::market_type), prop("stockNo", "stock_no", &R::stock_no),
      prop("buySell", "buy_sell", &R::buy_sell), prop("priceType", "price_type", &R::price_type),
      prop("price", "price", &R::price), prop("quantity", "quantity", &R::quantity),
      prop("timeInForce", "time_in_force", &R::time_in_force), prop("orderType", "order_type", &R::order_type),
      prop("isPreOrder", "is_pre_order", &R::is_pre_order), prop("status", "status", &R::status),
      prop("afterPriceType", "after_price_type", &R::after_price_type),
      prop("afterPrice", "after_price", &R::after_price), prop("unit", "unit", &R::unit),
      prop("afterQty", "after_qty", &R::after_qty), prop("filledQty", "filled_qty", &R::filled_qty),
      prop("filledMoney", "filled_money", &R::filled_money), prop("beforeQty", "before_qty", &R::before_qty),
      prop("beforePrice", "before_price", &R::before_price), prop("userDef", "user_def", &R::user_def),
      prop("lastTime", "last_time", &R::last_time), prop("details", "details", &R::details),
      prop("errorMessage", "error_message", &R::error_message));
}

// ---------------------------------------------------------------- building and reading

inline constexpr std::string_view kOrderResultLogTarget = "sdk_core::tolva::models::stock::order_result";

// The market type of a stock order from its domn, lino, sess and mark (an
// UnSupported or UnDefined outcome writes an info record).
MarketType stock_market_type(std::int32_t domn, std::optional<std::int32_t> lino, std::optional<std::int32_t> sess,
                             const std::optional<std::string>& mark);

// The status of an order: ttst (4 when ttst % 10 is 4), else txst.
std::optional<std::int32_t> order_status(std::optional<std::int32_t> ttst, std::optional<std::int32_t> txst);

// One history entry's prices. Under function type 50 the backend sends totals:
// the prices are the totals divided by their quantities (an absent quantity
// counts as 1; a zero quantity leaves the price absent) and filled money is the
// undivided after-total.
struct EntryPrices {
  std::optional<double> before_price, after_price, filled_money;
};
EntryPrices entry_prices(std::optional<std::int32_t> function_type, std::optional<std::int64_t> before_qty,
                         std::optional<std::int64_t> after_qty, std::optional<double> ttor, std::optional<double> ttra);

// Never fails.
OrderResult build_order_result(OrderResultHidden&& hidden);

// One record, object or array form; the value is consumed.
Result<OrderResultHidden> order_result_hidden_from_value(nlohmann::json&& v);
// A JSON array of records, each read and built in order; not an array, or one
// unreadable element, fails the whole list with the read error.
Result<std::vector<OrderResult>> order_results_from_value(nlohmann::json&& v);

// The reply node "/XBFTXORD" (place, cancel, modify): absent gives
// EmptyTargetResponseError, unreadable ResponseParseError with the read text.
Result<OrderResult> order_result_from_reply(const nlohmann::json& reply);
// The reply list "/XBFTXORDS/XBFTXORDS" (batches, queries), in reply order.
Result<std::vector<OrderResult>> order_results_from_reply(const nlohmann::json& reply);

}  // namespace tolva
