// The password login against a WebSocket server on loopback, with PKCS#12
// files made by openssl: the frames the server receives, byte for byte, the
// signature, every failure text, the events and what the session keeps.
#include "session/auth.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/cert_fixtures.h"
#include "support/login_certs.h"
#include "support/log_capture.h"
#include "support/loopback_session.h"
#include "support/temp_dir.h"
#include "support/waits.h"

namespace tolva {
namespace login_test {

using namespace std::chrono_literals;
using testing::CertFiles;
using testing::CertOptions;
using testing::status_failure;
using testing::WsFrame;
using EK = SdkEvent::Kind;

// The login id, the certificate password and the certificate's serial in decimal come from the
// shared fixtures, so they match the generated PKCS#12 files.
constexpr const char* kId = testing::kLoginId;
// The login password; the test checks that it never appears in any log line.
constexpr char kPassword[] = "s3cret-Pa55";
constexpr const char* kCertPassword = testing::kLoginCertPassword;
constexpr const char* kSerialDecimal = testing::kLoginSerialDecimal;

// The fixture files are built once; SetUpTestSuite calls this so the files exist before the first
// test runs.
const testing::LoginCerts& certs() { return testing::login_certs(); }

// The first step's reply: a session record with the given ptid plus any extra fields, which must
// begin with a comma.
std::string first_reply(const std::string& ptid = kId, const std::string& extra = {}) {
  return R"({"XPSAUTHN":{"ptid":")" + ptid + "\"" + extra + "}}";
}

// Three entries, the middle one with mode 10000, so a login that reads this list keeps two
// accounts, one stock and one futopt.
constexpr char kAccounts[] =
    R"({"XPPPARTYS":[{"comp":6460,"ptid":"1234567","domn":1,"mode":0,"chst_25":0,"name":"王小明"},)"
    R"({"comp":6460,"ptid":"0000001","domn":1,"mode":10000,"chst_25":0,"name":"skip"},)"
    R"({"comp":9,"ptid":"7654321","domn":2,"mode":0,"chst_25":0,"name":"期貨"}]})";

// The second step's reply: a session record with aupt k1 plus the given XPPPARTYS value, spliced
// in as raw JSON, so passing "{}" gives a member with no inner array.
std::string second_reply(const std::string& xppartys = kAccounts, const std::string& ptid = kId) {
  return R"({"XPSAUTHN":{"ptid":")" + ptid + R"(","aupt":"k1"},"XPPPARTYS":)" + xppartys + "}";
}

const auto show = testing::accounts_text;

// Each test owns a LoopbackSession that serves an SDK from a loopback WebSocket server. A login
// runs on another thread while the test thread plays the server's replies.
class LoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Log capture starts once for the whole suite, before any session is built, so program_log
    // sees every line the logins write.
    testing::capture_logs();
    certs();
  }

  void SetUp() override { build(testing::kDueWithin); }

  // The old session is destroyed before the new one is made, so its server and SDK are gone first;
  // sdk_ points into the session and stays valid only until the next build.
  void build(std::chrono::nanoseconds reply_timeout) {
    session_.reset();
    session_ = std::make_unique<testing::LoopbackSession>(reply_timeout);
    sdk_ = &session_->sdk();
  }

  // login runs on its own thread because it blocks on replies that the test thread supplies
  // through answer; the arguments are copied into the lambda, so they outlive the caller's
  // strings.
  std::future<Result<std::vector<Account>>> start(const std::string& id, const std::string& cert_path,
                                                  std::optional<std::string> cert_password = kCertPassword) {
    return std::async(std::launch::async, [this, id, cert_path, cert_password] {
      return login(*sdk_, id, kPassword, cert_path, cert_password);
    });
  }

  // Each call gives back the request that the reply answers, which is how run collects the frames
  // the server received.
  std::string answer(const std::string& body) { return session_->answer(body); }

  // Runs a login as `id`, answering its requests with `replies`.
  Result<std::vector<Account>> run(const std::vector<std::string>& replies, const std::string& cert_path,
                                   const std::string& id = kId) {
    auto pending = start(id, cert_path);
    // requests_ is cleared after the login starts but before any answer, so it ends up holding
    // only this login's requests, one per reply.
    requests_.clear();
    for (const auto& r : replies) requests_.push_back(answer(r));
    // Expects completion within twice the reply deadline; get() below still waits if the login is
    // late.
    EXPECT_EQ(pending.wait_for(2 * testing::kDueWithin), std::future_status::ready);
    return pending.get();
  }

  std::vector<SdkEvent> drain_events() { return session_->drain_events(); }
  std::vector<EK> login_events() { return session_->login_events(); }
  bool no_request_within(std::chrono::milliseconds d) { return session_->no_request_within(d); }
  testing::LoopbackWsServer& server() { return session_->server(); }

  // The serial and subject of the certificate the SDK keeps, or "none"; connector_serial reads the
  // same from the connector, so tests can check that both were installed together.
  std::string held_serial() const {
    const auto& h = sdk_->cert_holder();
    return h ? serial_to_decimal(h->serial()) + " " + h->subject() : "none";
  }
  std::string connector_serial() const {
    const auto h = sdk_->connector()->lock()->certificate_holder();
    return h ? serial_to_decimal(h->serial()) + " " + h->subject() : "none";
  }

  std::unique_ptr<testing::LoopbackSession> session_;
  TolvaSdk* sdk_ = nullptr;
  // The request frames of the latest run, in the order the login sent them.
  std::vector<std::string> requests_;
};

