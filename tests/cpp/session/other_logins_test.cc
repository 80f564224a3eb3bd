// The DMA login and the two API-key logins against a WebSocket server on
// loopback: the frames the server receives, byte for byte, the accounts, the
// permission sets, the failure texts, the events and what the session keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "session/apikey_auth.h"
#include "session/auth.h"
#include "session/dma_auth.h"
#include "session/dma_settings.h"
#include "support/cert_fixtures.h"
#include "support/login_certs.h"
#include "support/log_capture.h"
#include "support/loopback_session.h"
#include "support/temp_dir.h"

namespace tolva {
namespace other_logins_test {

using namespace std::chrono_literals;
using testing::LoopbackSession;
using testing::status_failure;
using EK = SdkEvent::Kind;

constexpr const char* kId = testing::kLoginId;
// The password and the API key appear verbatim as auin in the expected request frames, yet
// expect_secrets_not_logged requires that neither ever reaches a captured log line.
constexpr char kPassword[] = "dma-Pa55word";
constexpr char kApiKey[] = "KEY-7f3a9c-secret";
constexpr const char* kCertPassword = testing::kLoginCertPassword;
constexpr const char* kSerialDecimal = testing::kLoginSerialDecimal;

// Shared login certificates: user is the default for the API-key login, by_id is loaded with no
// password, and expired fails the certificate step.
const testing::LoginCerts& certs() { return testing::login_certs(); }

// ---- replies ----

constexpr char kAddress[] = "10.1.2.3";

// Three usable accounts: the first registered for the address under chmm_21,
// the second under chmm_30, the third for another address.
constexpr char kDmaAccounts[] =
    R"({"XPPPARTYS":[{"comp":6460,"ptid":"1111111","domn":1,"mode":0,"chmm_21":"10.1.2.3","chst_25":0,"name":"甲"},)"
    R"({"comp":6460,"ptid":"2222222","domn":2,"mode":0,"chmm_21":"9.9.9.9","chmm_30":"10.1.2.3","chst_25":0,"name":"乙"},)"
    R"({"comp":6460,"ptid":"3333333","domn":1,"mode":0,"chmm_21":"9.9.9.9","chst_25":0,"name":"丙"}]})";

// The API-key login keeps only the first row here: ApiKeyLoginTwoStepsByteForByte expects the
// single account 6460-1234567, so the comp 9 row with mode 10000 never reaches the result.
constexpr char kAccounts[] =
    R"({"XPPPARTYS":[{"comp":6460,"ptid":"1234567","domn":1,"mode":0,"chst_25":0,"name":"王小明"},)"
    R"({"comp":9,"ptid":"7654321","domn":2,"mode":10000,"chst_25":0,"name":"skip"}]})";

const std::string kDmaPersonal =
    std::string(R"("ptid":"A123456789","aupt":"aupt-1","lmor":"tcp://203.0.113.9//)") + kAddress + "\"";

// A login reply: the session record's fields, the XPPPARTYS member and the
// XPSAZBIZS member when given.
std::string reply_of(const std::string& personal, const std::string& accounts = kDmaAccounts,
                     const std::optional<std::string>& rows = std::nullopt) {
  // The accounts string is itself an object with an XPPPARTYS member, so reply_of(kDmaPersonal)
  // gives {"XPSAUTHN":{...},"XPPPARTYS":{"XPPPARTYS":[...]}}, nested one level deeper than the
  // outer member name suggests.
  std::string out = R"({"XPSAUTHN":{)" + personal + R"(},"XPPPARTYS":)" + accounts;
  // A nullopt leaves XPSAZBIZS out of the reply, while the string "null" writes the member as JSON
  // null; PermissionSetsFromTheRows shows that both give no set.
  if (rows) out += R"(,"XPSAZBIZS":)" + *rows;
  return out + "}";
}

std::string dma_reply() { return reply_of(kDmaPersonal); }
// A reply holding only the session record and no accounts. The extra text is spliced inside
// XPSAUTHN, so first_reply(R"(,"auec":"x")") adds an auec member next to aupt.
std::string first_reply(const std::string& extra = {}) {
  return R"({"XPSAUTHN":{"ptid":"A123456789","aupt":"first")" + extra + "}}";
}
// Its aupt "second" lets the tests show which reply's record is stored: after a certificate login
// the session keeps "first".
std::string second_reply(std::optional<std::string> rows = std::nullopt, std::string accounts = kAccounts) {
  return reply_of(R"("ptid":"A123456789","aupt":"second")", accounts, rows);
}

const auto show = testing::accounts_text;

// "absent" means no set is held, which these tests treat as full access; otherwise the set's debug
// form, such as "{StockAccounting}".
std::string permissions_of(const TolvaSdk& sdk) {
  const auto set = sdk.permissions();
  return set ? set->debug_form() : "absent";
}

// The path is resolved against the working folder that SetUp switches to, and the binary mode
// writes bytes such as the byte-order mark and 0xFF into the file unchanged.
void write_settings(const std::string& content) { std::ofstream(kDmaSettingsPath, std::ios::binary) << content; }

// No log line holds any of the secrets.
void expect_secrets_not_logged() {
  // Scans every line captured so far, so a secret logged by any earlier login in the same test
  // also fails it.
  for (const auto& line : testing::program_log()) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(kApiKey), std::string::npos) << line;
  }
}

// Needs an exact match of the whole message under that level and target, not a substring.
bool logged(std::string_view level, std::string_view target, const std::string& message) {
  const auto messages = testing::log_messages(level, target);
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Dma runs dma_login, ApiKey runs apikey_login with a certificate, and ApiKeyDma runs
// apikey_dma_login without one.
enum class Which { Dma, ApiKey, ApiKeyDma };

class OtherLoginsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::capture_logs(); }

