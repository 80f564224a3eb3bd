// The session object: account and permission checks, the permission rows and
// what the logins store.
#include "session/tolva_sdk.h"

#include <gtest/gtest.h>

#include "support/login_certs.h"

namespace tolva {
namespace tolva_sdk_test {


// One certificate for the whole test program.
using testing::login_certificate;

// A session whose connector never connects.
std::unique_ptr<TolvaSdk> session(std::string client = "client", SessionShares shares = SessionShares::make()) {
  // The loopback URL is only a setting here; nothing in these tests waits for a connection, so
  // every check below runs against local state alone.
  ConnectorSettings settings;
  settings.url = "ws://127.0.0.1:9/";
  auto [cb_tx, cb_rx] = make_channel<CallbackMessage>();
  auto [ev_tx, ev_rx] = make_channel<SdkEvent>();
  // The same event sender goes to both the connector and the session, so both publish on one event
  // channel.
  auto connector = std::make_shared<Guarded<WsConnector>>(std::in_place, settings, cb_tx, ev_tx);
  // Each call gets its own SessionShares unless the caller passes one, as
  // Session.ConstructionAndStore does so it can read the shared login state afterwards.
  return std::make_unique<TolvaSdk>(connector, ev_tx, std::move(client), std::move(shares));
}

// The third field is the type that check_account compares with the requested market; the name is
// the same fixed text in every test.
Account account(std::string branch, std::string number, std::string type) {
  return Account{std::move(branch), std::move(number), std::move(type), "name"};
}

// Turns a result into "ok" or the SdkError variant name so each table row can hold a plain string;
// it assumes every failure carries an SdkError.
std::string outcome(const Result<void>& r) { return r ? "ok" : std::string(r.error().get<SdkError>()->variant_name()); }

// The table pins the order of the checks. Registration, certificate and type faults come out as
// AccountTypeError even when the session is not logged in; NotLoginError appears only once those
// checks pass. For example, "type wrong and not logged in" still gives AccountTypeError.
TEST(CheckAccount, OrderOfChecks) {
  enum class Cert { None, Held };
  const struct {
    const char* name;
    std::optional<LoginKind> registered;  // the stock account 6460-1 (absent: not registered)
    Cert cert;
    bool logged_in;
    std::string type;
    AccountMarket market;
    // Either "ok" or the variant name that outcome() yields.
    const char* expected;
  } cases[] = {
      {"not registered", std::nullopt, Cert::Held, true, "stock", AccountMarket::Stock, "AccountTypeError"},
      {"not registered, not logged in", std::nullopt, Cert::None, false, "stock", AccountMarket::Stock,
       "AccountTypeError"},
      {"password login with its certificate", LoginKind::Password, Cert::Held, true, "stock", AccountMarket::Stock, "ok"},
      {"api-key login with its certificate", LoginKind::ApiKey, Cert::Held, true, "futopt", AccountMarket::FutOpt, "ok"},
      {"password account without certificate", LoginKind::Password, Cert::None, true, "stock", AccountMarket::Stock,
       "AccountTypeError"},
      {"dma account", LoginKind::Dma, Cert::None, true, "stock", AccountMarket::Stock, "ok"},
      {"dma account while a certificate is held", LoginKind::Dma, Cert::Held, true, "stock", AccountMarket::Stock,
       "AccountTypeError"},
      {"api-key dma account while a certificate is held", LoginKind::ApiKeyDma, Cert::Held, true, "futopt",
       AccountMarket::FutOpt, "AccountTypeError"},
      {"futopt account in a stock operation", LoginKind::Password, Cert::Held, true, "futopt", AccountMarket::Stock,
       "AccountTypeError"},
      {"stock account in a futopt operation", LoginKind::Password, Cert::Held, true, "stock", AccountMarket::FutOpt,
       "AccountTypeError"},
      {"type compared exactly", LoginKind::Password, Cert::Held, true, "Stock", AccountMarket::Stock,
       "AccountTypeError"},
      {"type fits but not logged in", LoginKind::Password, Cert::Held, false, "stock", AccountMarket::Stock,
       "NotLoginError"},
      {"type wrong and not logged in", LoginKind::Password, Cert::Held, false, "futopt", AccountMarket::Stock,
       "AccountTypeError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each row, so registrations, certificates and the login flag from one row
    // never reach the next.
    auto session_ = session();
    TolvaSdk& sdk = *session_;
    // The registered type is always "stock", yet the api-key row checks a "futopt" account against
    // FutOpt and passes. So the type is read from the account being checked, not from the
    // registration.
    if (c.registered) sdk.register_accounts({account("6460", "1", "stock")}, *c.registered);
    if (c.cert == Cert::Held) sdk.set_certificate(login_certificate());
    // Set in every row, false included, so the login state is explicit rather than whatever a new
    // session starts with.
    sdk.set_logged_in(c.logged_in);
    EXPECT_EQ(outcome(sdk.check_account(account("6460", "1", c.type), c.market)), c.expected);
  }
}

// Accounts are keyed by branch and number joined with a hyphen. Branch "64" with number "601"
// gives "64-601". Branch "646" with number "01" gives "646-01", and branch "64-6" gives "64-6-01",
// so neither one matches.
TEST(CheckAccount, KeyIsBranchHyphenAccount) {
  auto session_ = session();
  TolvaSdk& sdk = *session_;
  sdk.set_logged_in(true);
  // The same key registered twice in one call leaves a single entry.
  sdk.register_accounts({account("64", "601", "stock"), account("64", "601", "stock")}, LoginKind::Dma);
  EXPECT_EQ(sdk.account_count(), 1u);
  EXPECT_EQ(outcome(sdk.check_account(account("64", "601", "stock"), AccountMarket::Stock)), "ok");
  EXPECT_EQ(outcome(sdk.check_account(account("646", "01", "stock"), AccountMarket::Stock)), "AccountTypeError");
  EXPECT_EQ(outcome(sdk.check_account(account("64-6", "01", "stock"), AccountMarket::Stock)), "AccountTypeError");

  // A later registration overwrites the kind; other entries stay; clearing empties the map.
  sdk.register_accounts({account("64", "601", "stock")}, LoginKind::Password);
  // The lookup is made with an empty type and still finds the entry, so the type is not part of
  // the key.
  EXPECT_EQ(sdk.account_kind(account("64", "601", "")), LoginKind::Password);
  sdk.register_accounts({account("1", "2", "futopt")}, LoginKind::Password);
  EXPECT_EQ(sdk.account_count(), 2u);
  sdk.clear_accounts();
  // Once the map is cleared, a formerly registered account fails the same way as one that was
  // never registered.
  EXPECT_EQ(outcome(sdk.check_account(account("64", "601", "stock"), AccountMarket::Stock)), "AccountTypeError");
}

// With no permission set (nullopt), every key passes. With a set, only the keys it holds pass.
TEST(CheckPermission, AbsentSetAllowsEverything) {
  auto session_ = session();
  TolvaSdk& sdk = *session_;
  constexpr PermissionKey all[] = {PermissionKey::StockTrading, PermissionKey::StockAccounting,
                                   PermissionKey::FutoptTrading, PermissionKey::FutoptAccounting,
                                   PermissionKey::MarketData};
  for (const auto k : all) EXPECT_TRUE(sdk.check_permission(k).ok());

  // This set holds StockAccounting only, so StockTrading must be refused.
  PermissionSet set;
  set.add(PermissionKey::StockAccounting);
  sdk.set_permissions(set);
  EXPECT_TRUE(sdk.check_permission(PermissionKey::StockAccounting).ok());
  const auto denied = sdk.check_permission(PermissionKey::StockTrading);
  ASSERT_FALSE(denied.ok());
  const SdkError* e = denied.error().get<SdkError>();
  ASSERT_NE(e, nullptr);
  // The refusal names the key that was missing, not just the fact of a refusal.
  EXPECT_EQ(e->kind, SdkError::Kind::PermissionDenied);
  EXPECT_EQ(e->required, PermissionKey::StockTrading);
  EXPECT_EQ(denied.error().display(), "此 API KEY 未授權該功能");

  // Going back to nullopt restores the allow-everything state, whatever set was stored before.
  sdk.set_permissions(std::nullopt);
  EXPECT_TRUE(sdk.check_permission(PermissionKey::StockTrading).ok());
}

TEST(Permissions, FromAuthorisationRows) {
  // The last two row fields default to nullopt and 0. Row(1, 1, 2, 0, 5, 9) gives the same result
  // as it would with the defaults.
  const auto row = [](int dm, int sd, int kd, int sk, std::optional<int> no = std::nullopt, int az = 0) {
    return XpsazbizsEntry{dm, sd, kd, sk, no, az};
  };
  const struct {
    std::vector<XpsazbizsEntry> rows;
    const char* expected;
  } cases[] = {
      {{}, "{}"},
      {{row(1, 0, 0, 0)}, "{StockAccounting}"},
      {{row(1, 1, 2, 0, 5, 9)}, "{StockTrading}"},
      {{row(2, 0, 0, 0)}, "{FutoptAccounting}"},
      {{row(2, 1, 2, 0)}, "{FutoptTrading}"},
      {{row(14, 1, 2, 1)}, "{MarketData}"},
      {{row(14, 1, 1, 1), row(14, 1, 2, 1)}, "{MarketData}"},
      {{row(1, 1, 2, 0), row(2, 0, 0, 0)}, "{StockTrading, FutoptAccounting}"},
      {{row(1, 1, 2, 1), row(14, 1, 0, 1), row(3, 0, 0, 0)}, "{}"},
      {{row(14, 1, 2, 1), row(2, 1, 2, 0), row(1, 0, 0, 0), row(1, 1, 2, 0), row(2, 0, 0, 0)},
       "{StockTrading, StockAccounting, FutoptTrading, FutoptAccounting, MarketData}"},
  };
  // debug_form always lists keys in the fixed order StockTrading, StockAccounting, FutoptTrading,
  // FutoptAccounting, MarketData, whatever order the rows come in. Duplicate rows collapse into
  // one key. Rows such as (1,1,2,1), (14,1,0,1) and (3,0,0,0) add nothing.
  for (const auto& c : cases) EXPECT_EQ(permissions_from_xpsazbizs(c.rows).debug_form(), c.expected);
}

TEST(Session, ConstructionAndStore) {
  // Made outside the block so the shared state outlives the session and can be read after
  // store_session.
  auto shares = SessionShares::make();
  {
    auto session_ = session("my app", shares);
    TolvaSdk& sdk = *session_;
    // A new session holds no login, personal data, certificate, key or permissions.
    EXPECT_FALSE(sdk.logged_in());
    EXPECT_FALSE(sdk.personal_info());
    EXPECT_FALSE(sdk.cert_holder());
    EXPECT_FALSE(sdk.session_aupt());
    EXPECT_FALSE(sdk.permissions());
    // The client id is a fixed prefix, a comma, then the client name. An empty name leaves the
    // trailing comma, as the last line checks.
    EXPECT_EQ(sdk.client_id(), "Vesko_Js_API,my app");
    // Stock bodies carry domn "1" and futopt bodies carry domn "2", both with sbdm "0". The dump
    // lists keys in sorted order because nlohmann::json objects are ordered maps.
    EXPECT_EQ(body_object(sdk.stock_common).dump(), R"({"domn":"1","sbdm":"0"})");
    EXPECT_EQ(body_object(sdk.futopt_common).dump(), R"({"domn":"2","sbdm":"0"})");

    PersonalInfo info;
    info.ptid = "A1";
    info.aupt = "key-1";
    // Storing a session sets the shared logged-in flag and copies aupt into the shares that other
    // holders of SessionShares see.
    sdk.store_session(info);
    EXPECT_TRUE(shares.logged_in->load());
    EXPECT_EQ(*shares.session_aupt->get(), "key-1");
    EXPECT_EQ(sdk.personal_info()->ptid, "A1");
    info.aupt.reset();
    // Storing info with no aupt clears the shared key rather than keeping "key-1".
    sdk.store_session(info);
    EXPECT_FALSE(shares.session_aupt->get());

    sdk.set_clerk(TolvaSdk::kCertificateClerk);
    // The clerk field appears first only because of the sorted key order.
    EXPECT_EQ(body_object(sdk.futopt_common).dump(), R"({"clerk":"32800","domn":"2","sbdm":"0"})");
  }
  EXPECT_EQ(session("")->client_id(), "Vesko_Js_API,");
}

}  // namespace tolva_sdk_test
}  // namespace tolva
