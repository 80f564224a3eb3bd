#pragma once
// TolvaSdk: the session object. One per CoreSdk; CoreSdk and its four service
// objects hold shares of it (SharedSession), and every JavaScript method holds
// its lock while it uses it, so the operations below run one at a time per
// session. The values that other threads use too (the logged-in flag and the
// session's API-key id) are shared and atomic or behind locks of their own, as
// are the connector, the account map and the permission set.
//
// Service operations that take an account run, before they build a request,
//   TOLVA_CHECK(session.check_account(account, AccountMarket::Stock));
//   TOLVA_CHECK(session.check_permission(PermissionKey::StockTrading));
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cert/certificate.h"
#include "common/channel.h"
#include "common/guarded.h"
#include "connector/event_listener.h"
#include "connector/ws_connector.h"
#include "errors/result.h"
#include "errors/sdk_error.h"
#include "events/sdk_event.h"
#include "requests/account.h"
#include "requests/command.h"
#include "session/futopt_symbol_maps.h"
#include "session/login_records.h"

namespace tolva {

// The login under which an account was registered.
enum class LoginKind : std::uint8_t {
  Password = 0,   // password and certificate
  Dma = 1,        // password, no certificate
  ApiKey = 2,     // API key and certificate
  ApiKeyDma = 3,  // API key, no certificate
};
std::string_view login_kind_name(LoginKind k);
// Password and ApiKey accounts need the session's certificate; Dma and
// ApiKeyDma accounts are refused while one is held.
constexpr bool needs_certificate(LoginKind k) { return k == LoginKind::Password || k == LoginKind::ApiKey; }

// The market an operation acts on, for check_account.
enum class AccountMarket : std::uint8_t { FutOpt = 0, Stock = 4 };

// A set of API-key permissions.
class PermissionSet {
 public:
  PermissionSet() = default;
  void add(PermissionKey k) { bits_ |= bit(k); }
  bool contains(PermissionKey k) const { return (bits_ & bit(k)) != 0; }
  bool empty() const { return bits_ == 0; }
  // "{StockTrading, MarketData}": the members in declaration order.
  std::string debug_form() const;
  bool operator==(const PermissionSet&) const = default;

 private:
  static constexpr std::uint8_t bit(PermissionKey k) { return static_cast<std::uint8_t>(1u << static_cast<int>(k)); }
  std::uint8_t bits_ = 0;
};

// The keys the API key's authorisation rows grant (bzno and bzaz are not used):
//   bzdm bzsd bzkd bzsk
//    1    0    0    0   StockAccounting
//    1    1    2    0   StockTrading
//    2    0    0    0   FutoptAccounting
//    2    1    2    0   FutoptTrading
//   14    1   2|1   1   MarketData
// A row matching no line adds nothing.
PermissionSet permissions_from_xpsazbizs(const std::vector<XpsazbizsEntry>& rows);

// The account map's key: branch number, "-", account number.
std::string account_key(std::string_view branch_no, std::string_view account);

// The connector, shared and behind its own lock: every request of the session
// is made while this lock is held.
using SharedConnector = std::shared_ptr<Guarded<WsConnector>>;

// The values the session shares with the session event listener thread
// (which ends once the session and the connector, the senders of its event
// channel, are gone).
struct SessionShares {
  std::shared_ptr<std::atomic<bool>> logged_in;
  std::shared_ptr<SharedApiKey> session_aupt;  // the aupt of the last login's session record

  // New values: not logged in, no API-key id.
  static SessionShares make();
};

class TolvaSdk {
 public:
  // The clerk texts of the logins.
  static constexpr std::string_view kCertificateClerk = "32800";  // password and API-key logins
  static constexpr std::string_view kDmaClerk = "32801";          // the two DMA logins

  // `connector` has made its first connection; `events` is a sender of the
  // session event channel.
  TolvaSdk(SharedConnector connector, Sender<SdkEvent> events, std::string client_text, SessionShares shares);
  // Gives up the session's share of the connector first.
  ~TolvaSdk();
  TolvaSdk(const TolvaSdk&) = delete;
  TolvaSdk& operator=(const TolvaSdk&) = delete;

  // ---- checks run by service operations ----