  // The working folder changes before the file is written so the settings file lands in the
  // temporary folder; "{}" is content the DMA logins accept.
  void SetUp() override {
    cwd_ = std::make_unique<testing::ScopedCwd>(folder_.path());
    write_settings("{}");
    rebuild(60s);
  }
  // The reverse of SetUp's order; folder_, declared first, is destroyed last, after the working
  // folder has been restored.
  void TearDown() override {
    session_.reset();
    cwd_.reset();
  }

  // The old session and its server are torn down before the new one is built; reply_timeout bounds
  // how long a login waits for each reply (300ms in the timeout test).
  void rebuild(std::chrono::nanoseconds reply_timeout) {
    session_.reset();
    session_ = std::make_unique<LoopbackSession>(reply_timeout);
  }
  TolvaSdk& sdk() { return session_->sdk(); }

  // Runs a login, answering its requests with `replies` (one per request it
  // sends), and keeps the requests in requests_.
  Result<std::vector<Account>> run(Which which, const std::vector<std::string>& replies,
                                   std::string cert_path = {},  // empty: the user's certificate
                                   std::optional<std::string> cert_password = kCertPassword) {
    // Only the API-key login reads cert_path; the other two ignore it.
    if (which == Which::ApiKey && cert_path.empty()) cert_path = certs().user.p12;
    // The login runs on another thread because this thread has to play the server. which,
    // cert_path and cert_password are copied into the lambda; session_ is reached through the
    // captured this.
    auto pending = std::async(std::launch::async, [&, which, cert_path, cert_password] {
      TolvaSdk& s = session_->sdk();
      switch (which) {
        case Which::Dma: return dma_login(s, kId, kPassword);
        case Which::ApiKey: return apikey_login(s, kId, kApiKey, cert_path, cert_password);
        // ApiKeyDma falls out of the switch into the trailing return, so every enum value returns
        // a result.
        case Which::ApiKeyDma: break;
      }
      return apikey_dma_login(s, kId, kApiKey);
    });
    // Cleared first so that requests_ holds only this login's frames, in the order they arrived.
    requests_.clear();
    // Each reply answers one request, in order. An empty list answers nothing, which the cases
    // that fail before sending a frame and the timeout test rely on.
    for (const auto& r : replies) requests_.push_back(session_->answer(r));
    // EXPECT rather than ASSERT, so get() is still reached and blocks until the login ends if 120s
    // was not enough.
    EXPECT_EQ(pending.wait_for(120s), std::future_status::ready);
    return pending.get();
  }

