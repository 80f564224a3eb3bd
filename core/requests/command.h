#pragma once
// The request envelope `Command`: an optional account, the optional common
// request fields, the operation's own record and the `_json` flag. Its body
// holds, at one level, the account's keys, the common keys, the record's keys
// (which replace a common key of the same name) and `_json`.
//
//   Command<BankRemainRequest> cmd{.account = acc, .stock_common = common, .data = {"0", "-"}};
//   nlohmann::json body = body_object(cmd);          // {"_json":1,"asac":"0",...}
//   std::string form = readable_form(cmd);           // Command { account: Some(Account { ... }), ... }
#include <cstdint>
#include <optional>
#include <string>

#include "requests/account.h"
#include "requests/record.h"

namespace tolva {

// The common request fields of the trading operations.
struct StockCommon {
  std::optional<Oxtp> oxtp;
  std::optional<std::string> clerk;
  std::string domain;
  std::string sub_domain;
  std::optional<std::int32_t> async_flag;
};

TOLVA_RECORD(StockCommon,
             opt_code("oxtp", &T::oxtp, "_oxtp"),
             opt_text("clerk", &T::clerk, "clerk"),
             text("domain", &T::domain, "domn"),
             text("sub_domain", &T::sub_domain, "sbdm"),
             opt_i32("async_flag", &T::async_flag, "_asyn"));

// Writes the common keys into a body being built: `_oxtp`, `clerk` and `_asyn`
// only when present, `domn` and `sbdm` always.
inline void stock_common_serialize(const StockCommon& common, nlohmann::json& body) {
  write_fields(body, common);
}

template <class Data>
struct Command {
  std::optional<Account> account;
  std::optional<StockCommon> stock_common;
  Data data;
  std::int32_t is_json = 1;
};

template <class Data>
struct RecordTraits<Command<Data>> : RecordDecl<Command<Data>> {
  using D = RecordDecl<Command<Data>>;
  using C = Command<Data>;
  static constexpr std::string_view kName = "Command";
  static constexpr auto kFields = std::make_tuple(D::flatten("account", &C::account),
                                                  D::flatten("stock_common", &C::stock_common),
                                                  D::flatten("data", &C::data),
                                                  D::i32("is_json", &C::is_json, "_json"));
};

}  // namespace tolva