TEST_F(LoginTest, TwoStepsByteForByte) {
  auto r = run({first_reply(), second_reply()}, certs().user.p12);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(show(*r), "6460-1234567:stock:王小明 9-7654321:futopt:期貨");

  ASSERT_EQ(requests_.size(), 2u);
  // The first frame is a header object followed directly by the body object, with the password in
  // auin as plain text and the body keys in sorted order.
  EXPECT_EQ(requests_[0],
            R"({"_oprn":"AthMFAAUTHN","_requestID":"0"})"
            R"({"_clid":"Vesko_Js_API,client","_json":1,"auca":0,"auin":"s3cret-Pa55","auno":0,"clerk":"32800",)"
            R"("domn":0,"mode":0,"ptid":"A123456789"})");
  // The second step is signed with the certificate, and its request id follows on from the first
  // as "1".
  testing::expect_signed_login_step(requests_[1], "1");

  // The session: logged in, record, clerk, certificate in session and connector, accounts.
  EXPECT_TRUE(sdk_->logged_in());
  EXPECT_EQ(sdk_->personal_info()->ptid, kId);
  EXPECT_EQ(sdk_->session_aupt(), std::nullopt);  // the first reply's record is stored
  EXPECT_EQ(sdk_->stock_common.clerk, "32800");
  EXPECT_EQ(sdk_->futopt_common.clerk, "32800");
  // The certificate's CN equals the login id.
  EXPECT_EQ(held_serial(), std::string(kSerialDecimal) + " CN=A123456789,O=Tolva Test,C=TW");
  EXPECT_EQ(connector_serial(), held_serial());
  // Accounts from a password login are tagged LoginKind::Password, and the futopt account passes
  // the futopt market check.
  EXPECT_EQ(sdk_->account_kind((*r)[0]), LoginKind::Password);
  EXPECT_TRUE(sdk_->check_account((*r)[1], AccountMarket::FutOpt).ok());
  // Two of the three entries are kept; the mode 10000 entry is dropped.
  EXPECT_EQ(sdk_->account_count(), 2u);
  EXPECT_EQ(login_events(), std::vector<EK>{EK::LoggedIn});

  // The password reaches no log line (the request line shows it masked); the login's own lines are there.
  bool masked_request_logged = false;
  // Every captured line is scanned, so the password can leak neither through the request log nor
  // through any other line.
  for (const auto& line : testing::program_log()) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    if (line.find(R"("auin":"***")") != std::string::npos && line.find("AthMFAAUTHN") != std::string::npos)
      masked_request_logged = true;
  }
  EXPECT_TRUE(masked_request_logged);
  // The client logger's INFO lines must include the personal id line and the two-factor line.
  const auto client = testing::log_messages("INFO", "client");
  EXPECT_NE(std::find(client.begin(), client.end(), "[login] personal_id=A123456789"), client.end());
  EXPECT_NE(std::find(client.begin(), client.end(), "this account require 2fa"), client.end());
}

TEST_F(LoginTest, WithoutCertificatePasswordThePersonalIdOpensTheFile) {
  // With no certificate password, the by_id file is opened using the login id as its password.
  auto pending = start(kId, certs().by_id.p12, std::nullopt);
  answer(first_reply());
  answer(second_reply());
  const auto r = pending.get();
  EXPECT_TRUE(r.ok()) << r.error().display();
}

TEST_F(LoginTest, ChangePasswordNotice) {
  const struct {
    const char* fields;
    // auec alone gives auec followed by the full-width comma, auec together with auea joins the
    // two with that comma, and auea alone gives no notice at all.
    const char* text;
  } cases[] = {
      {R"(,"auec":"密碼即將到期")", "密碼即將到期，"},
      {R"(,"auec":"a","auea":"b")", "a，b"},
      {R"(,"auea":"b")", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    ::testing::internal::CaptureStdout();
    const auto r = run({first_reply(kId, c.fields), second_reply()}, certs().user.p12);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok()) << r.error().display();
    const auto events = drain_events();
    if (c.text) {
      EXPECT_EQ(printed, std::string(c.text) + "\n");
      ASSERT_GE(events.size(), 2u);
      // The notice event must come before LoggedIn.
      EXPECT_EQ(events[0], SdkEvent::change_password_notice(c.text));
      EXPECT_EQ(events[1].kind, EK::LoggedIn);
    } else {
      EXPECT_EQ(printed, "");
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].kind, EK::LoggedIn);
    }
  }
}

