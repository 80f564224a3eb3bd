#pragma once
// CallbackDispatcher: the thread that drains the callback channel and hands
// its messages, in the order they were sent, to a sink (in the addon: the
// JavaScript callbacks). It takes what is queued in batches (one lock for a
// burst instead of one per message) and hands each batch whole.
//
//   auto [tx, rx] = make_channel<CallbackMessage>();
//   auto d = CallbackDispatcher::start(std::move(rx), tx, [](std::vector<CallbackMessage>& batch) { ... },
//                                      "tolva_event_listener");
//   ...
//   d.stop();  // flag, wake-up, join
//
// Stopping: stop() sets the flag and wakes the thread, which ends before it
// takes the next batch; a batch taken after the flag was set is dropped with
// everything still queued (the owner stops the dispatcher only when nothing
// is left to deliver to). A batch already in the sink is finished. The thread
// also ends when every sender of the channel is gone, after delivering what
// was queued.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "common/channel.h"
#include "events/callback_message.h"

namespace tolva {

class CallbackDispatcher {
 public:
  using Sink = std::function<void(std::vector<CallbackMessage>& batch)>;
  // The most messages handed to the sink at once.
  static constexpr std::size_t kMaxBatch = 256;

  // Starts the thread, named `thread_name` as far as the platform allows
  // (Linux keeps 15 bytes). `wake` is a sender of the same channel, kept to
  // wake the thread for its stop. An exception thrown by the sink is logged
  // and the loop goes on with the next batch. Throws std::system_error when
  // the thread cannot start.
  static CallbackDispatcher start(Receiver<CallbackMessage> messages, Sender<CallbackMessage> wake, Sink sink,
                                  std::string_view thread_name);

  CallbackDispatcher() = default;
  CallbackDispatcher(CallbackDispatcher&&) noexcept = default;
  CallbackDispatcher& operator=(CallbackDispatcher&& other) noexcept;
  CallbackDispatcher(const CallbackDispatcher&) = delete;
  CallbackDispatcher& operator=(const CallbackDispatcher&) = delete;
  // Stops the thread.
  ~CallbackDispatcher() { stop(); }

  // Sets the stop flag, wakes the thread and waits for it to end (at most
  // the end of the batch in the sink). Harmless when repeated.
  void stop();
  bool stopped() const { return stop_ && stop_->load(std::memory_order_acquire); }

 private:
  static void run(std::shared_ptr<std::atomic<bool>> stop, Receiver<CallbackMessage> messages, Sink sink);

  std::shared_ptr<std::atomic<bool>> stop_;
  Sender<CallbackMessage> wake_;
  std::thread thread_;
};

}  // namespace tolva
