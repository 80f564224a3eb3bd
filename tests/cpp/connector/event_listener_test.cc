// The session event listener: what JavaScript hears of the session's events.
#include "connector/event_listener.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/waits.h"

namespace tolva {
namespace event_listener_test {

using namespace std::chrono_literals;
using E = SdkEvent;

// The readable texts of the forwarded events in order, and the logged-in flag after the run.
struct Outcome {
  std::vector<std::string> forwarded;
  bool logged_in;
};

// Runs the listener over `events` (the logged-in flag starting true) until
// its channel closes, and collects what it forwarded.
Outcome run(std::vector<SdkEvent> events, std::optional<std::string> session_key = std::nullopt) {
  auto [ctx_tx, ctx_rx] = make_channel<CallbackMessage>();
  auto [etx, erx] = make_channel<SdkEvent>();
  // The flag is shared with the listener and starts true, so each case shows whether the listener
  // cleared it.
  auto logged_in = std::make_shared<std::atomic<bool>>(true);
  // The session's key, or none, is what api_key_changed events are matched against.
  auto key = std::make_shared<SharedApiKey>();
  key->set(std::move(session_key));
  SessionEventListener listener(ListenerContext{std::move(ctx_tx), std::move(erx), logged_in, key});
  for (auto& e : events) etx.send(std::move(e));
  etx.reset();  // the channel closes: the thread ends
  // join returns after the listener has handled everything queued before the close, so try_recv
  // afterwards sees every forwarded message.
  listener.join();
  EXPECT_TRUE(listener.finished());
  Outcome out{{}, logged_in->load()};
  for (auto r = ctx_rx.try_recv(); r.ok(); r = ctx_rx.try_recv()) {
    EXPECT_EQ(r.value->kind(), CallbackKind::Event);
    out.forwarded.push_back(r.value->as_event()->readable());
  }
  return out;
}

TEST(SessionEventListener, ForwardsSwallowsAndSubstitutes) {
  // Manual disconnect, error, login failure and logout attempt are not forwarded on their own. A
  // later disconnection is renamed ManualDisconnect after a logout attempt, or LoginFailed after a
  // failed login, until a LoggedIn. A disconnection clears the flag, and a later LoggedIn does not
  // set it again.
  const struct {
    std::vector<SdkEvent> events;
    std::vector<std::string> forwarded;
    bool logged_in;
  } cases[] = {
      {{E::connected(), E::logged_in(), E::pong_missed(), E::change_password_notice("請變更密碼"),
        E::user_def_truncated("u"), E::user_def_invalid("v")},
       {"Connected", "LoggedIn", "PongMissed", R"(ChangePasswordNotice("請變更密碼"))", R"(UserDefTruncated("u"))",
        R"(UserDefInvalid("v"))"},
       true},
      {{E::manual_disconnect(), E::error(), E::login_failed(), E::logout_attempt()}, {}, true},
      {{E::disconnected()}, {"Disconnected"}, false},
      // A logout attempt explains every later disconnection until a login.
      {{E::logout_attempt(), E::disconnected(), E::disconnected()}, {"ManualDisconnect", "ManualDisconnect"}, false},
      {{E::login_failed(), E::disconnected(), E::connected(), E::disconnected()},
       {"LoginFailed", "Connected", "LoginFailed"},
       false},
      {{E::login_failed(), E::logged_in(), E::disconnected()}, {"LoggedIn", "Disconnected"}, false},
      {{E::logout_attempt(), E::disconnected(), E::logged_in()}, {"ManualDisconnect", "LoggedIn"}, false},
  };
  for (const auto& c : cases) {
    std::string names;
    // The event names label any failing case.
    for (const auto& e : c.events) names += e.readable() + " ";
    const Outcome out = run(c.events);
    EXPECT_EQ(out.forwarded, c.forwarded) << names;
    EXPECT_EQ(out.logged_in, c.logged_in) << names;
  }
}

TEST(SessionEventListener, ApiKeyChangesOfThisSessionForceALogout) {
  testing::capture_logs();
  // An event is forwarded and clears the flag when it names no key or exactly the session's key. A
  // session without a key ignores a named key, and key-10 does not match key-1.
  const struct {
    std::optional<std::string> session;
    SdkEvent event;
    bool forwarded;
  } cases[] = {
      {"key-1", E::api_key_changed("key-1", ApiKeyChangeKind::Modified), true},
      {"key-1", E::api_key_changed("key-1", ApiKeyChangeKind::Revoked), true},
      {"key-1", E::api_key_changed(std::nullopt, ApiKeyChangeKind::Revoked), true},
      {std::nullopt, E::api_key_changed(std::nullopt, ApiKeyChangeKind::Revoked), true},
      {std::nullopt, E::api_key_changed("key-1", ApiKeyChangeKind::Revoked), false},
      {"key-2", E::api_key_changed("key-1", ApiKeyChangeKind::Modified), false},
      {"key-1", E::api_key_changed("key-10", ApiKeyChangeKind::Modified), false},
  };
  for (const auto& c : cases) {
    const Outcome out = run({c.event}, c.session);
    EXPECT_EQ(out.forwarded.size(), c.forwarded ? 1u : 0u) << c.event.readable();
    if (c.forwarded) {
      EXPECT_EQ(out.forwarded[0], c.event.readable());
    }
    EXPECT_EQ(out.logged_in, !c.forwarded) << c.event.readable();
  }
  // INFO lines of the client target record both the forced logout and an ignored change. The
  // ignored line shows the event's key as Some and the session's as None.
  const auto lines = testing::log_messages("INFO", "client");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[apikey] API Key revoked (Modified), forcing logout"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[apikey] Different API Key changed (Revoked), revoked_aupt=Some(\"key-1\"), "
                      "session_aupt=None, ignoring"),
            lines.end());
}