// Failures: the text, the requests sent, the events and whether the session was stored.
TEST_F(LoginTest, Failures) {
  // The same display text that the account list gives when no entry is usable.
  const std::string no_trade = SdkError::of(SdkError::Kind::NoTradeAccountError).display();
  // An empty expected text marks a certificate file that could not be opened, and only the message
  // prefix is checked. Failures before the second request fire no event, and a refused or dropped
  // second request fires LoginFailed. Once the second reply is read, the session is stored and
  // LoggedIn fires even if the account list then fails; an unreadable second reply stores the
  // session with no event. A "<drop>" reply ends the connection during the second request.
  const struct {
    const char* name;
    std::string cert;
    std::vector<std::string> replies;  // one per request the login sends
    std::string expected;
    std::vector<EK> events;
    // Whether the session kept the logged-in state, the personal record and the clerk.
    bool stored;
  } cases[] = {
      {"certificate file missing", certs().dir.file("nothing.p12"), {}, "", {}, false},
      {"wrong certificate password", certs().by_id.p12, {}, "certificate key error", {}, false},
      {"first request refused", certs().user.p12, {status_failure("密碼錯誤")}, "Login Error, 密碼錯誤", {}, false},
      {"first reply unreadable", certs().user.p12, {R"({"XPSAUTHN":{"aupt":"x"}})"}, "Login Error", {}, false},
      {"certificate expired", certs().expired.p12, {first_reply()}, "Cert Expired", {}, false},
      {"common name is another", certs().other_cn.p12, {first_reply()}, "Cert Subject and ID error", {}, false},
      {"second request refused", certs().user.p12, {first_reply(), status_failure("憑證錯誤")},
       "Login Error, 憑證錯誤", {EK::LoginFailed}, false},
      {"connection lost during the second request", certs().user.p12, {first_reply(), "<drop>"},
       "Login Error, Unable to make method calls because underlying connection is closed", {EK::LoginFailed}, false},
      {"second reply unreadable", certs().user.p12, {first_reply(), "[]"}, "Login Error", {}, true},
      {"account entry unreadable", certs().user.p12, {first_reply(), second_reply(R"({"XPPPARTYS":[{"comp":"1"}]})")},
       R"(回傳格式解析失敗: 原因 invalid type: string "1", expected f64 請洽所屬營業員)", {EK::LoggedIn}, true},
      {"no account list", certs().user.p12, {first_reply(), second_reply("{}")}, "查無資料", {EK::LoggedIn}, true},
      {"no usable account", certs().user.p12,
       {first_reply(), second_reply(R"({"XPPPARTYS":[{"comp":1,"ptid":"2","domn":3,"mode":0,"chst_25":0,"name":"x"}]})")},
       no_trade, {EK::LoggedIn}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh session, so nothing stored by one row carries into the next.
    build(testing::kDueWithin);
    const auto r = run(c.replies, c.cert);
    ASSERT_FALSE(r.ok());
    if (c.expected.empty()) {
      // rfind at position 0 tests for a prefix, because the rest of the text varies with the file
      // path.
      EXPECT_EQ(r.error().display().rfind("The cert file location my be wrong ", 0), 0u) << r.error().display();
    } else {
      EXPECT_EQ(r.error().display(), c.expected);
    }
    // After failing, the login must send nothing more, and 50ms of silence is taken as proof.
    EXPECT_TRUE(no_request_within(50ms));
    EXPECT_EQ(login_events(), c.events);
    EXPECT_EQ(sdk_->logged_in(), c.stored);
    EXPECT_EQ(sdk_->personal_info().has_value(), c.stored);
    EXPECT_EQ(sdk_->stock_common.clerk.has_value(), c.stored);
    // No failure installs the certificate or any account.
    EXPECT_EQ(held_serial(), "none");
    EXPECT_EQ(connector_serial(), "none");
    EXPECT_EQ(sdk_->account_count(), 0u);
  }
}

TEST_F(LoginTest, ReplyTimeOut) {
  // A 300ms reply deadline with no answer sent: the test only waits for the first request frame
  // and then lets the deadline pass.
  build(300ms);
  auto pending = start(kId, certs().user.p12);
  ASSERT_TRUE(server().next_frame_of(WsFrame::Text, 60s).has_value());
  const auto r = pending.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Login Error, The event waited for never came");
  // A first step that times out fires no login event.
  EXPECT_EQ(login_events(), std::vector<EK>{});
}

// A failed login keeps the certificate and the accounts it found, together.
TEST_F(LoginTest, FailedLoginKeepsThePreviousCertificateWithItsAccounts) {
  // The first successful login installs the user certificate and its accounts.
  ASSERT_TRUE(run({first_reply(), second_reply()}, certs().user.p12).ok());
  const std::string first_cert = held_serial();
  // The stock account from kAccounts, with its name left empty; the kind lookup still finds it
  // after the first login.
  const Account stock{"6460", "1234567", "stock", ""};
  const std::string b = "B223456789";
  const struct {
    const char* name;
    std::vector<std::string> replies;
  } cases[] = {
      {"refused at the second step", {first_reply(b), status_failure("x")}},
      {"second reply unreadable", {first_reply(b), "[]"}},
      {"no usable account", {first_reply(b), second_reply(R"({"XPPPARTYS":[]})", b)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each failure uses the second user's certificate and id, and must leave the first certificate
    // in both places and keep the first account's kind.
    EXPECT_FALSE(run(c.replies, certs().second_user.p12, b).ok());
    EXPECT_EQ(held_serial(), first_cert);
    EXPECT_EQ(connector_serial(), first_cert);
    EXPECT_EQ(sdk_->account_kind(stock), LoginKind::Password);
  }
  // A later success replaces both.
  const auto r = run({first_reply(b), second_reply(R"({"XPPPARTYS":[{"comp":7,"ptid":"8","domn":1,"mode":0,"chst_25":0,"name":"B"}]})", b)},
                     certs().second_user.p12, b);
  ASSERT_TRUE(r.ok()) << r.error().display();
  // The second user's certificate has serial 2 and its own CN.
  EXPECT_EQ(held_serial(), "2 CN=B223456789,O=Tolva Test,C=TW");
  EXPECT_EQ(connector_serial(), held_serial());
  // The old stock account is gone, replaced by the single account from this login.
  EXPECT_EQ(sdk_->account_kind(stock), std::nullopt);
  EXPECT_EQ(sdk_->account_count(), 1u);
}

TEST_F(LoginTest, ConnectsWhenDownAndReusesAnOpenConnection) {
  ASSERT_TRUE(run({first_reply(), second_reply()}, certs().user.p12).ok());
  // The first login made one WebSocket handshake.
  EXPECT_EQ(server().handshakes(), 1);
  // Closes the connection from the client side, so the next login must open a new one.
  sdk_->connector()->lock()->disconnect();
  ASSERT_TRUE(server().wait_disconnected(60s));
  const auto r = run({first_reply(), second_reply()}, certs().user.p12);
  ASSERT_TRUE(r.ok()) << r.error().display();
  // A second handshake shows that the login reconnected; the first login used ids 0 and 1, so this
  // login's first request carries id 2.
  EXPECT_EQ(server().handshakes(), 2);
  // Call ids go on counting over connections.
  EXPECT_EQ(requests_[0].rfind(R"({"_oprn":"AthMFAAUTHN","_requestID":"2"})", 0), 0u);
}

TEST(CertificateValidity, ExpiryAtNotAfterAndSubject) {
  // Loads the user certificate once, then checks it at chosen instants by replacing the clock for
  // a single call.
  const auto holder = load_certificate(certs().user.p12, kCertPassword, kId);
  ASSERT_TRUE(holder.ok());
  const auto not_after = std::chrono::system_clock::time_point(
      std::chrono::seconds((*holder)->not_after().seconds));  // 2099-12-31 23:59:59 UTC
  // The override is cleared right after the check, so later code sees real time; the lambda
  // returns "ok", or else the error's display and its text.
  const auto check_at = [&](clock::SysTime t, std::string_view id) {
    clock::set_for_testing([t] { return t; });
    const auto r = check_certificate_validity(**holder, id);
    clock::set_for_testing({});
    if (r) return std::string("ok");
    const auto* e = r.error().get<CertificateError>();
    return e ? e->display() + " " + e->text : "wrong error type";
  };
  EXPECT_EQ(check_at(not_after - 1s, kId), "ok");
  // At exactly not_after the certificate counts as expired, and the expiry is shown in the +08:00
  // zone, eight hours past the UTC value.
  EXPECT_EQ(check_at(not_after, kId), "Cert Expired 2100-01-01 07:59:59 +08:00");
  EXPECT_EQ(check_at(not_after - 1s, "A12345678"), "ok");  // "CN=" followed by the id, more may follow
  // The subject must contain "CN=" followed by the id, compared case-sensitively, so a missing
  // leading letter or a lower-case one fails; this error carries an empty text.
  EXPECT_EQ(check_at(not_after - 1s, "123456789"), "Cert Subject and ID error ");
  EXPECT_EQ(check_at(not_after - 1s, "a123456789"), "Cert Subject and ID error ");
}

}  // namespace login_test
}  // namespace tolva
