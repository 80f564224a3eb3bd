#pragma once
// The JavaScript callbacks of one CoreSdk: seven slots, one per kind of
// callback message, each holding a Node-API thread-safe function, and the
// event dispatcher thread that hands every message of the callback channel to
// the function of its slot.
//
// A callback is called on the JavaScript thread, error-first: with null and
// the value (an order result object, a fill object, or [code, message] for a
// session event), or with one error object for a fill that carries a status
// text. Calls queue without limit while the JavaScript thread is busy (inside
// a blocking method, for instance) and run in the order the messages came.
// The dispatcher hands over bursts: messages of one slot that follow each
// other go to the JavaScript thread as one queued call (at most
// CallbackDispatcher::kMaxBatch messages), whose callbacks then run back to
// back.
//
//   auto registry = std::make_shared<CallbackRegistry>();
//   auto dispatcher = start_event_dispatcher(std::move(receiver), sender, registry);
//   registry->set(env, CallbackKind::Order, CallbackHandle::create(env, function));  // a setter
//   ...
//   registry->close();                                                               // shutdown
//   dispatcher.stop();
#include <node_api.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "common/channel.h"
#include "events/callback_dispatcher.h"
#include "events/callback_message.h"

namespace tolva::js {

// One JavaScript function behind a thread-safe function. The registry slot
// holds the only strong share; releasing it releases the thread-safe function,
// unless Node-API has already destroyed it (environment teardown: `aborted`).
class CallbackHandle {
 public:
  // A referenced thread-safe function over `function` (throws BoundaryError
  // with Node-API's status and an empty reason when it cannot be made, e.g.
  // FunctionExpected for a value that is not a function).
  static std::shared_ptr<CallbackHandle> create(napi_env env, napi_value function);
  ~CallbackHandle();
  CallbackHandle(const CallbackHandle&) = delete;
  CallbackHandle& operator=(const CallbackHandle&) = delete;

  // Queues calls of the function, one per message, in order; never blocks.
  // napi_ok, or why the calls were refused (the messages are then dropped).
  napi_status call(std::vector<CallbackMessage> messages);
  // References (true) or unreferences the function on the Node.js event loop.
  napi_status set_referenced(napi_env env, bool referenced);

 private:
  CallbackHandle() = default;
  static void finalize(napi_env env, void* data, void* hint);

  napi_threadsafe_function tsfn_ = nullptr;
  std::shared_mutex aborted_mu_;
  bool aborted_ = false;
  std::atomic<bool> referenced_{true};
};

class CallbackRegistry {
 public:
  static constexpr std::size_t kSlots = 7;

  // Replaces the function of `kind`'s slot; the earlier one receives nothing more.
  void set(napi_env env, CallbackKind kind, std::shared_ptr<CallbackHandle> handle);
  // Empties every slot and releases the functions.
  void clear();
  // clear(), for good: functions set afterwards are stored but never called,
  // so they no longer keep the event loop alive, whatever set_referenced says.
  void close();
  // References or unreferences every function. The first Node-API failure
  // stops the walk and is thrown as BoundaryError(status, "").
  void set_referenced(napi_env env, bool referenced);
  // Queues the calls of the batch's messages, in order, under one lock: each
  // run of messages of one slot as one queued call of that slot's function. A
  // message for an empty slot is dropped.
  void dispatch(std::vector<CallbackMessage>& batch);

  ~CallbackRegistry() { clear(); }

 private:
  std::mutex mu_;
  std::array<std::shared_ptr<CallbackHandle>, kSlots> slots_;
  bool closed_ = false;
};

// Starts the dispatcher thread ("tolva_event_listener", as far as the
// platform's thread names allow; see CallbackDispatcher): it hands every
// message of `messages` to `registry` until stopped or until every sender of
// the channel is gone (the dispatcher keeps `wake`, for its stop). Stopping
// joins the thread; a message taken after the stop is dropped. Throws
// BoundaryError "spawn event thread" when the thread cannot start.
CallbackDispatcher start_event_dispatcher(Receiver<CallbackMessage> messages, Sender<CallbackMessage> wake,
                                          std::shared_ptr<CallbackRegistry> registry);

}  // namespace tolva::js
