/*
 * Builds the stock order SDK record from its backend record, and holds helpers that the
 * futures/options builder also calls: order_status for the folded status and entry_prices for
 * history prices. The stock market type also depends on the mark text and on whether lino and sess
 * arrived at all. The readers follow one path: read the hidden record alone, from a reply node or
 * per list element, then build it. Building never fails, so every error comes from reading.
 */
#include "orders/order_result.h"

#include <cmath>
#include <limits>

#include "logging/log.h"
#include "records/read_error.h"
#include "records/reply.h"

namespace tolva {

// Unwraps the XBFTXSTTS layer and returns any failure as it is; the absent_on_failure flag in the
// record description decides what that failure means for the order.
Result<std::optional<std::vector<OrderDetailHidden>>> order_details_from_wrapper(nlohmann::json&& v) {
  TOLVA_TRY(OrderDetailWrapper wrapper, read_record<OrderDetailWrapper>(std::move(v)));
  return std::move(wrapper.entries);
}

Result<std::optional<std::int64_t>> opt_rounded_i64_from_value(nlohmann::json&& v) {
  if (v.is_null()) return std::optional<std::int64_t>();
  TOLVA_TRY(const double d, f64_from_value(std::move(v)));
  // For example, 2.5 gives 3 and -2.5 gives -3.
  const double r = std::round(d);  // halves away from zero
  // 2^63 is exactly representable as a double while the int64 maximum is not, so values at or
  // above it are clamped instead of cast out of range; -2^63 itself still fits and is cast.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (r >= kTwo63) return std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::max());
  if (r < -kTwo63) return std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::min());
  return std::optional<std::int64_t>(static_cast<std::int64_t>(r));
}

MarketType stock_market_type(std::int32_t domn, std::optional<std::int32_t> lino_in, std::optional<std::int32_t> sess_in,
                             const std::optional<std::string>& mark) {
  const std::int32_t lino = lino_in.value_or(0);
  const std::int32_t sess = sess_in.value_or(0);
  enum class Note { None, Unsupported, Undefined };
  // Chooses the type and which note to log without logging, so the log line is written once,
  // below.
  auto decide = [&]() -> std::pair<MarketType, Note> {
    if (sess == 50 || sess == 60 || sess == 61 || sess == 62) return {MarketType::UnSupported, Note::Unsupported};
    if (domn == 1) {
      // Both sess and lino must match: sess 1 with lino 0 is not Common, falls to the lino switch
      // and gives UnDefined.
      if (sess == 0 && lino == 0) return {MarketType::Common, Note::None};
      if (sess == 0 && lino == 30) return {MarketType::Fixing, Note::None};
      if (sess == 0 && lino == 20) return {MarketType::IntradayOdd, Note::None};
      if (sess == 1 && lino == 20) return {MarketType::Odd, Note::None};
      switch (lino) {
        case 10: case 40: case 50: case 60: case 70: case 80: return {MarketType::UnSupported, Note::Unsupported};
        default: return {MarketType::UnDefined, Note::Undefined};
      }
    }
    if (domn == 2 && (lino == 11 || lino == 12)) return {MarketType::UnSupported, Note::Unsupported};
    return {MarketType::UnDefined, Note::Undefined};
  };
  auto [type, note] = decide();
  // Logged from decide's outcome before the overrides below, so a TAIEMG order may log "undefined"
  // yet return Emg.
  if (note != Note::None)
    LOG_INFO(kOrderResultLogTarget, "{} MarketType. domn={}, lino={}, sess={}",
             note == Note::Unsupported ? "unsupported" : "undefined", domn, lino, sess);
  // TAIEMG overrides any earlier outcome, even UnSupported from sess: lino 20 gives EmgOdd, and
  // any other lino gives Emg.
  if (mark && *mark == "TAIEMG") type = lino == 20 ? MarketType::EmgOdd : MarketType::Emg;
  // Runs last, so an absent lino or sess gives UnSupported whatever came before; domn 1 with no
  // lino and sess 0 would otherwise have been Common.
  if (!lino_in || !sess_in) type = MarketType::UnSupported;
  return type;
}

