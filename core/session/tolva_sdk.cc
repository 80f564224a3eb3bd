/*
 * Holds the session's helpers and the TolvaSdk state changes. It decodes the authorisation rows
 * into a bit set of permissions, builds account-map keys, and keeps the per-login state
 * (certificate, permissions, accounts) that the service checks read. check_account and
 * check_permission read that state under their own locks. complete_login writes it at the end of a
 * login.
 */
#include "session/tolva_sdk.h"

#include <utility>

namespace tolva {

namespace {

StockCommon make_common(std::string domain) {
  // The domain varies per market; the fourth member is the one-character text "0".
  return StockCommon{std::nullopt, std::nullopt, std::move(domain), std::string(1, '0'), std::nullopt};
}

// The order of this array fixes the order of debug_form's output; a key left out of it is never
// printed.
constexpr PermissionKey kAllKeys[] = {PermissionKey::StockTrading, PermissionKey::StockAccounting,
                                      PermissionKey::FutoptTrading, PermissionKey::FutoptAccounting,
                                      PermissionKey::MarketData};

}  // namespace

std::string_view login_kind_name(LoginKind k) {
  switch (k) {
    case LoginKind::Password: return "Password";
    case LoginKind::Dma: return "Dma";
    case LoginKind::ApiKey: return "ApiKey";
    case LoginKind::ApiKeyDma: return "ApiKeyDma";
  }
  // Reached only for a value outside the four enumerators, for example one cast from an integer.
  return "?";
}

std::string PermissionSet::debug_form() const {
  std::string out = "{";
  for (const auto k : kAllKeys) {
    if (!contains(k)) continue;
    // The text is just "{" (size 1) until the first key, so a separator goes before every key but
    // the first: StockTrading then MarketData gives "{StockTrading, MarketData}".
    if (out.size() > 1) out += ", ";
    out += permission_key_name(k);
  }
  out += '}';
  return out;
}

PermissionSet permissions_from_xpsazbizs(const std::vector<XpsazbizsEntry>& rows) {
  PermissionSet set;
  for (const auto& r : rows) {
    const auto is = [&](int dm, int sd, int kd, int sk) {
      return r.bzdm == dm && r.bzsd == sd && r.bzkd == kd && r.bzsk == sk;
    };
    // The else-if chain lets a row grant at most one key; repeated rows are harmless because add
    // is a bitwise OR.
    if (is(1, 0, 0, 0)) set.add(PermissionKey::StockAccounting);
    else if (is(1, 1, 2, 0)) set.add(PermissionKey::StockTrading);
    else if (is(2, 0, 0, 0)) set.add(PermissionKey::FutoptAccounting);
    else if (is(2, 1, 2, 0)) set.add(PermissionKey::FutoptTrading);
    else if (is(14, 1, 2, 1) || is(14, 1, 1, 1)) set.add(PermissionKey::MarketData);
  }
  return set;
}

// For example, branch "A1" and account "99" give "A1-99"; the reserve counts the one-character
// "-".
std::string account_key(std::string_view branch_no, std::string_view account) {
  std::string key;
  key.reserve(branch_no.size() + 1 + account.size());
  key.append(branch_no).append("-").append(account);
  return key;
}

SessionShares SessionShares::make() {
  return SessionShares{std::make_shared<std::atomic<bool>>(false), std::make_shared<SharedApiKey>()};
}

TolvaSdk::TolvaSdk(SharedConnector connector, Sender<SdkEvent> events, std::string client_text, SessionShares shares)
    : stock_common(make_common("1")),
      futopt_common(make_common("2")),
      connector_(std::move(connector)),
      events_(std::move(events)),
      shares_(std::move(shares)),
      client_text_(std::move(client_text)) {}

// Drops the session's connector share before the other members, including the event sender, are
// destroyed in reverse declaration order.
TolvaSdk::~TolvaSdk() { connector_.reset(); }

Result<void> TolvaSdk::check_account(const Account& account, AccountMarket market) const {
  const auto kind = account_kind(account);
  if (!kind) return SdkError::of(SdkError::Kind::AccountTypeError);
  // For example, a Dma account while a certificate is held gives false != true, which is refused;
  // a Password account with no certificate is refused the same way.
  if (needs_certificate(*kind) != (cert_holder_ != nullptr)) return SdkError::of(SdkError::Kind::AccountTypeError);
  const std::string_view wanted = market == AccountMarket::Stock ? "stock" : "futopt";
  if (account.account_type != wanted) return SdkError::of(SdkError::Kind::AccountTypeError);
  // The login state is checked last, so an account error wins over NotLoginError.
  if (!logged_in()) return SdkError::of(SdkError::Kind::NotLoginError);
  return {};
}

Result<void> TolvaSdk::check_permission(PermissionKey key) const {
  const auto held = permissions_.lock();
  // No set held means full access; the lock guard lives until return.
  if (!held->has_value() || (*held)->contains(key)) return {};
  return SdkError::permission_denied(key);
}

std::optional<LoginKind> TolvaSdk::account_kind(const Account& account) const {
  const std::string key = account_key(account.branch_no, account.account);
  const auto map = accounts_.lock();
  const auto it = map->find(key);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

void TolvaSdk::store_session(PersonalInfo info) {
  // The shared flag and API-key id are visible to the listener thread; the record itself stays
  // private to the session.
  shares_.logged_in->store(true);
  shares_.session_aupt->set(info.aupt);
  personal_info_ = std::move(info);
}

void TolvaSdk::set_clerk(std::string_view clerk) {
  stock_common.clerk = std::string(clerk);
  futopt_common.clerk = std::string(clerk);
}

void TolvaSdk::clear_accounts() { accounts_.lock()->clear(); }

void TolvaSdk::register_accounts(const std::vector<Account>& accounts, LoginKind kind) {
  auto map = accounts_.lock();
  for (const auto& a : accounts) map->insert_or_assign(account_key(a.branch_no, a.account), kind);
}

void TolvaSdk::set_permissions(std::optional<PermissionSet> permissions) {
  permissions_.replace(std::move(permissions));
}

void TolvaSdk::set_certificate(std::shared_ptr<const CertificateHolder> holder) { cert_holder_ = std::move(holder); }

void TolvaSdk::complete_login(const std::vector<Account>& accounts, LoginKind kind,
                              std::shared_ptr<const CertificateHolder> certificate, PermissionChange permissions) {
  // The connector is given the certificate under its own lock before the session's copy is
  // replaced; a null certificate leaves both as they were.
  if (certificate) {
    connector_->lock()->set_certificate_holder(certificate);
    cert_holder_ = std::move(certificate);
  }
  if (permissions.replace) set_permissions(std::move(permissions.set));
  // Clearing and refilling under one guard means a concurrent reader sees either the old accounts
  // or the new ones, never a mix.
  auto map = accounts_.lock();
  map->clear();
  for (const auto& a : accounts) map->insert_or_assign(account_key(a.branch_no, a.account), kind);
}

std::string TolvaSdk::client_id() const { return "Vesko_Js_API," + client_text_; }

}  // namespace tolva
