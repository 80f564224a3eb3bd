#pragma once
// The API-key logins: with the user's certificate, and without one for
// direct-market-access users. Both fill the session's API-key permission set
// from the reply's authorisation rows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "requests/account.h"
#include "session/login_records.h"
#include "session/tolva_sdk.h"

namespace tolva {

// "AthMFAAUTHN" with the personal id and the API key (auca 300), then the
// certificate step of the password login. Without a certificate password the
// personal id opens the certificate file. Returns the usable accounts of the
// second reply (never an empty list), registered under LoginKind::ApiKey;
// the certificate and the reply's permission set change together with them.
//
// Failures: the certificate store's errors, a connect error and the
// certificate checks unchanged; a failed first request LoginError2 (no
// event); a failed certificate step LoginFailed then LoginError2; an
// unreadable reply LoginError; no usable account NoTradeAccountError. Once
// the certificate step has succeeded the session is stored (logged in, the
// first reply's record, clerk "32800"); once the second reply is read,
// LoggedIn is sent.
Result<std::vector<Account>> apikey_login(TolvaSdk& sdk, std::string_view personal_id, std::string_view api_key,
                                          const std::string& cert_path,
                                          std::optional<std::string_view> cert_password);

// "AthAPIAUTHN" with the personal id and the API key, clerk "32801". Returns
// the accounts registered for the session record's address (dma_account_list;
// never an empty list), registered under LoginKind::ApiKeyDma. A failed
// request sends LoginFailed and gives LoginError2; an unreadable reply gives
// LoginError. Once the reply is read, the session is stored (clerk "32801")
// and LoggedIn is sent, whatever the account list then gives; the permission
// set is replaced together with the accounts, on success only.
Result<std::vector<Account>> apikey_dma_login(TolvaSdk& sdk, std::string_view personal_id, std::string_view api_key);

// The permission set of a login reply: the keys its authorisation rows grant,
// or absent (full access) when it has no rows or they grant nothing.
std::optional<PermissionSet> reply_permissions(const AccountResponse& reply);

}  // namespace tolva
