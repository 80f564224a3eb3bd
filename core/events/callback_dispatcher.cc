#include "events/callback_dispatcher.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <utility>

#include "logging/log.h"
#include "logging/targets.h"

namespace tolva {
namespace {

// Linux names a thread from its creator, so the name is there once start()
// returns; the name is cut to the 15 bytes Linux keeps.
void name_dispatcher_thread(std::thread& thread, std::string_view name) {
#if defined(__linux__)
  char text[16] = {};
  const std::size_t n = name.size() < 15 ? name.size() : 15;
  std::memcpy(text, name.data(), n);
  if (const int rc = pthread_setname_np(thread.native_handle(), text); rc != 0)
    LOG_WARN(log::kCallbackTarget, "cannot name the thread {}: {}", text, std::strerror(rc));
#else
  (void)thread;
  (void)name;
#endif
}

}  // namespace

CallbackDispatcher CallbackDispatcher::start(Receiver<CallbackMessage> messages, Sender<CallbackMessage> wake,
                                             Sink sink, std::string_view thread_name) {
  CallbackDispatcher d;
  d.stop_ = std::make_shared<std::atomic<bool>>(false);
  d.wake_ = std::move(wake);
  d.thread_ = std::thread(&CallbackDispatcher::run, d.stop_, std::move(messages), std::move(sink));
  name_dispatcher_thread(d.thread_, thread_name);
  return d;
}

CallbackDispatcher& CallbackDispatcher::operator=(CallbackDispatcher&& other) noexcept {
  if (this != &other) {
    stop();
    stop_ = std::move(other.stop_);
    wake_ = std::move(other.wake_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void CallbackDispatcher::stop() {
  if (stop_) {
    stop_->store(true, std::memory_order_release);
    // Any message wakes the thread; it sees the flag and drops the message.
    (void)wake_.send(CallbackMessage::event(SdkEvent::error()));
    wake_.reset();
  }
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a sink that stops its own dispatcher
  } else {
    thread_.join();
  }
}

void CallbackDispatcher::run(std::shared_ptr<std::atomic<bool>> stop, Receiver<CallbackMessage> messages,
                             Sink sink) {
  std::vector<CallbackMessage> batch;
  for (;;) {
    if (stop->load(std::memory_order_acquire)) {
      LOG_INFO(log::kCallbackTarget, "====stop callback loop====");
      break;
    }
    batch.clear();
    if (messages.recv_batch(batch, kMaxBatch) == RecvStatus::Disconnected) {
      LOG_INFO(log::kCallbackTarget, "====callback channel disconnected====");
      break;
    }
    // A batch taken after the stop (the owner's wake-up among it) is dropped.
    if (stop->load(std::memory_order_acquire)) continue;
    try {
      sink(batch);
    } catch (const std::exception& e) {
      LOG_ERROR(log::kCallbackTarget, "a callback message could not be dispatched: {}", e.what());
    }
  }
}

}  // namespace tolva
