#pragma once
// The session event listener: the one thread per SDK object that takes the
// session's events and decides what JavaScript hears. It forwards most events
// as callback messages of kind Event, swallows LoginFailed, LogoutAttempt,
// ManualDisconnect and Error, reports each Disconnected as the event that
// explains it (ManualDisconnect after a logout attempt, LoginFailed after a
// failed login, until the next login), clears the logged-in flag on every
// Disconnected, and clears it too when the broker changes the API key this
// session uses (the event is then forwarded; the connection stays open).
//
// The thread ends when the session event channel closes (every sender gone).
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/channel.h"
#include "events/callback_message.h"
#include "events/sdk_event.h"

namespace tolva {

// A lock-guarded optional text shared between the session and the listener:
// the API-key identifier of the current session, absent without one.
class SharedApiKey {
 public:
  void set(std::optional<std::string> value) {
    std::lock_guard lk(mu_);
    value_ = std::move(value);
  }
  std::optional<std::string> get() const {
    std::lock_guard lk(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::string> value_;
};

struct ListenerContext {
  Sender<CallbackMessage> callbacks;
  Receiver<SdkEvent> events;
  std::shared_ptr<std::atomic<bool>> logged_in;     // the session's flag; only cleared here
  std::shared_ptr<SharedApiKey> session_api_key;
};

// The body of the listener thread; returns when the event channel has closed.
void sdk_event_listener(ListenerContext ctx);

// Owns the listener thread.
class SessionEventListener {
 public:
  explicit SessionEventListener(ListenerContext ctx);
  // Joins a thread that has ended. One still running (its event channel is
  // still open) is left to end by itself when the channel closes; it holds
  // nothing of the owner's.
  ~SessionEventListener();
  SessionEventListener(const SessionEventListener&) = delete;
  SessionEventListener& operator=(const SessionEventListener&) = delete;

  // Waits until the thread has ended (after the event channel closed).
  void join();
  // True once the thread has returned.
  bool finished() const { return finished_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace tolva
