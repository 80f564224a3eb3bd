/*
 * Declares the request records a Command can carry. Each one is a plain struct followed by a
 * TOLVA_RECORD or TOLVA_RECORD_NAMED line that lists, per field, the readable name, the member and
 * the backend key. The writer in each entry matches the member's type: text for std::string, code
 * for enums, i32 for 32-bit integers, and the opt_ forms for std::optional members. The readable
 * name and the backend key often differ, so the third argument, not the member name, is what the
 * backend receives. Changing a key or the order of the entries changes what is sent.
 */
#pragma once
// The service records carried as `data` of a Command, one declaration each:
// readable name, fields in declared order, backend key and way of writing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.h"
#include "requests/record.h"

namespace tolva {

// The required form and oxtz go out under the underscored keys _form and _oxtz, while the optional
// date and rtdt keep their own names as keys.
struct RawReserveCashQuery {
  std::string form;
  std::string oxtz;
  std::optional<std::string> date;
  std::optional<std::string> rtdt;
};
TOLVA_RECORD(RawReserveCashQuery,
             text("form", &T::form, "_form"),
             text("oxtz", &T::oxtz, "_oxtz"),
             opt_text("date", &T::date, "date"),
             opt_text("rtdt", &T::rtdt, "rtdt"));

// The keys cross over here: member date is written as agld and member date1 as date. Swapping the
// two values therefore changes which backend field each one fills. _oxtp is plain text in this
// record, while BatchOrderDetailRequest holds it as an Oxtp code.
struct RealizedProfit {
  std::string _oxtp;
  std::string asac;
  std::string peri;
  std::string txcp;
  std::string date;
  std::string date1;
};
TOLVA_RECORD(RealizedProfit,
             text("_oxtp", &T::_oxtp, "_oxtp"),
             text("asac", &T::asac, "asac"),
             text("peri", &T::peri, "peri"),
             text("txcp", &T::txcp, "txcp"),
             text("date", &T::date, "agld"),
             text("date1", &T::date1, "date"));

struct BatchOrderDetailRequest {
  // Defaults to Oxtp::UnDefined, so a record built without setting oxtp still writes that code
  // under _oxtp.
  Oxtp oxtp = Oxtp::UnDefined;
  std::string date;
  // Written under txse, the same key OrderResultRequest uses for its optional txse.
  std::string batch_seq_no;
};
TOLVA_RECORD(BatchOrderDetailRequest,
             code("oxtp", &T::oxtp, "_oxtp"),
             text("date", &T::date, "date"),
             text("batch_seq_no", &T::batch_seq_no, "txse"));

// Uses the same oxtp and date entries as BatchOrderDetailRequest, without the txse field.
struct BatchOrderListRequest {
  Oxtp oxtp = Oxtp::UnDefined;
  std::string date;
};
TOLVA_RECORD(BatchOrderListRequest,
             code("oxtp", &T::oxtp, "_oxtp"),
             text("date", &T::date, "date"));

// The stock fill history request.
struct StockDealtHistoryRequest {
  std::string date;
  std::optional<std::string> date1;
  // Has no optional form and defaults to 0, so an untouched record sends 0 under _zero.
  std::int32_t _zero = 0;
};
// Shares the readable name DealtHistoryRequest with FutOptDealtHistoryRequest. The two differ only
// by the lino entry that the futures/options form puts first, so the readable name alone does not
// tell them apart.
TOLVA_RECORD_NAMED(StockDealtHistoryRequest, "DealtHistoryRequest",
                   text("date", &T::date, "date"),
                   opt_text("date1", &T::date1, "date1"),
                   i32("_zero", &T::_zero, "_zero"));

// The futures/options fill history request.
struct FutOptDealtHistoryRequest {
  FutOptMarketType market_type = FutOptMarketType::UnDefined;
  std::string date;
  std::optional<std::string> date1;
  std::int32_t _zero = 0;
};
// market_type is written under lino ahead of the date fields; the remaining entries match
// StockDealtHistoryRequest key for key.
TOLVA_RECORD_NAMED(FutOptDealtHistoryRequest, "DealtHistoryRequest",
                   code("market_type", &T::market_type, "lino"),
                   text("date", &T::date, "date"),
                   opt_text("date1", &T::date1, "date1"),
                   i32("_zero", &T::_zero, "_zero"));

struct RecoverEvent {};
// An empty entry list, so this record's declaration holds only its name.
TOLVA_RECORD(RecoverEvent);

// Condition-order tunnel requests: the web-API operation, its request text and
// the night-session market code.
struct ConditionGet {
  std::string webapi;
  std::string request;
  std::optional<std::string> lino;
};
// ConditionGet and ConditionSet have identical members, writers and keys; only the record name
// tells them apart.
TOLVA_RECORD(ConditionGet,
             text("webapi", &T::webapi, "webapi"),
             text("request", &T::request, "request"),
             opt_text("lino", &T::lino, "lino"));

struct ConditionSet {
  std::string webapi;
  std::string request;
  std::optional<std::string> lino;
};
TOLVA_RECORD(ConditionSet,
             text("webapi", &T::webapi, "webapi"),
             text("request", &T::request, "request"),
             opt_text("lino", &T::lino, "lino"));

struct InventoryRequest {
  std::string date;
  std::optional<std::string> date1;
  std::string qcategory;
  // dwel is an i32 defaulting to 0, while qcategory and qlookup are text. In SinglePositionRequest
  // the same qlookup key takes an i32.
  std::int32_t dwel = 0;
  std::string qlookup;
};
TOLVA_RECORD(InventoryRequest,
             text("date", &T::date, "date"),
             opt_text("date1", &T::date1, "date1"),
             text("qcategory", &T::qcategory, "qcategory"),
             i32("dwel", &T::dwel, "dwel"),
             text("qlookup", &T::qlookup, "qlookup"));

struct EstimateMarginRequest {
  Oxtp oxtp = Oxtp::UnDefined;
  FutOptMarketType market_type = FutOptMarketType::UnDefined;
  // oxtp, market_type (key lino) and buy_sell (key losh) are required codes that all default to
  // UnDefined.
  BSAction buy_sell = BSAction::UnDefined;
  std::string symbol;
  std::string market;
  std::string expired_date;
  // The only field using opt_i64_or_null; the other optional members here use opt_text or
  // opt_code. It is written under txsh, which the reserve and transfer apply records send as text.
  std::optional<std::int64_t> lot;
  std::optional<CallPut> call_put;
  std::optional<std::string> exercise_price;
  // The second_* members mirror symbol, call_put, exercise_price, expired_date and buy_sell under
  // their own keys (sesy, secp, sesp, seed, sels), and all of them are optional.
  std::optional<std::string> second_symbol;
  std::optional<CallPut> second_call_put;
  std::optional<std::string> second_exercise_price;
  std::optional<std::string> second_expired_date;
  std::optional<BSAction> second_buy_sell;
};
TOLVA_RECORD(EstimateMarginRequest,
             code("oxtp", &T::oxtp, "_oxtp"),
             code("market_type", &T::market_type, "lino"),
             code("buy_sell", &T::buy_sell, "losh"),
             text("symbol", &T::symbol, "symb"),
             text("market", &T::market, "mark"),
             text("expired_date", &T::expired_date, "exdt"),
             opt_i64_or_null("lot", &T::lot, "txsh"),
             opt_code("call_put", &T::call_put, "capu"),
             opt_text("exercise_price", &T::exercise_price, "stpr"),
             opt_text("second_symbol", &T::second_symbol, "sesy"),
             opt_code("second_call_put", &T::second_call_put, "secp"),
             opt_text("second_exercise_price", &T::second_exercise_price, "sesp"),
             opt_text("second_expired_date", &T::second_expired_date, "seed"),
             opt_code("second_buy_sell", &T::second_buy_sell, "sels"));

struct EquityRequest {
  std::string qcategory;
  std::string bkma;
  std::string qlookup;
};
TOLVA_RECORD(EquityRequest,
             text("qcategory", &T::qcategory, "qcategory"),
             text("bkma", &T::bkma, "bkma"),
             text("qlookup", &T::qlookup, "qlookup"));

// Holds the same first three text entries (_oxtp, asac, peri) as RealizedProfit, without the
// profit-only fields.
struct QuerySettlementsRequest {
  std::string _oxtp;
  std::string asac;
  std::string peri;
};
TOLVA_RECORD(QuerySettlementsRequest,
             text("_oxtp", &T::_oxtp, "_oxtp"),
             text("asac", &T::asac, "asac"),
             text("peri", &T::peri, "peri"));

// RawReserveCashApply and RawReserveStockApply have identical members and keys; only the record
// name separates them. All four values, txsh included, are text.
struct RawReserveCashApply {
  std::string form;
  std::string lino;
  std::string symb;
  std::string txsh;
};
TOLVA_RECORD(RawReserveCashApply,
             text("form", &T::form, "_form"),
             text("lino", &T::lino, "lino"),
             text("symb", &T::symb, "symb"),
             text("txsh", &T::txsh, "txsh"));

// Not the same record as InventoryRequest: it has three required text fields and no dates.
struct Inventory {
  std::string lino;
  std::string sess;
  std::string txcp;
};
TOLVA_RECORD(Inventory,
             text("lino", &T::lino, "lino"),
             text("sess", &T::sess, "sess"),
             text("txcp", &T::txcp, "txcp"));

struct MaintenanceNew {
  std::string mode;
  std::string txcp;
  std::string asac;
  std::string ptid;
};
TOLVA_RECORD(MaintenanceNew,
             text("mode", &T::mode, "mode"),
             text("txcp", &T::txcp, "txcp"),
             text("asac", &T::asac, "asac"),
             text("ptid", &T::ptid, "ptid"));

struct RawReserveStockApply {
  std::string form;
  std::string lino;
  std::string symb;
  std::string txsh;
};
TOLVA_RECORD(RawReserveStockApply,
             text("form", &T::form, "_form"),
             text("lino", &T::lino, "lino"),
             text("symb", &T::symb, "symb"),
             text("txsh", &T::txsh, "txsh"));

struct HybridPositionRequest {
  std::string qcategory;
};
TOLVA_RECORD(HybridPositionRequest, text("qcategory", &T::qcategory, "qcategory"));

// _mref keeps its underscore both as the readable name and as the key.
struct MarginLoanQuota {
  std::string lino;
  std::string symb;
  std::string _mref;
};
TOLVA_RECORD(MarginLoanQuota,
             text("lino", &T::lino, "lino"),
             text("symb", &T::symb, "symb"),
             text("_mref", &T::_mref, "_mref"));

// Only form is required; mark and symb use opt_text.
struct RawReserveStockQuery {
  std::string form;
  std::optional<std::string> mark;
  std::optional<std::string> symb;
};
TOLVA_RECORD(RawReserveStockQuery,
             text("form", &T::form, "_form"),
             opt_text("mark", &T::mark, "mark"),
             opt_text("symb", &T::symb, "symb"));

struct FutOptItems {
  // A FutOptMarketType code sent under lino, where QuerySymbolQuote and Inventory send lino as
  // text.
  FutOptMarketType market_type = FutOptMarketType::UnDefined;
  std::string mark;
};
TOLVA_RECORD(FutOptItems,
             code("market_type", &T::market_type, "lino"),
             text("mark", &T::mark, "mark"));

struct QuerySymbolQuote {
  std::string lino;
  std::string symb;
  std::string date;
};
TOLVA_RECORD(QuerySymbolQuote,
             text("lino", &T::lino, "lino"),
             text("symb", &T::symb, "symb"),
             text("date", &T::date, "date"));

// The bank balance request (its readable name is BankRemain; the C++ name
// leaves BankRemain to the balance record of the reply).
struct BankRemainRequest {
  std::string asac;
  std::string txcp;
};
TOLVA_RECORD_NAMED(BankRemainRequest, "BankRemain",
                   text("asac", &T::asac, "asac"),
                   text("txcp", &T::txcp, "txcp"));

struct OrderResultRequest {
  std::string date;
  std::optional<std::string> date1;
  std::optional<std::string> txse;
  std::optional<std::string> symbol;
  std::optional<std::string> verb;
  // A MarketType code rather than FutOptMarketType, written under lino. verb is text under _verb
  // here, while OrderHistoryRequest writes verb as an i32 under the same key.
  std::optional<MarketType> market_type;
  std::int32_t _zero = 0;
};
TOLVA_RECORD(OrderResultRequest,
             text("date", &T::date, "date"),
             opt_text("date1", &T::date1, "date1"),
             opt_text("txse", &T::txse, "txse"),
             opt_text("symbol", &T::symbol, "symb"),
             opt_text("verb", &T::verb, "_verb"),
             opt_code("market_type", &T::market_type, "lino"),
             i32("_zero", &T::_zero, "_zero"));

struct UnrealizedProfit {
  std::string _oxtp;
  std::string asac;
  std::string txcp;
};
TOLVA_RECORD(UnrealizedProfit,
             text("_oxtp", &T::_oxtp, "_oxtp"),
             text("asac", &T::asac, "asac"),
             text("txcp", &T::txcp, "txcp"));

// Matches RawReserveCashQuery's four entries, followed by the optional mark and symb.
struct RawTransferQuery {
  std::string form;
  std::string oxtz;
  std::optional<std::string> date;
  std::optional<std::string> rtdt;
  std::optional<std::string> mark;
  std::optional<std::string> symb;
};
TOLVA_RECORD(RawTransferQuery,
             text("form", &T::form, "_form"),
             text("oxtz", &T::oxtz, "_oxtz"),
             opt_text("date", &T::date, "date"),
             opt_text("rtdt", &T::rtdt, "rtdt"),
             opt_text("mark", &T::mark, "mark"),
             opt_text("symb", &T::symb, "symb"));

// Ten required text fields whose keys equal their readable names, written in declared order from
// domn to jdst.
struct QuerySymbolSnapshot {
  std::string domn;
  std::string peri;
  std::string date;
  std::string lino;
  std::string mode;
  std::string comp;
  std::string ptid;
  std::string file;
  std::string revi;
  std::string jdst;
};
TOLVA_RECORD(QuerySymbolSnapshot,
             text("domn", &T::domn, "domn"),
             text("peri", &T::peri, "peri"),
             text("date", &T::date, "date"),
             text("lino", &T::lino, "lino"),
             text("mode", &T::mode, "mode"),
             text("comp", &T::comp, "comp"),
             text("ptid", &T::ptid, "ptid"),
             text("file", &T::file, "file"),
             text("revi", &T::revi, "revi"),
             text("jdst", &T::jdst, "jdst"));

struct RawTransferStockApply {
  std::string form;
  std::string symb;
  std::string txsh;
  std::string op_b;
  std::string op_a;
};
TOLVA_RECORD(RawTransferStockApply,
             text("form", &T::form, "_form"),
             text("symb", &T::symb, "symb"),
             text("txsh", &T::txsh, "txsh"),
             text("op_b", &T::op_b, "op_b"),
             text("op_a", &T::op_a, "op_a"));

struct OrderHistoryRequest {
  std::string date;
  std::optional<std::string> date1;
  // An i32 under _verb defaulting to 0, so an unset verb sends 0 rather than leaving the key out.
  std::int32_t verb = 0;
  std::int32_t _zero = 0;
};
TOLVA_RECORD(OrderHistoryRequest,
             text("date", &T::date, "date"),
             opt_text("date1", &T::date1, "date1"),
             i32("verb", &T::verb, "_verb"),
             i32("_zero", &T::_zero, "_zero"));

// The futures/options order-result query. `market_type2`, written after
// `market_type` under the same key, wins when both are present.
struct FutOptOrderResultRequest {
  // Unlike OrderResultRequest, date is optional here too, which leaves _zero as the only member
  // without an optional form.
  std::optional<std::string> date;
  std::optional<std::string> date1;
  std::optional<std::string> txse;
  std::optional<std::string> symbol;
  std::optional<std::string> verb;
  std::optional<FutOptMarketType> market_type;
  // Holds raw int32 values rather than FutOptMarketType codes, so nothing in this record ties them
  // to the enum's values.
  std::optional<std::vector<std::int32_t>> market_type2;
  std::int32_t _zero = 0;
};
TOLVA_RECORD(FutOptOrderResultRequest,
             opt_text("date", &T::date, "date"),
             opt_text("date1", &T::date1, "date1"),
             opt_text("txse", &T::txse, "txse"),
             opt_text("symbol", &T::symbol, "symb"),
             opt_text("verb", &T::verb, "_verb"),
             opt_code("market_type", &T::market_type, "lino"),
             opt_i32_list("market_type2", &T::market_type2, "lino"),
             i32("_zero", &T::_zero, "_zero"));

struct SinglePositionRequest {
  std::string qcategory;
  // Every member except qcategory is an int32 defaulting to 0. lino in particular is a plain
  // integer here, while other records send it as text or a market code.
  std::int32_t lino = 0;
  std::int32_t polt = 0;
  std::int32_t polt1 = 0;
  std::int32_t dwel = 0;
  std::int32_t qlookup = 0;
};
TOLVA_RECORD(SinglePositionRequest,
             text("qcategory", &T::qcategory, "qcategory"),
             i32("lino", &T::lino, "lino"),
             i32("polt", &T::polt, "polt"),
             i32("polt1", &T::polt1, "polt1"),
             i32("dwel", &T::dwel, "dwel"),
             i32("qlookup", &T::qlookup, "qlookup"));

}  // namespace tolva