// The thread ends when the channel closes, after handling what was queued.
TEST(SessionEventListener, EndsWhenTheChannelCloses) {
  auto [ctx_tx, ctx_rx] = make_channel<CallbackMessage>();
  auto [etx, erx] = make_channel<SdkEvent>();
  auto logged_in = std::make_shared<std::atomic<bool>>(true);
  SessionEventListener listener(
      ListenerContext{std::move(ctx_tx), std::move(erx), logged_in, std::make_shared<SharedApiKey>()});
  etx.send(E::connected());
  // The event is forwarded while the channel is still open, so the listener has not finished yet.
  auto first = ctx_rx.recv_for(testing::kDueWithin);  // forwarded at once
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value->as_event()->kind, E::Kind::Connected);
  EXPECT_FALSE(listener.finished());
  etx.send(E::disconnected());
  // The channel closes with Disconnected still queued. join waits for it to be handled.
  etx.reset();
  listener.join();
  auto last = ctx_rx.try_recv();
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value->as_event()->kind, E::Kind::Disconnected);
}

// The code and message pair each event reaches JavaScript as.
TEST(SdkEventPair, CodesAndMessages) {
  // A logout attempt has an empty code. The user-def messages embed the offending text, and the
  // key-change message names the change kind, not the key.
  const struct {
    SdkEvent event;
    const char* code;
    std::string message;
  } cases[] = {
      {E::logged_in(), "200", "logged in"},
      {E::login_failed(), "303", "login failed"},
      {E::logout_attempt(), "", "logout attempt"},
      {E::connected(), "100", "connected"},
      {E::disconnected(), "300", "disconnect"},
      {E::manual_disconnect(), "302", "manual disconnect"},
      {E::pong_missed(), "301", "pong missed"},
      {E::error(), "500", "error"},
      {E::change_password_notice("密碼即將到期，"), "201", "密碼即將到期，"},
      {E::user_def_truncated("ABCDEFGHIJKL"), "400",
       "[委託單資訊] 自訂欄位長度超過10位元，您的文字[ABCDEFGHIJKL]，系統將進行自動截取；請檢視自訂欄位的長度。"},
      {E::user_def_invalid("a\"b"), "401",
       "[委託單資訊] 自訂欄位包含無效字元[a\"b]，已清空該欄位；請使用英數字 (a-z, A-Z, 0-9)。"},
      {E::api_key_changed("k1", ApiKeyChangeKind::Revoked), "304", "API Key 異動 (Revoked)，已強制登出"},
      {E::api_key_changed(std::nullopt, ApiKeyChangeKind::Modified), "304", "API Key 異動 (Modified)，已強制登出"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.readable());
    EXPECT_EQ(c.event.code(), c.code);
    EXPECT_EQ(c.event.message(), c.message);
  }
}

}  // namespace event_listener_test
}  // namespace tolva