  // The session's certificate as a decimal serial for comparison with kSerialDecimal, or "none".
  std::string held_cert() const {
    const auto& h = session_->sdk().cert_holder();
    return h ? serial_to_decimal(h->serial()) : "none";
  }
  // The connector holds its own certificate, checked apart from the session's; the certificate
  // login sets both.
  std::string connector_cert() const {
    const auto h = session_->sdk().connector()->lock()->certificate_holder();
    return h ? serial_to_decimal(h->serial()) : "none";
  }

  testing::TempDir folder_;
  std::unique_ptr<testing::ScopedCwd> cwd_;
  std::unique_ptr<LoopbackSession> session_;
  std::vector<std::string> requests_;
};

// ---- DMA login ----

TEST_F(OtherLoginsTest, DmaLoginFrameAccountsAndSession) {
  // The DMA login leaves an existing set untouched, so the result is the empty "{}" rather than
  // "absent".
  sdk().set_permissions(PermissionSet{});  // an earlier API-key login's set stays
  const auto r = run(Which::Dma, {dma_reply()});
  ASSERT_TRUE(r.ok()) << r.error().display();
  // domn 1 shows as stock and domn 2 as futopt; the row for another address is dropped.
  EXPECT_EQ(show(*r), "6460-1111111:stock:甲 6460-2222222:futopt:乙");
  ASSERT_EQ(requests_.size(), 1u);
  // Each frame is a header object followed by a body object with keys in sorted order; the
  // password goes out as auin with clerk 32801.
  EXPECT_EQ(requests_[0], R"({"_oprn":"AthPWDAUTHN","_requestID":"0"})"
                          R"({"_clid":"Vesko_Js_API,client","_json":1,"auin":"dma-Pa55word","auno":0,)"
                          R"("clerk":"32801","ptid":"A123456789"})");

  EXPECT_TRUE(sdk().logged_in());
  EXPECT_EQ(sdk().personal_info()->lmor, "tcp://203.0.113.9//10.1.2.3");
  EXPECT_EQ(sdk().session_aupt(), "aupt-1");
  // The DMA login sets clerk 32801 for both markets, while the certificate API-key login sets
  // 32800.
  EXPECT_EQ(sdk().stock_common.clerk, "32801");
  EXPECT_EQ(sdk().futopt_common.clerk, "32801");
  EXPECT_EQ(sdk().account_kind((*r)[1]), LoginKind::Dma);
  EXPECT_EQ(sdk().account_count(), 2u);
  EXPECT_TRUE(sdk().check_account((*r)[0], AccountMarket::Stock).ok());
  // The DMA login installs no certificate.
  EXPECT_EQ(held_cert(), "none");
  EXPECT_EQ(permissions_of(sdk()), "{}");
  EXPECT_EQ(session_->login_events(), std::vector<EK>{EK::LoggedIn});

  // The personal id is logged, but expect_secrets_not_logged shows that the password is not.
  EXPECT_TRUE(logged("INFO", log::kClient, "[dma_login] personal_id=A123456789"));
  expect_secrets_not_logged();
}

TEST_F(OtherLoginsTest, DmaSettingsFileFailuresSendNothing) {
  // Every case fails while the settings file is read, before any frame is sent, so no request and
  // no login event follow.
  const struct {
    const char* name;
    std::optional<std::string> content;  // absent: no file
    const char* expected;
  } cases[] = {
      {"no file", std::nullopt, "The DMA settint file location my be wrong ./dma_setting.json"},
      {"empty file", "", "EOF while parsing a value at line 1 column 0"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"trailing text", "{} x", "trailing characters at line 1 column 4"},
      {"not UTF-8", "\"\xFF\"", "Cert file read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed each round so the "no file" case truly has none; the other cases write their own
    // content.
    std::filesystem::remove(kDmaSettingsPath);
    if (c.content) write_settings(*c.content);
    const auto r = run(Which::Dma, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), c.expected);
    EXPECT_TRUE(session_->no_request_within(50ms));
    EXPECT_EQ(session_->login_events(), std::vector<EK>{});
    EXPECT_FALSE(sdk().logged_in());
  }
  // The file is read from the working folder at each login.
  write_settings(" null\n");
  EXPECT_TRUE(run(Which::Dma, {dma_reply()}).ok());
}

