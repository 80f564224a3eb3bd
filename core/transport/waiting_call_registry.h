#pragma once
// The waiting-call registry: matches the replies that the handler thread reads
// to the calls that wait for them, by call id text. Each call gets a one-item
// reply channel; the registry keeps its sending end, the call holds the
// receiving end (PendingReply).
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/channel.h"
#include "errors/result.h"

namespace tolva {

// The one item of a call's reply channel: the parsed reply body, or the error
// that ends the call (a reply that failed to read, ConnectionClosed, ...).
using CallReply = Result<nlohmann::json>;

// The debug form of a reply item for log lines: Ok(<json>) or Err(<readable error>).
std::string call_reply_debug(const CallReply& item);

class WaitingCallRegistry;

// The receiving end of one call's reply channel. It yields at most one item.
// Releasing it before the reply came removes the call's registry entry, so a
// reply that arrives later finds no waiting call and is dropped.
class PendingReply {
 public:
  PendingReply() = default;
  PendingReply(PendingReply&&) noexcept = default;
  PendingReply& operator=(PendingReply&& o) noexcept;
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply();

  const std::string& call_id() const { return call_id_; }

  // Disconnected: the sending side is gone without an item (the registry
  // dropped the entry or ended), so no reply can come any more.
  RecvResult<CallReply> try_recv() { return rx_.try_recv(); }
  RecvResult<CallReply> recv() { return rx_.recv(); }
  template <class Rep, class Period>
  RecvResult<CallReply> recv_for(std::chrono::duration<Rep, Period> d) {
    return rx_.recv_for(d);
  }
  RecvResult<CallReply> recv_until(std::chrono::steady_clock::time_point deadline) { return rx_.recv_until(deadline); }

  // Gives up the reply: removes the entry (when it is still this call's) and
  // closes the channel. Runs on release; safe to call more than once.
  void abandon();

 private:
  friend class WaitingCallRegistry;
  PendingReply(std::weak_ptr<WaitingCallRegistry> registry, std::string call_id, std::uint64_t token,
               Receiver<CallReply> rx)
      : registry_(std::move(registry)), call_id_(std::move(call_id)), token_(token), rx_(std::move(rx)) {}

  std::weak_ptr<WaitingCallRegistry> registry_;
  std::string call_id_;
  std::uint64_t token_ = 0;
  Receiver<CallReply> rx_;
};

enum class ResolveStatus {
  Delivered,     // the item went into the call's channel
  NotFound,      // no waiting call under that id (never registered, already answered,
                 // deregistered or abandoned); the item was logged and dropped
  ReceiverGone,  // the entry was there but its receiving end was already closed;
                 // the entry is removed and the item dropped
};

class WaitingCallRegistry : public std::enable_shared_from_this<WaitingCallRegistry> {
 public:
  // The registry must be owned by a shared_ptr: pending replies hold a weak
  // reference to it so that they can remove their entry when released.
  static std::shared_ptr<WaitingCallRegistry> create();

  WaitingCallRegistry() = default;
  WaitingCallRegistry(const WaitingCallRegistry&) = delete;
  WaitingCallRegistry& operator=(const WaitingCallRegistry&) = delete;

  // Registers a call id and returns the receiving end of its fresh reply
  // channel. A second registration of an id that is still registered replaces
  // the first, whose pending reply then sees its channel closed.
  PendingReply register_call(std::string call_id);

  // Hands one item to the call registered under the id and removes the entry.
  ResolveStatus resolve_call(std::string_view call_id, CallReply item);

  // Removes the entry of the id, if any; its pending reply sees the channel closed.
  void deregister_call(std::string_view call_id);

  // Ends the call registered under the id with `error` (its request could not
  // be sent) and removes the entry. A call that has already had its one item
  // (ConnectionClosed), or is no longer registered, is left as it is.
  void fail_call(std::string_view call_id, Error error);

  // Gives every registered call that still waits the error ConnectionClosed.
  // The entries stay until their call releases its pending reply or a reply
  // with their id arrives.
  void cancel_outstanding_calls();

  // The number of registered calls.
  std::size_t size() const;

 private:
  friend class PendingReply;
  struct Entry {
    Sender<CallReply> tx;
    std::uint64_t token;
    bool told_closed = false;  // has its one item: ConnectionClosed
  };
  void abandon(const std::string& call_id, std::uint64_t token);

  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> calls_;
  std::uint64_t next_token_ = 1;
};

}  // namespace tolva
