/*
 * Each fill record carries two independent declarations. describe_record lists the backend's short
 * keys with an optional reader per field, and describe_model lists the JavaScript keys and
 * readable names. A new member therefore needs both a field and a prop, and the prop order sets
 * the JavaScript key order and the readable form. The futures and options record adds contract and
 * second-leg fields, most of them marked defaulted().
 */
#pragma once
// Fill records: one execution of an order, as fill notifications and the fill
// history queries deliver it. The same struct is read from the backend (short
// keys, object or array form) and written to JavaScript (its own keys).
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "models/enums.h"
#include "models/model.h"
#include "orders/codes.h"
#include "records/record.h"

namespace tolva {

struct FilledData {
  std::string date;
  std::string branch_no;
  std::string account;
  std::string order_no;
  std::string stock_no;
  // Both enumerated members start at UnDefined, the same value the code readers give for an
  // unknown code.
  BSAction buy_sell = BSAction::UnDefined;
  OrderType order_type = OrderType::UnDefined;
  std::optional<std::string> seq_no;
  std::string filled_no;
  double filled_avg_price = 0;
  std::int32_t filled_qty = 0;
  double filled_price = 0;
  std::string filled_time;
  std::optional<std::string> user_def;
  bool operator==(const FilledData&) const = default;
};
constexpr auto describe_record(RecordTag<FilledData>) {
  using F = FilledData;
  // A field with a reader uses it in place of the member type's default reading. comp goes through
  // number_text_from_value into a string, and losh and txtr go through the code readers, which
  // refuse null for these non-optional members.
  return record<F>("FilledData", field("date", &F::date), field("comp", &F::branch_no, number_text_from_value),
                   field("sett", &F::account), field("comm", &F::order_no), field("symb", &F::stock_no),
                   field("losh", &F::buy_sell, bs_action_from_code), field("txtr", &F::order_type, order_type_from_code),
                   field("txse", &F::seq_no), field("fxse", &F::filled_no), field("agpr", &F::filled_avg_price),
                   field("agsh", &F::filled_qty), field("fxpr", &F::filled_price), field("fxtm", &F::filled_time),
                   field("clor", &F::user_def));
}
// Keys follow member order, so the JavaScript object and the readable form list userDef last.
constexpr auto describe_model(ModelTag<FilledData>) {
  using F = FilledData;
  return model<F>("FilledData", prop("date", "date", &F::date), prop("branchNo", "branch_no", &F::branch_no),
                  prop("account", "account", &F::account), prop("orderNo", "order_no", &F::order_no),
                  prop("stockNo", "stock_no", &F::stock_no), prop("buySell", "buy_sell", &F::buy_sell),
                  prop("orderType", "order_type", &F::order_type), prop("seqNo", "seq_no", &F::seq_no),
                  prop("filledNo", "filled_no", &F::filled_no),
                  prop("filledAvgPrice", "filled_avg_price", &F::filled_avg_price),
                  prop("filledQty", "filled_qty", &F::filled_qty),
                  prop("filledPrice", "filled_price", &F::filled_price),
                  prop("filledTime", "filled_time", &F::filled_time), prop("userDef", "user_def", &F::user_def));
}

// Shares the fill keys with FilledData, but agsh fills filled_lot instead of filled_qty, and the
// order type uses the futures and options code table.
struct FutOptFilledData {
  std::string date;
  std::string branch_no;
  std::string account;
  std::string order_no;
  std::string symbol;
  BSAction buy_sell = BSAction::UnDefined;
  FutOptOrderType order_type = FutOptOrderType::UnDefined;
  // user_def sits right after seq_no here, matching clor's place in both declarations below,
  // whereas FilledData keeps it last.
  std::optional<std::string> seq_no;
  std::optional<std::string> user_def;
  std::string filled_no;
  double filled_avg_price = 0;
  std::int32_t filled_lot = 0;
  double filled_price = 0;
  std::string filled_time;
  std::optional<std::string> expiry_date;
  std::optional<double> strike_price;
  std::optional<CallPut> call_put;
  std::optional<std::string> symbol_leg2;
  std::optional<std::string> expiry_date_leg2;
  std::optional<double> strike_price_leg2;
  std::optional<CallPut> call_put_leg2;
  std::optional<BSAction> buy_sell_leg2;
  bool operator==(const FutOptFilledData&) const = default;
};
// defaulted() marks exdt, stpr, capu, seed, sesp, secp and sels, while sesy has no mark. capu and
// secp use the strict call/put reader, so an unknown code fails the whole fill. sels uses the
// lenient buy/sell reader, which turns an unknown code into UnSupported or UnDefined.
constexpr auto describe_record(RecordTag<FutOptFilledData>) {
  using F = FutOptFilledData;
  return record<F>(
      "FutOptFilledData", field("date", &F::date), field("comp", &F::branch_no, number_text_from_value),
      field("sett", &F::account), field("comm", &F::order_no), field("symb", &F::symbol),
      field("losh", &F::buy_sell, bs_action_from_code), field("txtr", &F::order_type, futopt_order_type_from_code),
      field("txse", &F::seq_no), field("clor", &F::user_def), field("fxse", &F::filled_no),
      field("agpr", &F::filled_avg_price), field("agsh", &F::filled_lot), field("fxpr", &F::filled_price),
      field("fxtm", &F::filled_time), field("exdt", &F::expiry_date, opt_integer_text_from_value).defaulted(),
      field("stpr", &F::strike_price, opt_strike_price_from_value).defaulted(),
      field("capu", &F::call_put, opt_call_put_from_code_strict).defaulted(), field("sesy", &F::symbol_leg2),
      field("seed", &F::expiry_date_leg2, opt_integer_text_from_value).defaulted(),
      field("sesp", &F::strike_price_leg2, opt_strike_price_from_value).defaulted(),
      field("secp", &F::call_put_leg2, opt_call_put_from_code_strict).defaulted(),
      field("sels", &F::buy_sell_leg2, opt_bs_action_from_code).defaulted());
}
// The second-leg JavaScript keys add a Leg2 suffix. An absent expiry, strike, call/put or leg
// value leaves its key out of the written object.
constexpr auto describe_model(ModelTag<FutOptFilledData>) {
  using F = FutOptFilledData;
  return model<F>(
      "FutOptFilledData", prop("date", "date", &F::date), prop("branchNo", "branch_no", &F::branch_no),
      prop("account", "account", &F::account), prop("orderNo", "order_no", &F::order_no),
      prop("symbol", "symbol", &F::symbol), prop("buySell", "buy_sell", &F::buy_sell),
      prop("orderType", "order_type", &F::order_type), prop("seqNo", "seq_no", &F::seq_no),
      prop("userDef", "user_def", &F::user_def), prop("filledNo", "filled_no", &F::filled_no),
      prop("filledAvgPrice", "filled_avg_price", &F::filled_avg_price),
      prop("filledLot", "filled_lot", &F::filled_lot), prop("filledPrice", "filled_price", &F::filled_price),
      prop("filledTime", "filled_time", &F::filled_time), prop("expiryDate", "expiry_date", &F::expiry_date),
      prop("strikePrice", "strike_price", &F::strike_price), prop("callPut", "call_put", &F::call_put),
      prop("symbolLeg2", "symbol_leg2", &F::symbol_leg2),
      prop("expiryDateLeg2", "expiry_date_leg2", &F::expiry_date_leg2),
      prop("strikePriceLeg2", "strike_price_leg2", &F::strike_price_leg2),
      prop("callPutLeg2", "call_put_leg2", &F::call_put_leg2),
      prop("buySellLeg2", "buy_sell_leg2", &F::buy_sell_leg2));
}

// One fill, object or array form; the value is consumed.
Result<FilledData> filled_data_from_value(nlohmann::json&& v);
// Same contract as the reader above, for the futures and options record.
Result<FutOptFilledData> futopt_filled_data_from_value(nlohmann::json&& v);

}  // namespace tolva