  // In this order: an account the account map does not hold, an account whose
  // login kind does not fit the certificate state, or an account_type other
  // than "stock" (Stock market) / "futopt" (FutOpt market) gives
  // AccountTypeError; then a session not logged in gives NotLoginError.
  Result<void> check_account(const Account& account, AccountMarket market) const;
  // Success when no permission set is held or the set holds `key`; else
  // PermissionDenied with `required` = key.
  Result<void> check_permission(PermissionKey key) const;

  // ---- what the logins do to the session ----

  // Sets logged_in, replaces session_aupt with the record's aupt and stores the record.
  void store_session(PersonalInfo info);
  // Sets the clerk text of both common request values.
  void set_clerk(std::string_view clerk);
  void clear_accounts();
  // Adds (or overwrites) one entry per account; other entries stay.
  void register_accounts(const std::vector<Account>& accounts, LoginKind kind);
  // Absent: every operation is allowed. The API-key logins store a set only when it is not empty.
  void set_permissions(std::optional<PermissionSet> permissions);
  // The certificate of the last certificate login, kept by the session (the
  // connector's share is set by complete_login).
  void set_certificate(std::shared_ptr<const CertificateHolder> holder);
  // What a login does to the API-key permission set at its end: the
  // password and DMA logins keep it, the API-key logins replace it (with
  // absent, full access, when their reply grants nothing).
  struct PermissionChange {
    bool replace = false;
    std::optional<PermissionSet> set;
    static PermissionChange keep() { return {}; }
    static PermissionChange replace_with(std::optional<PermissionSet> set) { return {true, std::move(set)}; }
  };
  // The end of a successful login: a certificate login's certificate goes into
  // the session and the connector (a login without certificate passes none and
  // leaves both as they are), the permission set changes as `permissions`
  // says, and the accounts replace those of the earlier login under `kind`.
  // Certificate, permission set and accounts thus change together, and a
  // login that fails changes none of them.
  void complete_login(const std::vector<Account>& accounts, LoginKind kind,
                      std::shared_ptr<const CertificateHolder> certificate,
                      PermissionChange permissions = PermissionChange::keep());

  // Sends an event to the session event listener; false when it is gone.
  bool send_event(SdkEvent event) { return events_.send(std::move(event)); }

  // ---- read access ----

  const SharedConnector& connector() const { return connector_; }
  bool logged_in() const { return shares_.logged_in->load(); }
  void set_logged_in(bool value) { shares_.logged_in->store(value); }
  const std::optional<PersonalInfo>& personal_info() const { return personal_info_; }
  void clear_personal_info() { personal_info_.reset(); }
  const std::shared_ptr<const CertificateHolder>& cert_holder() const { return cert_holder_; }
  const std::string& client_text() const { return client_text_; }
  // "Vesko_Js_API," followed by the client text: the `_clid` of every login.
  std::string client_id() const;
  std::optional<std::string> session_aupt() const { return shares_.session_aupt->get(); }
  std::optional<PermissionSet> permissions() const { return permissions_.copy(); }
  // The login kind an account was registered under, if it was.
  std::optional<LoginKind> account_kind(const Account& account) const;
  std::size_t account_count() const { return accounts_.lock()->size(); }
  const SessionShares& shares() const { return shares_; }

  StockCommon stock_common;   // domain "1"
  StockCommon futopt_common;  // domain "2"
  // Filled after every login, never emptied.
  FutOptSymbolMaps symbol_maps;
  // Written by the market-data token exchange, read by realtimeWsUrl.
  std::optional<std::string> realtime_speed_url;
  std::optional<std::string> realtime_normal_url;

 private:
  SharedConnector connector_;
  Sender<SdkEvent> events_;
  SessionShares shares_;
  std::optional<PersonalInfo> personal_info_;
  std::shared_ptr<const CertificateHolder> cert_holder_;  // null: none held
  std::string client_text_;
  Guarded<std::unordered_map<std::string, LoginKind>> accounts_;
  Guarded<std::optional<PermissionSet>> permissions_;
};

// The session object behind the session lock, shared by CoreSdk and its services.
using SharedSession = std::shared_ptr<Guarded<TolvaSdk>>;

}  // namespace tolva