// ---- failures of the three logins ----

struct FailureCase {
  const char* name;
  Which which;
  // An empty list means the login must fail before sending a frame.
  std::vector<std::string> replies;  // one per request the login sends
  std::string expected;
  std::vector<EK> events;
  // Drives the checks on logged_in, personal_info and the stock clerk together: the session record
  // and the clerk are stored or not as one.
  bool stored;                        // session record stored, logged in
  // The set afterwards: the test starts with this one, and no failed login
  // replaces it, even one whose reply was read with other rows.
  std::string permissions = "{StockAccounting}";
  // Only the ApiKey cases read it; run fills in the user's certificate when it is empty.
  std::string cert = {};  // empty: the user's certificate
};

TEST_F(OtherLoginsTest, Failures) {
  // The expected texts come from the error kinds themselves, not from literals.
  const std::string no_trade = SdkError::of(SdkError::Kind::NoTradeAccountError).display();
  const std::string no_dma_ip = SdkError::of(SdkError::Kind::NoDmaIpError).display();
  const std::string ip_mismatch = "Login Error, 您的登入IP不符，請聯絡營業員";
  const std::string dropped = "Login Error, Unable to make method calls because underlying connection is closed";
  // Rows attached to replies whose login still fails; the case checks that the starting
  // {StockAccounting} set survives them.
  const std::string grants_market_data = R"({"XPSAZBIZS":[{"bzdm":14,"bzsd":1,"bzkd":1,"bzsk":1,"bzaz":0}]})";
  // One account that no login keeps, which ends in NoTradeAccountError once the session record is
  // stored.
  const std::string no_usable = R"({"XPPPARTYS":[{"comp":1,"ptid":"2","domn":3,"mode":0,"chst_25":0,"name":"x"}]})";
  // chmm_21 differs from the address in lmor, so the DMA and API-key DMA logins end in
  // NoDmaIpError.
  const std::string other_address =
      R"({"XPPPARTYS":[{"comp":1,"ptid":"2","domn":1,"mode":0,"chmm_21":"1.1.1.1","chst_25":0,"name":"x"}]})";
  // Some failures come after the session record is stored: those cases expect a LoggedIn event
  // with stored true and still fail, for example "dma without lmor" ending in the IP-mismatch
  // text.
  const FailureCase cases[] = {
      // DMA
      {"dma refused", Which::Dma, {status_failure("密碼錯誤")}, "Login Error, 密碼錯誤", {EK::LoginFailed}, false},
      {"dma connection lost", Which::Dma, {"<drop>"}, dropped, {EK::LoginFailed}, false},
      {"dma reply unreadable", Which::Dma, {R"({"XPSAUTHN":{}})"}, "Login Error", {}, false},
      {"dma without lmor", Which::Dma, {reply_of(R"("ptid":"A123456789")")}, ip_mismatch, {EK::LoggedIn}, true},
      {"dma no usable account", Which::Dma, {reply_of(kDmaPersonal, no_usable)}, no_trade, {EK::LoggedIn}, true},
      {"dma other address", Which::Dma, {reply_of(kDmaPersonal, other_address)}, no_dma_ip, {EK::LoggedIn},
       true},
      // API key with certificate
      {"api key: certificate password wrong", Which::ApiKey, {}, "certificate key error", {}, false, "{StockAccounting}",
       certs().by_id.p12},
      {"api key refused", Which::ApiKey, {status_failure("金鑰錯誤")}, "Login Error, 金鑰錯誤", {}, false},
      {"api key first reply unreadable", Which::ApiKey, {"[]"}, "Login Error", {}, false},
      {"api key certificate expired", Which::ApiKey, {first_reply()}, "Cert Expired", {}, false, "{StockAccounting}",
       certs().expired.p12},
      {"api key certificate step refused", Which::ApiKey, {first_reply(), status_failure("憑證錯誤")},
       "Login Error, 憑證錯誤", {EK::LoginFailed}, false},
      {"api key second reply unreadable", Which::ApiKey, {first_reply(), R"({"XPSAUTHN":1})"}, "Login Error", {},
       true},
      {"api key no usable account", Which::ApiKey, {first_reply(), second_reply(grants_market_data, no_usable)},
       no_trade, {EK::LoggedIn}, true},
      {"api key no account list", Which::ApiKey, {first_reply(), second_reply(std::nullopt, "{}")}, "查無資料",
       {EK::LoggedIn}, true},
      // API key without certificate
      {"api key dma refused", Which::ApiKeyDma, {status_failure("金鑰錯誤")}, "Login Error, 金鑰錯誤",
       {EK::LoginFailed}, false},
      {"api key dma reply unreadable", Which::ApiKeyDma, {"{}"}, "Login Error", {}, false},
      {"api key dma other address", Which::ApiKeyDma, {reply_of(kDmaPersonal, other_address, grants_market_data)},
       no_dma_ip, {EK::LoggedIn}, true},
      {"api key dma no usable account", Which::ApiKeyDma, {reply_of(kDmaPersonal, no_usable)}, no_trade,
       {EK::LoggedIn}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session per case, so events, the stored record and the server's state do not leak
    // between cases.
    rebuild(60s);
    // Starts from a non-empty set so that the final check can show that no failed login replaced
    // it.
    PermissionSet before;
    before.add(PermissionKey::StockAccounting);
    sdk().set_permissions(before);
    const auto r = run(c.which, c.replies, c.cert);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), c.expected);
    // After a failure the login sends nothing more.
    EXPECT_TRUE(session_->no_request_within(50ms));
    EXPECT_EQ(session_->login_events(), c.events);
    EXPECT_EQ(sdk().logged_in(), c.stored);
    EXPECT_EQ(sdk().personal_info().has_value(), c.stored);
    EXPECT_EQ(sdk().stock_common.clerk.has_value(), c.stored);
    EXPECT_EQ(permissions_of(sdk()), c.permissions);
    // No failure installs a certificate or any account.
    EXPECT_EQ(held_cert(), "none");
    EXPECT_EQ(connector_cert(), "none");
    EXPECT_EQ(sdk().account_count(), 0u);
  }
  expect_secrets_not_logged();
}

