#pragma once
// The account object JavaScript passes to every account method and receives
// from the logins: {name, branchNo, account, accountType}, four texts, in that
// order.
#include <node_api.h>

#include <vector>

#include "convert/sdk_result.h"
#include "requests/account.h"

namespace tolva::js {

// Reads the four keys in order through ObjectReader: a missing one throws
// InvalidArg "Missing field `branchNo`", any other failure of a key gets
// " on JsAccount.<key>" appended; `undefined` or `null` in place of the object
// throws ObjectExpected "Failed to get property with field `name` on
// JsAccount.name". Empty texts are accepted; extra keys are ignored.
Account js_to_account(napi_env env, napi_value value);

napi_value account_to_js(napi_env env, const Account& account);

// The result object of the logins: `data` is the array of account objects.
napi_value sdk_result_accounts_to_js(napi_env env, const SdkResult<std::vector<Account>>& result);

}  // namespace tolva::js
