/*
 * Runs one thread that drains the session event channel through a Listener. Its substitute_
 * remembers the last login outcome or logout attempt, so a later Disconnected can be reported as
 * the event that caused it. SessionEventListener starts that thread and marks it finished when
 * sdk_event_listener returns.
 */
#include "connector/event_listener.h"

#include <exception>

#include "common/readable.h"
#include "logging/log.h"

namespace tolva {
namespace {

constexpr std::string_view kTarget = "sdk_core::tolva::tolva_sdk";

std::string optional_form(const std::optional<std::string>& v) {
  std::string out;
  append_readable(out, v);
  return out;
}

class Listener {
 public:
  explicit Listener(ListenerContext& ctx) : ctx_(ctx) {}

  void on_event(SdkEvent event) {
    using K = SdkEvent::Kind;
    // After a failed login, Disconnected goes out as LoginFailed; after a logout attempt, as
    // ManualDisconnect; after LoggedIn, as itself. substitute_ is not reset on Disconnected, so it
    // holds until the next of these three events.
    switch (event.kind) {
      case K::LoggedIn:
        substitute_ = K::Disconnected;
        forward(std::move(event));
        return;
      case K::LoginFailed:
        substitute_ = K::LoginFailed;
        return;
      case K::LogoutAttempt:
        substitute_ = K::ManualDisconnect;
        return;
      case K::Disconnected:
        ctx_.logged_in->store(false);
        forward(SdkEvent::of(substitute_));
        return;
      case K::ManualDisconnect:
      case K::Error:
        return;
      case K::Connected:
      case K::PongMissed:
      case K::ChangePasswordNotice:
      case K::UserDefTruncated:
      case K::UserDefInvalid:
        forward(std::move(event));
        return;
      case K::ApiKeyChanged:
        on_api_key_changed(std::move(event));
        return;
    }
  }

 private:
  void forward(SdkEvent event) {
    // A callback channel without its receiver loses the event silently.
    (void)ctx_.callbacks.send(CallbackMessage::event(std::move(event)));
  }

  void on_api_key_changed(SdkEvent event) {
    const std::optional<std::string> session = ctx_.session_api_key ? ctx_.session_api_key->get() : std::nullopt;
    const auto kind = api_key_change_kind_name(event.change);
    // A change without aupt, or one naming this session's key, counts as this session's; with no
    // shared session key, only the first case applies.
    if (!event.aupt || (session && *session == *event.aupt)) {
      LOG_INFO(log::kClient, "[apikey] API Key revoked ({}), forcing logout", kind);
      ctx_.logged_in->store(false);
      forward(std::move(event));
      return;
    }
    LOG_INFO(log::kClient, "[apikey] Different API Key changed ({}), revoked_aupt={}, session_aupt={}, ignoring",
             kind, optional_form(event.aupt), optional_form(session));
  }

  ListenerContext& ctx_;
  SdkEvent::Kind substitute_ = SdkEvent::Kind::Disconnected;
};

}  // namespace

void sdk_event_listener(ListenerContext ctx) {
  Listener listener(ctx);
  for (;;) {
    auto next = ctx.events.recv();
    if (!next.ok()) {
      LOG_INFO(kTarget, "error: RecvError");
      return;
    }
    // An exception from one event is logged and the loop takes the next.
    try {
      listener.on_event(std::move(*next.value));
    } catch (const std::exception& e) {
      LOG_ERROR(kTarget, "Could not handle a session event: {}", e.what());
    }
  }
}

SessionEventListener::SessionEventListener(ListenerContext ctx)
    : thread_([finished = finished_, ctx = std::move(ctx)]() mutable {
        sdk_event_listener(std::move(ctx));
        finished->store(true);
      }) {}

SessionEventListener::~SessionEventListener() {
  if (!thread_.joinable()) return;
  if (finished_->load()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void SessionEventListener::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace tolva
