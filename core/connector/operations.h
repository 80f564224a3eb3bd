#pragma once
// The backend operations whose calls the connector makes itself. Each is one
// declaration (operation code, interface code, sign flag, form) bound to its
// body record, and a named call.
#include <nlohmann/json.hpp>

#include "connector/operation.h"
#include "connector/ws_connector.h"
#include "requests/auth_records.h"

namespace tolva {

// The certificate step of the password and API-key logins.
inline constexpr WaitOperation<AuthenticatePhase2> kAuthenticatePhase2{"AthMFAAUTHN", std::nullopt, false};

inline Result<nlohmann::json> call_authenticate_phase2(WsConnector& connector, const AuthenticatePhase2& record) {
  return call(connector, kAuthenticatePhase2, record);
}

}  // namespace tolva
