#pragma once
// The records of a login reply and the account lists the logins take from it.
//
// Every login reply carries the user's session record under "XPSAUTHN", the
// API-key permission rows under "XPSAZBIZS" (wrapped once more:
// "XPSAZBIZS": {"XPSAZBIZS": [rows]}) and the user's accounts at
// "/XPPPARTYS/XPPPARTYS". The account array is kept unread in the response
// and read element by element when the account list is built.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "records/record.h"
#include "requests/account.h"

namespace tolva {

// The session record of a login.
struct PersonalInfo {
  std::string ptid;                 // the personal id
  std::optional<std::string> aupt;  // the API key's id (API-key logins)
  std::optional<std::string> auec;  // change-password notice, first text
  std::optional<std::string> auea;  // change-password notice, second text
  std::optional<std::string> lmor;  // login origin; its part after the last "//" is the address
  std::int32_t ausq = 0;
};

constexpr auto describe_record(RecordTag<PersonalInfo>) {
  return record<PersonalInfo>("PersonalInfo", field("ptid", &PersonalInfo::ptid), field("aupt", &PersonalInfo::aupt),
                              field("auec", &PersonalInfo::auec), field("auea", &PersonalInfo::auea),
                              field("lmor", &PersonalInfo::lmor), field("ausq", &PersonalInfo::ausq).defaulted());
}

// One authorisation row of an API key: bzdm is the business domain (1 stocks,
// 2 futures/options, 14 market data), bzsd/bzkd/bzsk describe the grant.
struct XpsazbizsEntry {
  std::int32_t bzdm = 0;
  std::int32_t bzsd = 0;
  std::int32_t bzkd = 0;
  std::int32_t bzsk = 0;
  std::optional<std::int32_t> bzno;
  std::int32_t bzaz = 0;
};

constexpr auto describe_record(RecordTag<XpsazbizsEntry>) {
  return record<XpsazbizsEntry>("XpsazbizsEntry", field("bzdm", &XpsazbizsEntry::bzdm),
                                field("bzsd", &XpsazbizsEntry::bzsd), field("bzkd", &XpsazbizsEntry::bzkd),
                                field("bzsk", &XpsazbizsEntry::bzsk), field("bzno", &XpsazbizsEntry::bzno),
                                field("bzaz", &XpsazbizsEntry::bzaz));
}

struct XpsazbizsWrapper {
  std::vector<XpsazbizsEntry> entries;
};

constexpr auto describe_record(RecordTag<XpsazbizsWrapper>) {
  return record<XpsazbizsWrapper>("XpsazbizsWrapper",
                                  field("XPSAZBIZS", &XpsazbizsWrapper::entries));
}

// One account of the user.
struct AccountInner {
  std::string comp;  // branch number (a JSON number, kept as its text)
  std::string ptid;  // account number
  std::int32_t domn = 0;  // 1 stock, 2 futures/options
  std::int32_t mode = 0;  // 10000: not an account to use
  std::optional<std::string> chmm_21;  // registered addresses of DMA accounts
  std::optional<std::string> chmm_30;
  std::optional<std::int32_t> chst_25;  // 0: usable
  std::string name;
};

constexpr auto describe_record(RecordTag<AccountInner>) {
  return record<AccountInner>("AccountInner", field("comp", &AccountInner::comp, number_text_from_value),
                              field("ptid", &AccountInner::ptid), field("domn", &AccountInner::domn),
                              field("mode", &AccountInner::mode), field("chmm_21", &AccountInner::chmm_21),
                              field("chmm_30", &AccountInner::chmm_30), field("chst_25", &AccountInner::chst_25),
                              field("name", &AccountInner::name));
}

// A whole login reply.
struct AccountResponse {
  std::optional<nlohmann::json> xppartys;  // unread; the accounts stand at "/XPPPARTYS" inside it
  PersonalInfo personal_info;
  std::optional<XpsazbizsWrapper> permission_rows;
};

constexpr auto describe_record(RecordTag<AccountResponse>) {
  return record<AccountResponse>("AccountResponse", field("XPPPARTYS", &AccountResponse::xppartys),
                                 field("XPSAUTHN", &AccountResponse::personal_info),
                                 field("XPSAZBIZS", &AccountResponse::permission_rows));
}

// ---- readers (each consumes the value it is given) ----

Result<AccountResponse> account_response_from_value(nlohmann::json&& v);
Result<PersonalInfo> read_personal_info(nlohmann::json&& v);
Result<AccountInner> account_inner_from_value(nlohmann::json&& v);
// Null gives absent.
Result<std::optional<XpsazbizsWrapper>> xpsazbizs_wrapper_from_value(nlohmann::json&& v);
// The rows of a JSON array, in array order ("a sequence" otherwise).
Result<std::vector<XpsazbizsEntry>> xpsazbizs_entries_from_value(nlohmann::json&& v);

// ---- account lists ----

// True for an entry the logins register: mode not 10000, domn 1 or 2, chst_25 present and 0.
bool account_entry_usable(const AccountInner& entry);
// The SDK's account of a usable entry ("stock" for domn 1, "futopt" for 2).
Account account_from_entry(const AccountInner& entry);

// Every entry of "/XPPPARTYS" inside the reply's XPPPARTYS member, read in
// order (the first unreadable one gives ResponseParseError with its message).
// No member, or no array there: EmptyTargetResponseError.
Result<std::vector<AccountInner>> account_entries(const AccountResponse& response);

// The usable accounts of a certificate or API-key login, in reply order;
// possibly empty (the login decides what that means).
Result<std::vector<Account>> account_list(const AccountResponse& response);

// The usable accounts registered for the session record's address (chmm_21,
// else chmm_30, equal to it). Errors: those of lmor_address and
// account_entries; NoTradeAccountError when no entry is usable; NoDmaIpError
// when no usable entry carries the address. Never an empty list.
Result<std::vector<Account>> dma_account_list(const AccountResponse& response);

// The part of lmor after its last "//" (possibly empty); LoginError2 with
// "您的登入IP不符，請聯絡營業員" when lmor is absent or has no "//".
Result<std::string> lmor_address(const PersonalInfo& info);

}  // namespace tolva