TEST_F(OtherLoginsTest, ReplyTimeOutSendsLoginFailedOnlyFromTheDmaLogins) {
  // Only the API-key login with a certificate sends no LoginFailed when its reply never comes.
  const struct {
    Which which;
    std::vector<EK> events;
  } cases[] = {{Which::Dma, {EK::LoginFailed}}, {Which::ApiKey, {}}, {Which::ApiKeyDma, {EK::LoginFailed}}};
  for (const auto& c : cases) {
    // Traces 0, 1 or 2 in the enum's order.
    SCOPED_TRACE(static_cast<int>(c.which));
    // A 300ms reply timeout lets each case end quickly once its request is left unanswered.
    rebuild(300ms);
    // run gets no replies, so its own answer loop is empty; this thread takes the single request
    // itself and never replies.
    auto pending = std::async(std::launch::async, [&] { return run(c.which, {}); });
    // Consumes the login's first request without answering it, so the login waits until the
    // timeout.
    ASSERT_TRUE(session_->next_request().has_value());
    const auto r = pending.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "Login Error, The event waited for never came");
    EXPECT_EQ(session_->login_events(), c.events);
  }
}

TEST_F(OtherLoginsTest, ConnectsWhenTheConnectionIsDown) {
  for (const Which which : {Which::Dma, Which::ApiKeyDma}) {
    rebuild(60s);
    // Dropping the connection and waiting for the server to see it makes sure the login starts on
    // a closed connection.
    sdk().connector()->lock()->disconnect();
    ASSERT_TRUE(session_->server().wait_disconnected(60s));
    const auto r = run(which, {dma_reply()});
    ASSERT_TRUE(r.ok()) << r.error().display();
    // Two handshakes: the one from building the session and the reconnect the login makes itself.
    EXPECT_EQ(session_->server().handshakes(), 2);
  }
}

// ---- API-key login with certificate ----

