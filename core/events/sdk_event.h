#pragma once
// SdkEvent: what happens to the session (logins, the connection, missed
// pongs, notices, API-key changes). The logins, logout, the connector and the
// incoming-message handler send them on the session event channel; the
// session event listener decides which reach JavaScript.
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// How the broker changed an API key.
enum class ApiKeyChangeKind { Modified, Revoked };
std::string_view api_key_change_kind_name(ApiKeyChangeKind k);  // "Modified" / "Revoked"

struct SdkEvent {
  enum class Kind {
    LoggedIn,
    LoginFailed,
    LogoutAttempt,
    Connected,
    Disconnected,
    ManualDisconnect,
    PongMissed,
    Error,
    ChangePasswordNotice,  // text
    UserDefTruncated,      // text
    UserDefInvalid,        // text
    ApiKeyChanged,         // aupt, change
  };

  Kind kind = Kind::Error;
  std::string text;                  // ChangePasswordNotice, UserDefTruncated, UserDefInvalid
  std::optional<std::string> aupt;   // ApiKeyChanged: the identifier of the changed key, if given
  ApiKeyChangeKind change = ApiKeyChangeKind::Modified;  // ApiKeyChanged

  static SdkEvent of(Kind k) { return SdkEvent{k, {}, {}, {}}; }
  static SdkEvent logged_in() { return of(Kind::LoggedIn); }
  static SdkEvent login_failed() { return of(Kind::LoginFailed); }
  static SdkEvent logout_attempt() { return of(Kind::LogoutAttempt); }
  static SdkEvent connected() { return of(Kind::Connected); }
  static SdkEvent disconnected() { return of(Kind::Disconnected); }
  static SdkEvent manual_disconnect() { return of(Kind::ManualDisconnect); }
  static SdkEvent pong_missed() { return of(Kind::PongMissed); }
  static SdkEvent error() { return of(Kind::Error); }
  static SdkEvent change_password_notice(std::string t) { return SdkEvent{Kind::ChangePasswordNotice, std::move(t), {}, {}}; }
  static SdkEvent user_def_truncated(std::string t) { return SdkEvent{Kind::UserDefTruncated, std::move(t), {}, {}}; }
  static SdkEvent user_def_invalid(std::string t) { return SdkEvent{Kind::UserDefInvalid, std::move(t), {}, {}}; }
  static SdkEvent api_key_changed(std::optional<std::string> aupt, ApiKeyChangeKind change) {
    return SdkEvent{Kind::ApiKeyChanged, {}, std::move(aupt), change};
  }

  // The pair JavaScript receives for the event: its code ("200", "302", ...,
  // the empty text for LogoutAttempt) and its message.
  std::string_view code() const;
  std::string message() const;

  std::string_view kind_name() const;
  // One-line form for logs and test output, e.g. ApiKeyChanged(None, Revoked).
  std::string readable() const;
  bool operator==(const SdkEvent&) const = default;
};

}  // namespace tolva
