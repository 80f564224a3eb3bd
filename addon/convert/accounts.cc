/*
 * Converts between the JavaScript account object and Account, and writes the login result object
 * whose data is the account array.
 */
#include "convert/accounts.h"

namespace tolva::js {

Account js_to_account(napi_env env, napi_value value) {
  ObjectReader in(env, value, "JsAccount");
  Account a;
  a.name = in.string("name");
  a.branch_no = in.string("branchNo");
  a.account = in.string("account");
  a.account_type = in.string("accountType");
  return a;
}

napi_value account_to_js(napi_env env, const Account& account) {
  ObjectWriter out(env);
  // Keys are written in the order they are read, so an account passed back in reads into the same
  // four texts.
  out.set_string("name", account.name)
      .set_string("branchNo", account.branch_no)
      .set_string("account", account.account)
      .set_string("accountType", account.account_type);
  return out.value();
}

napi_value sdk_result_accounts_to_js(napi_env env, const SdkResult<std::vector<Account>>& result) {
  return sdk_result_to_js(env, result, [](napi_env e, const std::vector<Account>& accounts) {
    return write_array(e, accounts, account_to_js);
  });
}

}  // namespace tolva::js