TEST_F(OtherLoginsTest, ApiKeyLoginTwoStepsByteForByte) {
  // Rows come in object form and in array form; together they give {StockAccounting, MarketData}.
  const auto r = run(Which::ApiKey,
                     {first_reply(), second_reply(R"({"XPSAZBIZS":[{"bzdm":1,"bzsd":0,"bzkd":0,"bzsk":0,"bzaz":1},)"
                                                  R"([14,1,2,1,null,1]]})")});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(show(*r), "6460-1234567:stock:王小明");

  ASSERT_EQ(requests_.size(), 2u);
  // The first step sends the key as auin with auca 300, clerk 32800, and domn and mode 0.
  EXPECT_EQ(requests_[0], R"({"_oprn":"AthMFAAUTHN","_requestID":"0"})"
                          R"({"_clid":"Vesko_Js_API,client","_json":1,"auca":300,"auin":"KEY-7f3a9c-secret","auno":0,)"
                          R"("clerk":"32800","domn":0,"mode":0,"ptid":"A123456789"})");
  // The second frame is the certificate-signed step, checked field by field by the shared helper.
  testing::expect_signed_login_step(requests_[1], "1");

  EXPECT_TRUE(sdk().logged_in());
  // The stored record is the first reply's, not the second's.
  EXPECT_EQ(sdk().session_aupt(), "first");  // the first reply's record is stored
  EXPECT_EQ(sdk().stock_common.clerk, "32800");
  EXPECT_EQ(sdk().futopt_common.clerk, "32800");
  // The session and the connector both hold the user certificate's serial after success.
  EXPECT_EQ(held_cert(), kSerialDecimal);
  EXPECT_EQ(connector_cert(), kSerialDecimal);
  EXPECT_EQ(sdk().account_kind((*r)[0]), LoginKind::ApiKey);
  EXPECT_EQ(permissions_of(sdk()), "{StockAccounting, MarketData}");
  EXPECT_EQ(session_->login_events(), std::vector<EK>{EK::LoggedIn});

  EXPECT_TRUE(logged("INFO", log::kClient, "[apikey_login] personal_id=A123456789"));
  EXPECT_TRUE(logged("INFO", log::kClient, "API Key account requires certificate validation"));
  EXPECT_TRUE(logged("INFO", log::kClient,
                     "[apikey_login] Loaded permissions from XPSAZBIZS: {StockAccounting, MarketData}"));
  expect_secrets_not_logged();
}

TEST_F(OtherLoginsTest, ApiKeyLoginWithoutCertificatePasswordAndChangePasswordNotice) {
  ::testing::internal::CaptureStdout();
  // With the by_id certificate and no password the login succeeds, whereas the Failures case gives
  // that certificate the usual password and gets "certificate key error".
  const auto r = run(Which::ApiKey, {first_reply(R"(,"auec":"請變更密碼")"), second_reply()}, certs().by_id.p12,
                     std::nullopt);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r.ok()) << r.error().display();
  // The auec text is printed with "，" and a newline appended, and the same text is sent as a
  // notice event.
  EXPECT_EQ(printed, "請變更密碼，\n");
  const auto events = session_->drain_events();
  // The notice comes before LoggedIn.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], SdkEvent::change_password_notice("請變更密碼，"));
  EXPECT_EQ(events[1].kind, EK::LoggedIn);
}

// ---- API-key login without certificate ----