std::optional<std::int32_t> order_status(std::optional<std::int32_t> ttst, std::optional<std::int32_t> txst) {
  // Folds any ttst ending in 4 to 4, so 14 and 24 both give 4 while 23 stays 23; txst is used only
  // when ttst is absent.
  if (ttst) return *ttst % 10 == 4 ? 4 : *ttst;
  return txst;
}

namespace {
std::optional<double> per_unit(std::optional<double> total, std::optional<std::int64_t> quantity) {
  if (!total) return std::nullopt;
  // An absent quantity divides by 1, which leaves the total as the price.
  const double divisor = quantity ? static_cast<double>(*quantity) : 1.0;
  if (divisor == 0) return std::nullopt;  // no price of zero units
  return *total / divisor;
}
}  // namespace

EntryPrices entry_prices(std::optional<std::int32_t> function_type, std::optional<std::int64_t> before_qty,
                         std::optional<std::int64_t> after_qty, std::optional<double> ttor, std::optional<double> ttra) {
  // For example, ttor 1000 over ttov 4 gives 250, ttra 600 over ttva 2 gives 300, and filled money
  // is 600. An absent function type does not equal 50 and takes the pass-through branch.
  if (function_type == 50) return {per_unit(ttor, before_qty), per_unit(ttra, after_qty), ttra};
  return {ttor, ttra, std::nullopt};
}

OrderResult build_order_result(OrderResultHidden&& h) {
  OrderResult r;
  r.function_type = h.oxtp;
  r.date = std::move(h.date);
  r.seq_no = std::move(h.txse);
  r.branch_no = std::move(h.comp);
  r.account = std::move(h.sett);
  r.order_no = std::move(h.comm);
  r.asset_type = h.asty;
  // Must run before the next line moves h.mark, because the market type reads the mark.
  r.market_type = stock_market_type(h.domn, h.lino, h.sess, h.mark);
  r.market = std::move(h.mark);
  r.stock_no = std::move(h.symb);
  r.buy_sell = h.losh;
  r.price_type = h.txpt;
  r.price = h.txpr;
  r.quantity = h.txsh;
  r.time_in_force = h.txcn;
  r.order_type = h.txtr;
  r.is_pre_order = h.txst == 0;
  r.status = order_status(h.ttst, h.txst);
  r.after_price_type = h.ttpt;
  r.after_price = h.txvp;
  r.unit = h.txun;
  r.after_qty = h.txvs;
  r.filled_qty = h.txex;
  r.filled_money = h.txem;
  r.before_qty = h.ttov;
  r.before_price = h.ttor;
  r.user_def = std::move(h.clor);
  r.last_time = h.tttm ? std::move(*h.tttm) : h.txtm ? std::move(*h.txtm) : std::string();
  if (h.xbftxstts) {
    auto& entries = *h.xbftxstts;
    r.details.emplace();
    r.details->reserve(entries.size());
    for (auto& e : entries) {
      const EntryPrices prices = entry_prices(e.tttp, e.ttov, e.ttva, e.ttor, e.ttra);
      r.details->push_back(OrderDetail{e.tttp, std::move(e.tttm), e.ttov, e.ttva, prices.before_price,
                                       prices.after_price, prices.filled_money, e.ttst, std::move(e.ttec)});
    }
  }
  // txec when present, else ttec, which may itself be absent.
  r.error_message = h.txec ? std::move(h.txec) : std::move(h.ttec);
  return r;
}

Result<OrderResultHidden> order_result_hidden_from_value(nlohmann::json&& v) {
  return read_record<OrderResultHidden>(std::move(v));
}

Result<std::vector<OrderResult>> order_results_from_value(nlohmann::json&& v) {
  return read_each<OrderResultHidden>(std::move(v), build_order_result);
}

Result<OrderResult> order_result_from_reply(const nlohmann::json& reply) {
  TOLVA_TRY(OrderResultHidden hidden, read_node<OrderResultHidden>(reply, "/XBFTXORD"));
  return build_order_result(std::move(hidden));
}

Result<std::vector<OrderResult>> order_results_from_reply(const nlohmann::json& reply) {
  return collect_node<OrderResultHidden>(reply, "/XBFTXORDS/XBFTXORDS", ReadFailure::ResponseParse,
                                         [](OrderResultHidden&& h) { return build_order_result(std::move(h)); });
}

}  // namespace tolva
