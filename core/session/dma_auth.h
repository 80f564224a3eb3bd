#pragma once
// The direct-market-access login: personal id and password, no certificate.
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "requests/account.h"
#include "session/tolva_sdk.h"

namespace tolva {

// Requires "./dma_setting.json" in the working folder to hold one JSON value
// (check_dma_settings_file; its failures come back unchanged and nothing is
// sent), then sends "AthPWDAUTHN" with the personal id, the password and the
// clerk "32801". Returns the accounts registered for the session record's
// address (dma_account_list; never an empty list), registered under
// LoginKind::Dma. The certificate and the API-key permission set of the
// session stay as they are.
//
// A failed request sends LoginFailed and gives LoginError2; an unreadable
// reply gives LoginError. Once the reply is read the session is stored
// (logged in, new session record, clerk "32801") and LoggedIn is sent, even
// when the account list then fails; the accounts change only on success.
Result<std::vector<Account>> dma_login(TolvaSdk& sdk, std::string_view personal_id, std::string_view password);

}  // namespace tolva
