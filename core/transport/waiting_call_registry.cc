// g++ 12 reports moves of the error variant as maybe-uninitialized when it
// inlines them with sanitizers on; the reports are false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "transport/waiting_call_registry.h"
#include "logging/targets.h"

#include "common/readable.h"
#include "logging/log.h"

namespace tolva {
namespace {


}  // namespace

std::string call_reply_debug(const CallReply& item) {
  std::string out;
  if (item.ok()) {
    out = "Ok(";
    out += item.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    out = "Err(";
    out += item.error().readable();
  }
  out += ')';
  return out;
}

PendingReply& PendingReply::operator=(PendingReply&& o) noexcept {
  if (this != &o) {
    abandon();
    registry_ = std::move(o.registry_);
    call_id_ = std::move(o.call_id_);
    token_ = o.token_;
    rx_ = std::move(o.rx_);
  }
  return *this;
}

PendingReply::~PendingReply() { abandon(); }

void PendingReply::abandon() {
  if (!rx_) return;
  // The entry goes first, under the registry's lock, so that a reply for this
  // call either was delivered before or finds no entry afterwards.
  if (auto registry = registry_.lock()) registry->abandon(call_id_, token_);
  registry_.reset();
  rx_.close();
}

std::shared_ptr<WaitingCallRegistry> WaitingCallRegistry::create() { return std::make_shared<WaitingCallRegistry>(); }

PendingReply WaitingCallRegistry::register_call(std::string call_id) {
  auto [tx, rx] = make_channel<CallReply>(1);
  std::uint64_t token = 0;
  std::string key = call_id;
  {
    std::lock_guard lk(mu_);
    token = next_token_++;
    // A replaced entry's sender is released here, which closes the earlier
    // call's channel without an item.
    calls_.insert_or_assign(std::move(key), Entry{std::move(tx), token});
    LOG_TRACE(log::kRegistryTarget, "registered {}", quoted_text(call_id));
  }
  return PendingReply(weak_from_this(), std::move(call_id), token, std::move(rx));
}

ResolveStatus WaitingCallRegistry::resolve_call(std::string_view call_id, CallReply item) {
  LOG_TRACE(log::kRegistryTarget, "Resolving call: {}", call_reply_debug(item));
  std::lock_guard lk(mu_);
  LOG_TRACE(log::kRegistryTarget, "response callid: {}", quoted_text(call_id));
  auto it = calls_.find(std::string(call_id));
  if (it == calls_.end()) {
    LOG_WARN(log::kRegistryTarget, "duplicate requestID, {} {}", call_id, call_reply_debug(item));
    return ResolveStatus::NotFound;
  }
  Entry entry = std::move(it->second);
  calls_.erase(it);
  // A call that was told that the connection closed has had its one item:
  // this reply comes too late for it.
  if (entry.told_closed) {
    LOG_WARN(log::kRegistryTarget, "duplicate requestID, {} {} (the call was told that the connection closed)", call_id,
             call_reply_debug(item));
    return ResolveStatus::NotFound;
  }
  if (entry.tx.try_send(std::move(item))) return ResolveStatus::Delivered;
  return ResolveStatus::ReceiverGone;
}

void WaitingCallRegistry::deregister_call(std::string_view call_id) {
  LOG_TRACE(log::kRegistryTarget, "Deregistering call");
  Sender<CallReply> dropped;
  std::lock_guard lk(mu_);
  auto it = calls_.find(std::string(call_id));
  if (it == calls_.end()) return;
  dropped = std::move(it->second.tx);
  calls_.erase(it);
}

void WaitingCallRegistry::fail_call(std::string_view call_id, Error error) {
  Sender<CallReply> tx;
  {
    std::lock_guard lk(mu_);
    auto it = calls_.find(std::string(call_id));
    if (it == calls_.end()) return;
    const bool told = it->second.told_closed;
    tx = std::move(it->second.tx);
    calls_.erase(it);
    if (told) return;
  }
  (void)tx.try_send(CallReply(std::move(error)));
}

void WaitingCallRegistry::abandon(const std::string& call_id, std::uint64_t token) {
  std::lock_guard lk(mu_);
  auto it = calls_.find(call_id);
  if (it != calls_.end() && it->second.token == token) calls_.erase(it);
}

void WaitingCallRegistry::cancel_outstanding_calls() {
  LOG_TRACE(log::kRegistryTarget, "Cancelling outstanding method calls");
  std::lock_guard lk(mu_);
  for (auto& [id, entry] : calls_) {
    if (entry.told_closed) continue;
    LOG_TRACE(log::kRegistryTarget, "Telling waiting method call {} that the connection closed", quoted_text(id));
    entry.told_closed = true;
    if (!entry.tx.try_send(CallReply(ConnectionClosed{}))) {
      LOG_TRACE(log::kRegistryTarget, "Couldn't send ConnectionClosed to waiting method call: {} because Disconnected(..)",
                quoted_text(id));
    }
  }
}

std::size_t WaitingCallRegistry::size() const {
  std::lock_guard lk(mu_);
  return calls_.size();
}

}  // namespace tolva
