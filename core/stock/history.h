#pragma once
// The stock order and fill history of an account over a range of days. Each
// query checks the account and the stock-trading permission, normalises the
// dates (nothing is sent when they fail), then holds the connector's lock
// from building the request until the reply has passed the status check; the
// reply is read after the lock is released. Neither request is signed.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connector/operation.h"
#include "errors/result.h"
#include "orders/filled.h"
#include "orders/order_result.h"
#include "requests/account.h"
#include "requests/command.h"
#include "requests/service_records.h"

namespace tolva {

class TolvaSdk;

inline constexpr WaitOperation<Command<OrderHistoryRequest>> kStockOrderHistory{"GetXBFTXOrd", "ICPXBF", false};
inline constexpr WaitOperation<Command<StockDealtHistoryRequest>> kStockFilledHistory{"GetXBFTXFIL", "ICPXBF", false};

// The orders from `start` to `end` (no end: the backend's own choice): the
// list under "/XBFTXORDS/XBFTXORDS" (absent: EmptyTargetResponseError; not
// readable: ResponseParseError). Logs "[order_history] account=…, date=…,
// date1=…" (target "client") with the dates as given.
Result<std::vector<OrderResult>> order_history(TolvaSdk& session, const Account& account, const std::string& start,
                                               const std::optional<std::string>& end);

// The fills from `start` (absent: today's local date) to `end` (absent: not
// sent). Logs "[filled] account=…, date=…, date1=…" (target "client") and
// "[dealt history] date=<the start sent>" (the history target).
Result<std::vector<FilledData>> filled_history(TolvaSdk& session, const Account& account,
                                               const std::optional<std::string>& start,
                                               const std::optional<std::string>& end);

// The fills of a fill-history reply: the array at XBFTXFILS → XBFTXFILS, each
// element a fill, in order. The reply read as {"XBFTXFILS": value} (or the
// array form [value]); an absent or null value, or no inner "XBFTXFILS", gives
// EmptyTargetResponseError; a reply of another shape, an inner value that is
// not an array or one element that is not a fill gives ResponseParseError
// (never a partial list).
Result<std::vector<FilledData>> filled_from_reply(nlohmann::json reply);

}  // namespace tolva
