/*
 * Declares both shapes of a futures/options order and how each one is read or shown. The Hidden
 * structs mirror the backend keys and are filled by the record reader from describe_record, where
 * each field names its key and, for coded values, the converter that turns a code into an enum or
 * text. The SDK structs are exposed through describe_model under camelCase and snake_case property
 * names. The reply and value readers declared at the end combine reading a Hidden record with
 * building the SDK record from it.
 */
#pragma once
// The futures/options order result: the backend record
// (FutOptOrderResultHidden), the SDK record JavaScript sees
// (FutOptOrderResult, with its history entries FutOptOrderDetail), the builder
// between them and the readers of reply nodes and lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "models/enums.h"
#include "models/model.h"
#include "orders/codes.h"
#include "records/record.h"

namespace tolva {

// ---------------------------------------------------------------- backend records

struct FutOptOrderDetailHidden {
  // Function type of the change; under 50, ttor and ttra are totals that entry_prices divides by
  // ttov and ttva.
  std::optional<std::int32_t> tttp;
  // Not optional, unlike the other members; copied into modified_time.
  std::string tttm;
  std::optional<std::int64_t> ttov;
  std::optional<std::int64_t> ttva;
  // ttor and ttra are the before and after price sources for entry_prices, and are passed through
  // as they are except under function type 50.
  std::optional<double> ttor;
  std::optional<double> ttra;
  // Check code; only the value 9090 matters, and it sets the entry's error_message to the
  // price-stabilisation text.
  std::optional<std::string> ttck;
  std::optional<std::int32_t> ttst;
  // Backend error text, carried unchanged into err_msg.
  std::optional<std::string> ttec;
  bool operator==(const FutOptOrderDetailHidden&) const = default;
};
// Each key equals the member name, and no field needs a converter.
constexpr auto describe_record(RecordTag<FutOptOrderDetailHidden>) {
  using D = FutOptOrderDetailHidden;
  return record<D>("FutOptOrderDetailHidden", field("tttp", &D::tttp), field("tttm", &D::tttm),
                   field("ttov", &D::ttov), field("ttva", &D::ttva), field("ttor", &D::ttor), field("ttra", &D::ttra),
                   field("ttck", &D::ttck), field("ttst", &D::ttst), field("ttec", &D::ttec));
}

// The history arrives as an object whose XBFTXSTTS member holds the entry list; this struct reads
// that outer layer before the entries are unwrapped.
struct FutOptOrderDetailWrapper {
  std::optional<std::vector<FutOptOrderDetailHidden>> entries;
};
constexpr auto describe_record(RecordTag<FutOptOrderDetailWrapper>) {
  return record<FutOptOrderDetailWrapper>("Wrapper", field("XBFTXSTTS", &FutOptOrderDetailWrapper::entries));
}

// The entry list of a wrapper value, or the read error of the wrapper.
Result<std::optional<std::vector<FutOptOrderDetailHidden>>> futopt_order_details_from_wrapper(nlohmann::json&& v);
// As above, but a value that does not read as a wrapper gives absent: a bad
// history never makes the order unreadable.
Result<std::optional<std::vector<FutOptOrderDetailHidden>>> futopt_order_details_or_absent(nlohmann::json&& v);

// Backend order record with the short keys the server sends; build_futopt_order_result consumes it
// into FutOptOrderResult.
struct FutOptOrderResultHidden {
  // Read from the key _oxtp, with a leading underscore that the member name lacks.
  std::optional<std::int32_t> oxtp;
  // Not optional and defaults to 0; unless sess is 50, 60, 61 or 62, that makes futopt_market_type
  // give UnDefined.
  std::int32_t domn = 0;
  std::string date;
  // lino and sess are used only by futopt_market_type, where an absent value counts as 0.
  std::optional<std::int32_t> lino;
  std::optional<std::int32_t> sess;
  std::string txse;
  std::string comp;
  std::string sett;
  std::optional<std::string> comm;
  std::optional<std::int32_t> asty;
  std::optional<std::string> mark;
  std::optional<std::string> symb;
  std::optional<std::int32_t> txun;
  std::optional<std::string> curr;
  std::optional<std::string> exdt;
  std::optional<double> stpr;
  std::optional<CallPut> capu;
  std::optional<BSAction> losh;
  // sesy, seed, sesp, secp and sels describe the second leg and land in the matching _leg2
  // members.
  std::optional<std::string> sesy;
  std::optional<std::string> seed;
  std::optional<double> sesp;
  std::optional<CallPut> secp;
  std::optional<BSAction> sels;
  std::optional<FutOptPriceType> txpt;
  std::optional<double> txpr;
  std::optional<double> txvp;
  // txsh is 64-bit while txvs, txex and ttov are 32-bit, and the SDK record keeps the same widths.
  std::optional<std::int64_t> txsh;
  std::optional<std::int32_t> txvs;
  std::optional<TimeInForce> txcn;
  std::optional<FutOptOrderType> txtr;
  // txst and ttst both feed order_status; txst alone also decides is_pre_order.
  std::optional<std::int32_t> txst;
  std::optional<std::int32_t> ttst;
  std::optional<std::int32_t> txex;
  std::optional<double> txem;
  // Fallback for last_time when tttm is absent.
  std::optional<std::string> txtm;
  std::optional<std::int32_t> ttov;
  std::optional<double> ttor;
  std::optional<FutOptPriceType> ttpt;
  std::optional<std::string> clor;
  std::optional<std::string> tttm;
  // Fallback error text when txec is absent.
  std::optional<std::string> ttec;
  std::optional<std::string> txec;
  // A check code of 9090 replaces the order's error_message with the price-stabilisation text.
  std::optional<std::string> ttck;
  // Read through futopt_order_details_or_absent, so a wrapper that fails to read leaves this
  // absent.
  std::optional<std::vector<FutOptOrderDetailHidden>> xbftxstts;
};
constexpr auto describe_record(RecordTag<FutOptOrderResultHidden>) {
  using H = FutOptOrderResultHidden;
  // No field here carries defaulted or absent_on_failure; the history's tolerance of bad input
  // comes from its reader function instead.
  return record<H>(
      "FutOptOrderResultHidden", field("_oxtp", &H::oxtp), field("domn", &H::domn), field("date", &H::date),
      field("lino", &H::lino), field("sess", &H::sess), field("txse", &H::txse),
      field("comp", &H::comp, number_text_from_value), field("sett", &H::sett), field("comm", &H::comm),
      field("asty", &H::asty), field("mark", &H::mark), field("symb", &H::symb), field("txun", &H::txun),
      field("curr", &H::curr), field("exdt", &H::exdt, opt_integer_text_from_value),
      field("stpr", &H::stpr, opt_strike_price_from_value), field("capu", &H::capu, opt_call_put_from_code_strict),
      field("losh", &H::losh, opt_bs_action_from_code), field("sesy", &H::sesy),
      field("seed", &H::seed, opt_integer_text_from_value), field("sesp", &H::sesp, opt_strike_price_from_value),
      field("secp", &H::secp, opt_call_put_from_code_strict), field("sels", &H::sels, opt_bs_action_from_code),
      field("txpt", &H::txpt, opt_futopt_price_type_from_code), field("txpr", &H::txpr), field("txvp", &H::txvp),
      field("txsh", &H::txsh), field("txvs", &H::txvs), field("txcn", &H::txcn, opt_time_in_force_from_code),
      field("txtr", &H::txtr, opt_futopt_order_type_from_code), field("txst", &H::txst), field("ttst", &H::ttst),
      field("txex", &H::txex), field("txem", &H::txem), field("txtm", &H::txtm), field("ttov", &H::ttov),
      field("ttor", &H::ttor), field("ttpt", &H::ttpt, opt_futopt_price_type_from_code), field("clor", &H::clor),
      field("tttm", &H::tttm), field("ttec", &H::ttec), field("txec", &H::txec), field("ttck", &H::ttck),
      field("XBFTXSTTS", &H::xbftxstts, futopt_order_details_or_absent));
}

// ---------------------------------------------------------------- SDK records

struct FutOptOrderDetail {
  // Taken unchanged from the entry's tttp.
  std::optional<std::int32_t> function_type;
  std::string modified_time;
  std::optional<std::int64_t> before_lot;
  std::optional<std::int64_t> after_lot;
  // before_price, after_price and filled_money come from entry_prices, not straight from the
  // backend.
  std::optional<double> before_price;
  std::optional<double> after_price;
  std::optional<double> filled_money;
  // Set only to the price-stabilisation text when the entry's ttck is 9090, otherwise absent;
  // err_msg holds the backend's own text.
  std::optional<std::string> error_message;
  // The entry's raw ttst, without the last-digit folding that the order's status gets.
  std::optional<std::int32_t> status;
  std::optional<std::string> err_msg;
  bool operator==(const FutOptOrderDetail&) const = default;
};
// Each prop gives the JavaScript name, then the snake_case name, then the member.
constexpr auto describe_model(ModelTag<FutOptOrderDetail>) {
  using D = FutOptOrderDetail;
  return model<D>("FutOptOrderDetail", prop("functionType", "function_type", &D::function_type),
                  prop("modifiedTime", "modified_time", &D::modified_time),
                  prop("beforeLot", "before_lot", &D::before_lot), prop("afterLot", "after_lot", &D::after_lot),
                  prop("beforePrice", "before_price", &D::before_price),
                  prop("afterPrice", "after_price", &D::after_price),
                  prop("filledMoney", "filled_money", &D::filled_money),
                  prop("errorMessage", "error_message", &D::error_message), prop("status", "status", &D::status),
                  prop("errMsg", "err_msg", &D::err_msg));
}

// SDK view of one order, built from the hidden record and compared member by member through the
// defaulted operator==.
struct FutOptOrderResult {
  std::optional<std::int32_t> function_type;
  std::string date;
  std::string seq_no;
  std::string branch_no;
  std::string account;
  std::optional<std::string> order_no;
  std::optional<std::int32_t> asset_type;
  std::optional<std::string> market;
  // Derived by futopt_market_type from domn, lino and sess rather than read directly.
  FutOptMarketType market_type = FutOptMarketType::UnDefined;
  std::optional<std::string> symbol;
  std::optional<std::int32_t> unit;
  std::optional<std::string> currency;
  std::optional<std::string> expiry_date;
  std::optional<double> strike_price;
  std::optional<CallPut> call_put;
  std::optional<BSAction> buy_sell;
  std::optional<std::string> symbol_leg2;
  std::optional<std::string> expiry_date_leg2;
  std::optional<double> strike_price_leg2;
  std::optional<CallPut> call_put_leg2;
  std::optional<BSAction> buy_sell_leg2;
  std::optional<FutOptPriceType> price_type;
  std::optional<double> price;
  // after_price and after_lot come from txvp and txvs; before_lot and before_price come from ttov
  // and ttor.
  std::optional<double> after_price;
  std::optional<std::int64_t> lot;
  std::optional<std::int32_t> after_lot;
  std::optional<TimeInForce> time_in_force;
  std::optional<FutOptOrderType> order_type;
  // The order_status result: ttst folded to 4 when its last digit is 4, else txst.
  std::optional<std::int32_t> status;
  // True only when txst is present and equals 0.
  bool is_pre_order = false;
  std::optional<FutOptPriceType> after_price_type;
  std::optional<std::int32_t> filled_lot;
  std::optional<double> filled_money;
  std::optional<std::int32_t> before_lot;
  std::optional<double> before_price;
  std::optional<std::string> user_def;
  // Never absent; empty when neither tttm nor txtm arrived.
  std::string last_time;
  // Present exactly when the backend record had a history, even an empty one.
  std::optional<std::vector<FutOptOrderDetail>> details;
  // txec, else ttec, then replaced by the price-stabilisation text when ttck is 9090.
  std::optional<std::string> error_message;
  bool operator==(const FutOptOrderResult&) const = default;
};
constexpr auto describe_model(ModelTag<FutOptOrderResult>) {
  using R = FutOptOrderResult;
  return model<R>(
      "FutOptOrderResult", prop("functionType", "function_type", &R::function_type), prop("date", "date", &R::date),
      prop("seqNo", "seq_no", &R::seq_no), prop("branchNo", "branch_no", &R::branch_no),
      prop("account", "account", &R::account), prop("orderNo", "order_no", &R::order_no),
      prop("assetType", "asset_type", &R::asset_type), prop("market", "market", &R::market),
      prop("marketType", "market_type", &R::market_type), prop("symbol", "symbol", &R::symbol),
      prop("unit", "unit", &R::unit), prop("currency", "currency", &R::currency),
      prop("expiryDate", "expiry_date", &R::expiry_date), prop("strikePrice", "strike_price", &R::strike_price),
      prop("callPut", "call_put", &R::call_put), prop("buySell", "buy_sell", &R::buy_sell),
      prop("symbolLeg2", "symbol_leg2", &R::symbol_leg2),
      prop("expiryDateLeg2", "expiry_date_leg2", &R::expiry_date_leg2),
      prop("strikePriceLeg2", "strike_price_leg2", &R::strike_price_leg2),
      prop("callPutLeg2", "call_put_leg2", &R::call_put_leg2),
      prop("buySellLeg2", "buy_sell_leg2", &R::buy_sell_leg2), prop("priceType", "price_type", &R::price_type),
      prop("price", "price", &R::price), prop("afterPrice", "after_price", &R::after_price),
      prop("lot", "lot", &R::lot), prop("afterLot", "after_lot", &R::after_lot),
      prop("timeInForce", "time_in_force", &R::time_in_force), prop("orderType", "order_type", &R::order_type),
      prop("status", "status", &R::status), prop("isPreOrder", "is_pre_order", &R::is_pre_order),
      prop("afterPriceType", "after_price_type", &R::after_price_type),
      prop("filledLot", "filled_lot", &R::filled_lot), prop("filledMoney", "filled_money", &R::filled_money),
      prop("beforeLot", "before_lot", &R::before_lot), prop("beforePrice", "before_price", &R::before_price),
      prop("userDef", "user_def", &R::user_def), prop("lastTime", "last_time", &R::last_time),
      prop("details", "details", &R::details), prop("errorMessage", "error_message", &R::error_message));
}

// ---------------------------------------------------------------- building and reading

inline constexpr std::string_view kFutOptOrderResultLogTarget = "sdk_core::tolva::models::futopt::order_result";
// The text that replaces the error message when the exchange's price
// stabilisation cancelled the rest of an order (check code "9090").
inline constexpr std::string_view kPriceStabilisationText = "交易所穩定價格機制啟動，剩餘口數已取消";

// The market type of a futures/options order from its domn, lino and sess
// (an UnSupported or UnDefined outcome writes an info record).
FutOptMarketType futopt_market_type(std::int32_t domn, std::optional<std::int32_t> lino,
                                    std::optional<std::int32_t> sess);

// Never fails.
FutOptOrderResult build_futopt_order_result(FutOptOrderResultHidden&& hidden);

// Reads the hidden record alone, without building it; the notification readers build it
// afterwards.
Result<FutOptOrderResultHidden> futopt_order_result_hidden_from_value(nlohmann::json&& v);
// Reads and builds each element of a JSON array in order; one element that fails to read fails the
// whole list.
Result<std::vector<FutOptOrderResult>> futopt_order_results_from_value(nlohmann::json&& v);
// Reads the /XBFTXORD node of a reply and builds it; a missing or unreadable node gives the
// read_node error.
Result<FutOptOrderResult> futopt_order_result_from_reply(const nlohmann::json& reply);
// Collects the /XBFTXORDS/XBFTXORDS list in reply order and tags read failures as ResponseParse.
Result<std::vector<FutOptOrderResult>> futopt_order_results_from_reply(const nlohmann::json& reply);

}  // namespace tolva
