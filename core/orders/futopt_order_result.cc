/*
 * Turns the backend futures/options order record into the SDK record, and reads single reply
 * nodes, reply lists and plain values into it. Every reader first reads a FutOptOrderResultHidden
 * through the record description in the header, then hands it to build_futopt_order_result. That
 * builder moves the strings out, derives market type, status, last time and error text, and
 * rebuilds each history entry with prices from the shared entry_prices helper. The hidden record
 * is left moved-from after building and must not be read again.
 */
#include "orders/futopt_order_result.h"

#include "logging/log.h"
#include "orders/order_result.h"
#include "records/read_error.h"
#include "records/reply.h"

namespace tolva {

Result<std::optional<std::vector<FutOptOrderDetailHidden>>> futopt_order_details_from_wrapper(nlohmann::json&& v) {
  TOLVA_TRY(FutOptOrderDetailWrapper wrapper, read_record<FutOptOrderDetailWrapper>(std::move(v)));
  return std::move(wrapper.entries);
}

// Discards the wrapper's error entirely: any failure becomes a successful Result holding an absent
// list, so this reader itself never fails.
Result<std::optional<std::vector<FutOptOrderDetailHidden>>> futopt_order_details_or_absent(nlohmann::json&& v) {
  auto r = futopt_order_details_from_wrapper(std::move(v));
  if (!r) return std::optional<std::vector<FutOptOrderDetailHidden>>();
  return r;
}

FutOptMarketType futopt_market_type(std::int32_t domn, std::optional<std::int32_t> lino_in,
                                    std::optional<std::int32_t> sess_in) {
  // An absent lino or sess counts as 0, so domn 2 with no lino falls through the switch to
  // UnDefined.
  const std::int32_t lino = lino_in.value_or(0);
  const std::int32_t sess = sess_in.value_or(0);
  auto note = [&](std::string_view opening) {
    LOG_INFO(kFutOptOrderResultLogTarget, "{}. domn={}, lino={}, sess={}", opening, domn, lino, sess);
  };
  // The session check runs first and wins: domn 2, lino 1, sess 50 gives UnSupported, not Future.
  if (sess == 50 || sess == 60 || sess == 61 || sess == 62) {
    note("unsupported MarketType");
    return FutOptMarketType::UnSupported;
  }
  if (domn == 2) {
    switch (lino) {
      case 1: return FutOptMarketType::Future;
      case 2: return FutOptMarketType::Option;
      case 31: return FutOptMarketType::FutureNight;
      case 32: return FutOptMarketType::OptionNight;
      case 11:
      case 12: note("unsupported MarketType"); return FutOptMarketType::UnSupported;
      default: break;
    }
  }
  // Reached for any domn other than 2, and for domn 2 with a lino outside 1, 2, 11, 12, 31 and 32.
  note("undefined FutOptMarketType");
  return FutOptMarketType::UnDefined;
}

namespace {
bool is_price_stabilisation(const std::optional<std::string>& check_code) {
  return check_code && *check_code == "9090";
}
}  // namespace

FutOptOrderResult build_futopt_order_result(FutOptOrderResultHidden&& h) {
  FutOptOrderResult r;
  r.function_type = h.oxtp;
  r.date = std::move(h.date);
  r.seq_no = std::move(h.txse);
  r.branch_no = std::move(h.comp);
  r.account = std::move(h.sett);
  r.order_no = std::move(h.comm);
  r.asset_type = h.asty;
  r.market = std::move(h.mark);
  r.market_type = futopt_market_type(h.domn, h.lino, h.sess);
  r.symbol = std::move(h.symb);
  r.unit = h.txun;
  r.currency = std::move(h.curr);
  r.expiry_date = std::move(h.exdt);
  r.strike_price = h.stpr;
  r.call_put = h.capu;
  r.buy_sell = h.losh;
  r.symbol_leg2 = std::move(h.sesy);
  r.expiry_date_leg2 = std::move(h.seed);
  r.strike_price_leg2 = h.sesp;
  r.call_put_leg2 = h.secp;
  r.buy_sell_leg2 = h.sels;
  r.price_type = h.txpt;
  r.price = h.txpr;
  r.after_price = h.txvp;
  r.lot = h.txsh;
  r.after_lot = h.txvs;
  r.time_in_force = h.txcn;
  r.order_type = h.txtr;
  r.status = order_status(h.ttst, h.txst);
  // Compares the optional with 0, so an absent txst gives false, as does any nonzero code.
  r.is_pre_order = h.txst == 0;
  r.after_price_type = h.ttpt;
  r.filled_lot = h.txex;
  r.filled_money = h.txem;
  r.before_lot = h.ttov;
  r.before_price = h.ttor;
  r.user_def = std::move(h.clor);
  // Prefers tttm, then txtm; with neither present the time is the empty string, never absent.
  r.last_time = h.tttm ? std::move(*h.tttm) : h.txtm ? std::move(*h.txtm) : std::string();
  if (h.xbftxstts) {
    auto& entries = *h.xbftxstts;
    r.details.emplace();
    r.details->reserve(entries.size());
    for (auto& e : entries) {
      const EntryPrices prices = entry_prices(e.tttp, e.ttov, e.ttva, e.ttor, e.ttra);
      std::optional<std::string> error_message;
      // An entry's error_message is only ever the price-stabilisation text; the entry's own ttec
      // goes to err_msg untouched.
      if (is_price_stabilisation(e.ttck)) error_message.emplace(kPriceStabilisationText);
      r.details->push_back(FutOptOrderDetail{e.tttp, std::move(e.tttm), e.ttov, e.ttva, prices.before_price,
                                             prices.after_price, prices.filled_money, std::move(error_message),
                                             e.ttst, std::move(e.ttec)});
    }
  }
  // txec wins when present, else ttec, which may itself be absent; the ttck check on the next line
  // then replaces whichever was chosen, so the order of these two steps matters.
  r.error_message = h.txec ? std::move(h.txec) : std::move(h.ttec);
  if (is_price_stabilisation(h.ttck)) r.error_message.emplace(kPriceStabilisationText);
  return r;
}

Result<FutOptOrderResultHidden> futopt_order_result_hidden_from_value(nlohmann::json&& v) {
  return read_record<FutOptOrderResultHidden>(std::move(v));
}

Result<std::vector<FutOptOrderResult>> futopt_order_results_from_value(nlohmann::json&& v) {
  return read_each<FutOptOrderResultHidden>(std::move(v), build_futopt_order_result);
}

Result<FutOptOrderResult> futopt_order_result_from_reply(const nlohmann::json& reply) {
  TOLVA_TRY(FutOptOrderResultHidden hidden, read_node<FutOptOrderResultHidden>(reply, "/XBFTXORD"));
  return build_futopt_order_result(std::move(hidden));
}

Result<std::vector<FutOptOrderResult>> futopt_order_results_from_reply(const nlohmann::json& reply) {
  return collect_node<FutOptOrderResultHidden>(
      reply, "/XBFTXORDS/XBFTXORDS", ReadFailure::ResponseParse,
      [](FutOptOrderResultHidden&& h) { return build_futopt_order_result(std::move(h)); });
}

}  // namespace tolva
