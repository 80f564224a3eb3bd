#pragma once
// The SDK's account record. In a request body only `branch_no` (as `comp`) and
// `account` (as `sett`) are written; the type and the name show in log forms.
#include <string>

#include "requests/record.h"

namespace tolva {

struct Account {
  std::string branch_no;
  std::string account;
  std::string account_type;
  std::string name;
};

TOLVA_RECORD(Account,
             text("branch_no", &T::branch_no, "comp"),
             text("account", &T::account, "sett"),
             log_only("account_type", &T::account_type),
             log_only("name", &T::name));

}  // namespace tolva
