#pragma once
// Placing and cancelling one stock order. Both check the account and the
// stock-trading permission, prepare their request, send it signed (when the
// session holds a certificate) under the connector's lock, release the lock
// and hand back the sent action without waiting for its reply. The caller
// holds the session lock around the call and waits on the PendingOrder after
// releasing it:
//
//   auto sent = place_order(*session->lock(), account, std::move(order), unblock);
//   Result<OrderResult> result = sent ? sent->wait() : Result<OrderResult>(sent.error());
//
// A refused action sends nothing and takes no call id.
#include "connector/operation.h"
#include "errors/result.h"
#include "orders/order_result.h"
#include "requests/account.h"
#include "requests/command.h"
#include "requests/order_records.h"
#include "stock/pending_action.h"

namespace tolva {

class TolvaSdk;

inline constexpr PendingOperation<Command<Order>> kStockPlaceOrder{"SetXBFTXOrd", "ICPXBF", true};
inline constexpr PendingOperation<Command<CancelOrderRequest>> kStockCancelOrder{"SetXBFTXOrd", "ICPXBF", true};

// A sent stock order action; its result is the order result under "/XBFTXORD".
using PendingOrder = PendingAction<OrderResult>;

// The session's common stock request fields, `_asyn` 2 when `unblock`.
StockCommon stock_order_common(const TolvaSdk& session, bool unblock);

// Logs "[place_order] account=…,order=…, is_async=…" (target "client"); checks
// the account and the permission; cleans the user text (invalid characters,
// then length, with their events); checks the order; sends "SetXBFTXOrd".
// Errors: AccountTypeError, NotLoginError, PermissionDenied, OrderCheckError
// (with the check's text), ConnectionClosed, the send's error.
Result<PendingOrder> place_order(TolvaSdk& session, Account account, Order order, bool unblock);

// Logs "[cancel_order] order=…, is_async=…"; checks the account and the
// permission; an order result without stock_no gives CanNotModifyError; sends
// "SetXBFTXOrd" with `_oxtp` "30" and the order's txse, comm (empty without an
// order number), date, symb and lino.
Result<PendingOrder> cancel_order(TolvaSdk& session, Account account, const OrderResult& order, bool unblock);

}  // namespace tolva
