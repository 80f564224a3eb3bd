/*
 * Reads login replies and builds account lists from them. The readers are thin wrappers over the
 * generic record readers, and each consumes its value. account_entries finds and reads the account
 * array. account_list keeps the usable entries, and dma_account_list also keeps only those whose
 * registered address equals the one taken from lmor.
 */
#include "session/login_records.h"

#include <utility>

#include "errors/sdk_error.h"
#include "records/reply.h"

namespace tolva {

namespace {
constexpr std::string_view kLoginIpMismatch = "您的登入IP不符，請聯絡營業員";
}  // namespace

Result<AccountResponse> account_response_from_value(nlohmann::json&& v) {
  return read_record<AccountResponse>(std::move(v));
}

Result<PersonalInfo> read_personal_info(nlohmann::json&& v) { return read_record<PersonalInfo>(std::move(v)); }

Result<AccountInner> account_inner_from_value(nlohmann::json&& v) { return read_record<AccountInner>(std::move(v)); }

Result<std::optional<XpsazbizsWrapper>> xpsazbizs_wrapper_from_value(nlohmann::json&& v) {
  return read_value<std::optional<XpsazbizsWrapper>>(std::move(v));
}

Result<std::vector<XpsazbizsEntry>> xpsazbizs_entries_from_value(nlohmann::json&& v) {
  return read_list<XpsazbizsEntry>(std::move(v));
}

// chst_25 is optional, so an absent value compares unequal to 0 and makes the entry unusable.
bool account_entry_usable(const AccountInner& entry) {
  return entry.mode != 10000 && (entry.domn == 1 || entry.domn == 2) && entry.chst_25 == 0;
}

Account account_from_entry(const AccountInner& entry) {
  // Only usable entries reach here, so any domn other than 1 is 2 and maps to "futopt".
  return Account{entry.comp, entry.ptid, entry.domn == 1 ? "stock" : "futopt", entry.name};
}

Result<std::vector<AccountInner>> account_entries(const AccountResponse& response) {
  const nlohmann::json* list = response.xppartys ? find_node(*response.xppartys, "/XPPPARTYS") : nullptr;
  // A node of another kind than an array holds no accounts either.
  if (!list || !list->is_array()) return SdkError::of(SdkError::Kind::EmptyTargetResponseError);
  // Reading stops at the first entry that cannot be read, and that entry's ResponseParse error
  // comes back without any of the records read before it.
  return collect_records<AccountInner>(*list, ReadFailure::ResponseParse);
}

Result<std::vector<Account>> account_list(const AccountResponse& response) {
  TOLVA_TRY(auto entries, account_entries(response));
  std::vector<Account> accounts;
  accounts.reserve(entries.size());
  for (const auto& entry : entries)
    if (account_entry_usable(entry)) accounts.push_back(account_from_entry(entry));
  return accounts;
}

Result<std::vector<Account>> dma_account_list(const AccountResponse& response) {
  // The address is checked before the entries, so a missing lmor gives LoginError2 even when the
  // reply holds no accounts.
  TOLVA_TRY(const std::string address, lmor_address(response.personal_info));
  TOLVA_TRY(auto entries, account_entries(response));
  bool any_usable = false;
  std::vector<Account> accounts;
  for (const auto& entry : entries) {
    // any_usable keeps the two errors apart. For example, two usable entries that both lack the
    // address give NoDmaIpError, while no usable entry at all gives NoTradeAccountError.
    if (!account_entry_usable(entry)) continue;
    any_usable = true;
    // An absent chmm_21 or chmm_30 compares unequal to any address, so it never matches.
    if (entry.chmm_21 == address || entry.chmm_30 == address) accounts.push_back(account_from_entry(entry));
  }
  if (!any_usable) return SdkError::of(SdkError::Kind::NoTradeAccountError);
  if (accounts.empty()) return SdkError::of(SdkError::Kind::NoDmaIpError);
  return accounts;
}

Result<std::string> lmor_address(const PersonalInfo& info) {
  // rfind takes the last "//". For example, "a//b//c" gives "c", and a text that ends in "//"
  // gives an empty address.
  const auto at = info.lmor ? info.lmor->rfind("//") : std::string::npos;
  if (at == std::string::npos)
    return SdkError::with_text(SdkError::Kind::LoginError2, std::string(kLoginIpMismatch));
  return info.lmor->substr(at + 2);
}

}  // namespace tolva
