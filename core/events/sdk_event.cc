/*
 * Turns an SdkEvent into the code and message pair that JavaScript receives, and into the name and
 * one-line form used in logs and tests. Each function switches on the kind. Only the text-carrying
 * kinds and ApiKeyChanged read the other fields, so the fields of other kinds are ignored. A value
 * outside the enum falls past the switch to a fallback: Error's code and message, or an empty
 * name.
 */
#include "events/sdk_event.h"

#include "common/readable.h"

namespace tolva {

// Any value other than Revoked, including one outside the enum, maps to "Modified".
std::string_view api_key_change_kind_name(ApiKeyChangeKind k) {
  return k == ApiKeyChangeKind::Revoked ? "Revoked" : "Modified";
}

std::string_view SdkEvent::code() const {
  switch (kind) {
    case Kind::LoggedIn: return "200";
    case Kind::LoginFailed: return "303";
    // LogoutAttempt is the one kind whose code is the empty text.
    case Kind::LogoutAttempt: return "";
    case Kind::Connected: return "100";
    case Kind::Disconnected: return "300";
    case Kind::ManualDisconnect: return "302";
    case Kind::PongMissed: return "301";
    case Kind::Error: return "500";
    case Kind::ChangePasswordNotice: return "201";
    case Kind::UserDefTruncated: return "400";
    case Kind::UserDefInvalid: return "401";
    case Kind::ApiKeyChanged: return "304";
  }
  // Reached only for a value outside the enum; it gives the same code as Error.
  return "500";
}

std::string SdkEvent::message() const {
  switch (kind) {
    case Kind::LoggedIn: return "logged in";
    case Kind::LoginFailed: return "login failed";
    case Kind::LogoutAttempt: return "logout attempt";
    case Kind::Connected: return "connected";
    case Kind::Disconnected: return "disconnect";
    case Kind::ManualDisconnect: return "manual disconnect";
    case Kind::PongMissed: return "pong missed";
    case Kind::Error: return "error";
    // The notice's text is passed on unchanged, so an empty text gives an empty message.
    case Kind::ChangePasswordNotice: return text;
    case Kind::UserDefTruncated:
      // The event's text is spliced between the brackets as given, with no quoting or escaping,
      // unlike in readable().
      return "[委託單資訊] 自訂欄位長度超過10位元，您的文字[" + text + "]，系統將進行自動截取；請檢視自訂欄位的長度。";
    case Kind::UserDefInvalid:
      return "[委託單資訊] 自訂欄位包含無效字元[" + text + "]，已清空該欄位；請使用英數字 (a-z, A-Z, 0-9)。";
    case Kind::ApiKeyChanged:
      // Only the change kind's name goes into the message; the key identifier in aupt does not.
      return "API Key 異動 (" + std::string(api_key_change_kind_name(change)) + ")，已強制登出";
  }
  return "error";
}

std::string_view SdkEvent::kind_name() const {
  switch (kind) {
    case Kind::LoggedIn: return "LoggedIn";
    case Kind::LoginFailed: return "LoginFailed";
    case Kind::LogoutAttempt: return "LogoutAttempt";
    case Kind::Connected: return "Connected";
    case Kind::Disconnected: return "Disconnected";
    case Kind::ManualDisconnect: return "ManualDisconnect";
    case Kind::PongMissed: return "PongMissed";
    case Kind::Error: return "Error";
    case Kind::ChangePasswordNotice: return "ChangePasswordNotice";
    case Kind::UserDefTruncated: return "UserDefTruncated";
    case Kind::UserDefInvalid: return "UserDefInvalid";
    case Kind::ApiKeyChanged: return "ApiKeyChanged";
  }
  // An unknown kind gets an empty name, so readable() then starts with nothing.
  return {};
}

std::string SdkEvent::readable() const {
  std::string out(kind_name());
  switch (kind) {
    case Kind::ChangePasswordNotice:
    case Kind::UserDefTruncated:
    case Kind::UserDefInvalid:
      out.push_back('(');
      // The text goes through append_quoted, so its quoting rules decide how empty or odd text
      // looks.
      append_quoted(out, text);
      out.push_back(')');
      break;
    case Kind::ApiKeyChanged:
      out.push_back('(');
      // aupt is optional; append_readable writes its absent case, shown as None in the header's
      // example.
      append_readable(out, aupt);
      out.append(", ");
      out.append(api_key_change_kind_name(change));
      out.push_back(')');
      break;
    // Kinds without data print as their bare name, e.g. Connected.
    default:
      break;
  }
  return out;
}

}  // namespace tolva