TEST_F(OtherLoginsTest, ApiKeyDmaLoginFrameAccountsAndSession) {
  // A clerk set before the login is overwritten with 32801.
  sdk().set_clerk(TolvaSdk::kCertificateClerk);  // an earlier login's clerk is overwritten
  const auto r = run(Which::ApiKeyDma, {dma_reply()});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(show(*r), "6460-1111111:stock:甲 6460-2222222:futopt:乙");
  ASSERT_EQ(requests_.size(), 1u);
  // One frame with no auca and no certificate step, using the DMA clerk 32801.
  EXPECT_EQ(requests_[0], R"({"_oprn":"AthAPIAUTHN","_requestID":"0"})"
                          R"({"_clid":"Vesko_Js_API,client","_json":1,"auin":"KEY-7f3a9c-secret","auno":0,)"
                          R"("clerk":"32801","domn":0,"mode":0,"ptid":"A123456789"})");
  EXPECT_TRUE(sdk().logged_in());
  EXPECT_EQ(sdk().session_aupt(), "aupt-1");
  EXPECT_EQ(sdk().stock_common.clerk, "32801");
  EXPECT_EQ(sdk().futopt_common.clerk, "32801");
  EXPECT_EQ(sdk().account_kind((*r)[0]), LoginKind::ApiKeyDma);
  EXPECT_TRUE(sdk().check_account((*r)[1], AccountMarket::FutOpt).ok());
  EXPECT_EQ(held_cert(), "none");
  // This reply has no XPSAZBIZS, so no set is held, logged as full access.
  EXPECT_EQ(permissions_of(sdk()), "absent");
  EXPECT_EQ(session_->login_events(), std::vector<EK>{EK::LoggedIn});
  EXPECT_TRUE(logged("INFO", log::kClient, "[apikey_dma_login] personal_id=A123456789"));
  EXPECT_TRUE(logged("INFO", log::kClient, "[apikey_dma_login] No permissions in XPSAZBIZS, using full access"));
  expect_secrets_not_logged();
}

// Each API-key login replaces the permission set with its reply's: a set when
// the rows grant something, else none (full access).
TEST_F(OtherLoginsTest, PermissionSetsFromTheRows) {
  // Each run replaces the set left by the previous case: the second case follows one that built a
  // set and still gives "absent". The third case's extra bzno field is accepted, and array-form
  // rows are read like objects.
  const struct {
    std::optional<std::string> rows;
    const char* permissions;
  } cases[] = {
      {R"({"XPSAZBIZS":[{"bzdm":1,"bzsd":1,"bzkd":2,"bzsk":0,"bzaz":0},{"bzdm":2,"bzsd":0,"bzkd":0,"bzsk":0,"bzaz":0}]})",
       "{StockTrading, FutoptAccounting}"},
      {std::nullopt, "absent"},
      {R"({"XPSAZBIZS":[{"bzdm":2,"bzsd":1,"bzkd":2,"bzsk":0,"bzno":3,"bzaz":0}]})", "{FutoptTrading}"},
      {R"({"XPSAZBIZS":[{"bzdm":1,"bzsd":1,"bzkd":2,"bzsk":1,"bzaz":0}]})", "absent"},  // grants nothing
      {R"({"XPSAZBIZS":[[14,1,2,1,null,0]]})", "{MarketData}"},
      {"null", "absent"},
      {R"({"XPSAZBIZS":[]})", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.value_or("no rows"));
    const auto r = run(Which::ApiKeyDma, {reply_of(kDmaPersonal, kDmaAccounts, c.rows)});
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(permissions_of(sdk()), c.permissions);
  }
  // A set without MarketData refuses it; the password and DMA logins leave the set as it is.
  ASSERT_TRUE(run(Which::ApiKeyDma, {reply_of(kDmaPersonal, kDmaAccounts, cases[0].rows)}).ok());
  EXPECT_EQ(sdk().check_permission(PermissionKey::MarketData).error().display(), "此 API KEY 未授權該功能");
  ASSERT_TRUE(run(Which::Dma, {dma_reply()}).ok());
  EXPECT_EQ(permissions_of(sdk()), "{StockTrading, FutoptAccounting}");
}

// Accounts of a login without certificate are refused while a certificate
// from an earlier certificate login is held.
TEST_F(OtherLoginsTest, DmaAccountsRefusedWhileACertificateIsHeld) {
  // A certificate login first, so a certificate is held when the DMA-style login runs.
  ASSERT_TRUE(run(Which::ApiKey, {first_reply(), second_reply()}).ok());
  const auto r = run(Which::ApiKeyDma, {dma_reply()});
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(held_cert(), kSerialDecimal);
  // The DMA-style login succeeds, but its account is refused while the earlier certificate stays
  // held.
  EXPECT_EQ(sdk().check_account((*r)[0], AccountMarket::Stock).error().display(), "帳號類別錯誤");
}

}  // namespace other_logins_test
}  // namespace tolva
