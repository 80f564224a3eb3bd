#include "events/sdk_event.h"

#include "common/readable.h"

namespace tolva {

std::string_view api_key_change_kind_name(ApiKeyChangeKind k) {
  return k == ApiKeyChangeKind::Revoked ? "Revoked" : "Modified";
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
  return {};
}

std::string SdkEvent::readable() const {
  std::string out(kind_name());
  switch (kind) {
    case Kind::ChangePasswordNotice:
    case Kind::UserDefTruncated:
    case Kind::UserDefInvalid:
      out.push_back('(');
      append_quoted(out, text);
      out.push_back(')');
      break;
    case Kind::ApiKeyChanged:
      out.push_back('(');
      append_readable(out, aupt);
      out.append(", ");
      out.append(api_key_change_kind_name(change));
      out.push_back(')');
      break;
    default:
      break;
  }
  return out;
}

}  // namespace tolva
