// The session operations around the logins, against a WebSocket server on
// loopback: the symbol-map loads, event recovery, the session's side of the
// market-data token exchange, and logout.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <span>

#include "marketdata/endpoints.h"
#include "session/auth.h"
#include "session/event_recovery.h"
#include "session/realtime_token.h"
#include "session/symbol_map_loading.h"
#include "support/cert_fixtures.h"
#include "support/login_certs.h"
#include "support/log_capture.h"
#include "support/loopback_https_server.h"
#include "support/loopback_session.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"

namespace tolva {
namespace session_operations_test {

using namespace std::chrono_literals;
using testing::LoopbackSession;
using testing::status_failure;
using EK = SdkEvent::Kind;

// The list is wrapped twice in NFOMACOMS, matching the nesting the loader reads.
std::string symbol_reply(const std::string& list) { return R"({"NFOMACOMS":{"NFOMACOMS":)" + list + "}}"; }

// The TEO array row has a null multiplier: kAllMaps shows TEO=TEO/10 in the code map but no TEO
// entry in the multiplier map.
const std::string kOptions =
    symbol_reply(R"([{"txsy":"TXO","symb":"TXO","sptp":50,"orsy":"","type":2},["TEO","TEO",null,"X",2]])");
// The night TXO row (sptp 1, txsy TXO2) does not replace the day row: kAllMaps still holds
// TXO=TXO/50 and TXO=50. NEWO, with no sptp, gets 10 in both maps.
const std::string kOptionsNight =
    symbol_reply(R"([{"txsy":"TXO2","symb":"TXO","sptp":1,"orsy":"","type":2},{"txsy":"NEW","symb":"NEWO","orsy":"","type":2}])");
// An empty txsy maps FIMTX to an empty string; the reverse map still shows MTX=FIMTX.
const std::string kFutures =
    symbol_reply(R"([{"txsy":"TXF","symb":"FITX","type":1},{"txsy":"","symb":"FIMTX","type":1}])");
// Adds TXF9=FITX to the reverse map only; FITX keeps TXF in the code map.
const std::string kFuturesNight = symbol_reply(R"([{"txsy":"TXF9","symb":"FITX","type":1}])");

std::string symbol_request(int id, const char* lino) {
  // The header carries the interface, operation and request id, and the body carries lino; the
  // load sends ids 0 to 3 with lino 2, 32, 1 and 31 in that order.
  return R"({"_intf":"TAOBOConMgmt","_oprn":"GetNFOMacomExt","_requestID":")" + std::to_string(id) +
         R"("})" + R"({"_json":1,"lino":")" + lino + R"(","mark":"TAIMEX"})";
}

// The maps in one line: option codes, option multipliers, future codes, reverse keys.
std::string maps_of(const FutOptSymbolMaps& maps) {
  // Probes fixed keys and skips the missing ones, with "|" between the four maps. With no entries
  // at all it gives "| | |"; with only future entries, "| | FITX=TXF FIMTX= | ...".
  std::string out;
  const auto option = [&](const char* symb) {
    if (auto v = maps.option_code_map.find(symb)) out += std::string(symb) + "=" + v->txsy + "/" + std::to_string(v->multiplier) + " ";
  };
  for (const char* s : {"TXO", "TEO", "NEWO"}) option(s);
  out += "|";
  for (const char* s : {"TXO", "TEO", "NEWO"})
    if (auto v = maps.option_multiplier_map.find(s)) out += " " + std::string(s) + "=" + std::to_string(*v);
  out += " |";
  for (const char* s : {"FITX", "FIMTX"})
    if (auto v = maps.future_code_map.find(s)) out += " " + std::string(s) + "=" + *v;
  out += " |";
  for (const char* s : {"TXF", "MTX", "TXF9"})
    if (auto v = maps.future_reverse_map.find(s)) out += " " + std::string(s) + "=" + *v;
  return out;
}

const std::string kAllMaps = "TXO=TXO/50 TEO=TEO/10 NEWO=NEW/10 | TXO=50 NEWO=10 | FITX=TXF FIMTX= | TXF=FITX MTX=FIMTX TXF9=FITX";
const std::string kOptionMapsOnly = "TXO=TXO/50 TEO=TEO/10 NEWO=NEW/10 | TXO=50 NEWO=10 | |";
const std::string kFutureMapsOnly = "| | FITX=TXF FIMTX= | TXF=FITX MTX=FIMTX TXF9=FITX";
const std::string kNoMaps = "| | |";

class SessionOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::capture_logs(); }
  void SetUp() override { rebuild(); }

  void rebuild() {
    session_.reset();
    session_ = std::make_unique<LoopbackSession>();
  }
  TolvaSdk& sdk() { return session_->sdk(); }
  // Stores a session record directly, without a login, so the operations that need one can run.
  void log_in() { sdk().store_session(PersonalInfo{"A123456789", "aupt-1", {}, {}, {}, 0}); }

  // Runs `op` on another thread, answering its requests with `replies`; the
  // requests are kept in requests_.
  template <class Op>
  auto run(Op op, const std::vector<std::string>& replies) {
    // op runs on another thread while this thread answers its requests; the result type follows
    // op, so it is void for load_symbol_maps.
    auto pending = std::async(std::launch::async, op);
    requests_.clear();
    for (const auto& r : replies) requests_.push_back(session_->answer(r));
    EXPECT_EQ(pending.wait_for(120s), std::future_status::ready);
    return pending.get();
  }

  std::unique_ptr<LoopbackSession> session_;
  std::vector<std::string> requests_;
};

// ---- symbol maps ----

TEST_F(SessionOperationsTest, SymbolMapsLoadOptionsThenFutures) {
  log_in();
  testing::LogCapture capture;
  // The options load runs first (day, then night), then the futures load, as the request order
  // shows.
  run([&] { load_symbol_maps(session_->guarded()); }, {kOptions, kOptionsNight, kFutures, kFuturesNight});
  EXPECT_EQ(requests_, (std::vector<std::string>{symbol_request(0, "2"), symbol_request(1, "32"),
                                                 symbol_request(2, "1"), symbol_request(3, "31")}));
  EXPECT_EQ(maps_of(sdk().symbol_maps), kAllMaps);

  std::vector<std::string> debug, elapsed;
  // One debug line per list under the stock-info target, plus one elapsed-time line per list
  // ending in "s".
  for (const auto& rec : capture.take()) {
    if (rec.target == log::kStockInfoTarget && rec.level == "DEBUG") debug.push_back(rec.message);
    if (rec.target == log::kClient && rec.message.starts_with("[future_option_mapping]: ")) elapsed.push_back(rec.message);
  }
  EXPECT_EQ(debug, (std::vector<std::string>{"[future_option_mapping] Option", "[future_option_mapping] OptionNight",
                                             "[future_option_mapping] Future", "[future_option_mapping] FutureNight"}));
  ASSERT_EQ(elapsed.size(), 4u);
  for (const auto& line : elapsed) EXPECT_TRUE(line.ends_with("s")) << line;
}

// A load that fails leaves its maps as they were; the other load goes on.
TEST_F(SessionOperationsTest, SymbolMapLoadFailuresAreDropped) {
  const struct {
    const char* name;
    // A failure stops the rest of its own load: when the first option list is refused its night
    // request is skipped, and the futures load still sends both of its requests.
    std::vector<std::string> replies;  // one per request sent
    const std::string& maps;
  } cases[] = {
      {"first option list refused", {status_failure("x"), kFutures, kFuturesNight}, kFutureMapsOnly},
      {"night option list without its node", {kOptions, R"({"NFOMACOMS":{}})", kFutures, kFuturesNight},
       kFutureMapsOnly},
      {"night futures element unreadable", {kOptions, kOptionsNight, kFutures, symbol_reply(R"([{"symb":"S"}])")},
       kOptionMapsOnly},
      {"futures list not an array", {kOptions, kOptionsNight, symbol_reply("{}")}, kOptionMapsOnly},
      {"connection lost", {"<drop>"}, kNoMaps},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild();
    log_in();
    run([&] { load_symbol_maps(session_->guarded()); }, c.replies);
    // No further request after the replies given.
    EXPECT_TRUE(session_->no_request_within(50ms));
    EXPECT_EQ(maps_of(sdk().symbol_maps), c.maps);
  }
}

TEST_F(SessionOperationsTest, SymbolMapLoadErrors) {
  const auto error_of = [](const Result<void>& r) { return r ? std::string("ok") : r.error().display(); };
  // Without a stored session the refresh fails at once and sends nothing.
  EXPECT_EQ(error_of(refresh_futopt_mapping(sdk())), "Not Login Error");
  EXPECT_TRUE(session_->no_request_within(50ms));

  log_in();
  const struct {
    std::vector<std::string> replies;
    std::string error;
  } cases[] = {
      {{R"({"X":1})"}, "查無資料"},
      {{kFutures, symbol_reply(R"([["T","S",null,null]])")},
       "invalid length 4, expected struct FutOptSymbolMeta with 5 elements"},
      {{status_failure("系統忙碌")}, "系統忙碌"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(run([&] { return refresh_futopt_mapping(sdk()); }, c.replies)), c.error);
    // The maps stay empty even when an earlier reply in the same call was readable.
    EXPECT_EQ(maps_of(sdk().symbol_maps), kNoMaps);
  }
  sdk().connector()->lock()->disconnect();
  // The by-symbol refresh on a closed connection returns the connection text with no "Login Error"
  // prefix.
  EXPECT_EQ(error_of(refresh_futopt_mapping_by_symbol(sdk())),
            "Unable to make method calls because underlying connection is closed");
}

// ---- event recovery ----

TEST_F(SessionOperationsTest, RecoverEventData) {
  log_in();
  // The DMA clerk 32801 goes into the recovery body.
  sdk().set_clerk(TolvaSdk::kDmaClerk);
  sdk().register_accounts({Account{"6460", "1234567", "stock", "n"}}, LoginKind::Dma);
  testing::LogCapture capture;
  // The row with mode 10000 is dropped. The array row with domn 3 and subject XBFTXord keeps its
  // ptid and count but gets empty type fields. The comp numbers come out as strings such as
  // "6460".
  const auto r = run([&] { return recover_event_data(sdk()); },
                     {R"({"RECs":{"RECs":[{"ptid":"1234567","comp":6460,"domn":1,"mode":0,"subj":"XBFTXFIL","count":3},)"
                      R"({"ptid":"x","comp":1,"domn":2,"mode":10000,"subj":"XBFTXORD","count":1},)"
                      R"(["7654321",9,3,0,"XBFTXord",-2],)"
                      R"({"ptid":"7654321","comp":9,"domn":2,"mode":1,"subj":"XBFTXORD","count":0}]}})"});
  ASSERT_TRUE(r.ok()) << r.error().display();
  // No account in the body, whichever accounts are registered.
  EXPECT_EQ(requests_, std::vector<std::string>{R"({"_oprn":"XCPRecover","_requestID":"0"})"
                                                R"({"_json":1,"clerk":"32801","domn":"1","sbdm":"0"})"});
  // As the results show, XBFTXFIL gives "filled", XBFTXORD gives "order", domn 1 gives stock and
  // domn 2 gives futopt.
  EXPECT_EQ(*r, (std::vector<RecoverEventData>{{"6460", "1234567", "stock", "filled", 3},
                                               {"9", "7654321", "", "", -2},
                                               {"9", "7654321", "futopt", "order", 0}}));
  EXPECT_EQ(capture.take_messages(log::kEventTarget), std::vector<std::string>{"[recover_event_data]"});
  EXPECT_EQ(readable_form((*r)[0]), R"(RecoverEventData { branch_no: "6460", account: "1234567", account_type: "stock", )"
                                    R"(recover_type: "filled", recover_count: 3 })");
}

TEST_F(SessionOperationsTest, RecoverEventDataOutcomes) {
  const auto outcome = [](const Result<std::vector<RecoverEventData>>& r) {
    return r ? std::to_string(r->size()) + " events" : r.error().display();
  };
  // Without a stored session the call fails and sends nothing.
  EXPECT_EQ(outcome(recover_event_data(sdk())), "Not Login Error");
  EXPECT_TRUE(session_->no_request_within(50ms));

  log_in();
  const struct {
    std::string reply;
    std::string outcome;
  } cases[] = {
      {R"({"RECs":{"RECs":[]}})", "0 events"},
      {R"({"RECs":null})", "查無資料"},
      {R"({"RECs":{"X":[]}})", "查無資料"},
      {R"("text")", "0 events"},
      {R"({"RECs":{"RECs":[{"ptid":"1","comp":"1","domn":1,"mode":0,"subj":"s","count":1}]}})",
       R"(回傳格式解析失敗: 原因 invalid type: string "1", expected f64 請洽所屬營業員)"},
      {status_failure("查詢失敗"), "查詢失敗"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(outcome(run([&] { return recover_event_data(sdk()); }, {c.reply})), c.outcome);
  }
  sdk().connector()->lock()->disconnect();
  EXPECT_EQ(outcome(recover_event_data(sdk())), "Unable to make method calls because underlying connection is closed");
  // The failures leave the stored session in place.
  EXPECT_TRUE(sdk().logged_in());  // recovery changes nothing in the session
}

// ---- market-data token ----

struct TokenPki {
  testing::TempDir dir;
  testing::TlsCertFiles ca, server;
  TokenPki() {
    testing::TestPki pki(dir.path().string());
    ca = pki.make_ca("md-ca", 1);
    server = pki.make_server_cert(ca, "md-server", {"DNS:localhost", "IP:127.0.0.1"}, 2);
  }
};

const TokenPki& token_pki() {
  // Built once and kept for the whole run, so its files outlive every test that uses them.
  static const TokenPki pki;
  return pki;
}

constexpr char kAuthText[] = "AUTH-TEXT-5e1f";

TEST_F(SessionOperationsTest, RealtimeTokenThroughTheSession) {
  // Points the default trust file at the test CA only while this test runs.
  testing::ScopedEnv trust("SSL_CERT_FILE", token_pki().ca.cert_file);
  testing::LoopbackHttpsServer https(token_pki().server);
  RealtimeTokenSettings settings{https.url("/marketdata"), "provider.test", HttpsLimits{}};
  settings.limits.connect_timeout = 30s;
  settings.limits.total_timeout = 60s;
  // The exchange first sends Ath3rdAUTHN over the session, then posts the returned auth text to
  // the HTTPS server, whose reply supplies the token and streaming URLs.
  const auto exchange = [&] { return exchange_realtime_token(sdk(), settings); };
  const auto failure_of = [](const Result<std::string>& r) { return r ? "token " + *r : r.error().display(); };
  const std::string broker_reply = std::string(R"({"XPSAUTHN":{"auth":")") + kAuthText + R"("}})";

  // Not logged in: the broker's reply decides.
  https.set_reply(testing::HttpsReplySpec{200, {{"Content-Type", "application/json"}},
                                          R"({"token":"tok-1","plan":"p","streaming":{"speed":"wss://S.provider.test/stream",)"
                                          R"("normal":"wss://n.provider.test/v1/stream"}})"});
  auto token = run(exchange, {broker_reply});
  ASSERT_TRUE(token.ok()) << token.error().display();
  EXPECT_EQ(*token, "tok-1");
  EXPECT_EQ(requests_, std::vector<std::string>{R"({"_oprn":"Ath3rdAUTHN","_requestID":"0"}{"_json":1,"auau":"VESKO"})"});
  const auto posted = https.next_request(60s);
  ASSERT_TRUE(posted);
  // The broker's auth text is posted as payload.
  EXPECT_EQ(posted->body, std::string(R"({"payload":")") + kAuthText + R"("})");
  EXPECT_EQ(sdk().realtime_speed_url, "wss://S.provider.test/stream");
  // With the normal URL refused, realtime_ws_url falls back to the default normal URL.
  EXPECT_EQ(sdk().realtime_normal_url, std::nullopt);  // refused for its version segment
  EXPECT_EQ(realtime_ws_url(sdk(), "speed").value(), "wss://S.provider.test/stream");
  EXPECT_EQ(realtime_ws_url(sdk(), "normal").value(), realtime_ws_normal_url());
  // The mode must be exactly "speed" or "normal"; case matters.
  EXPECT_EQ(realtime_ws_url(sdk(), "Speed").error().display(), "invalid mode: Speed, expected 'speed' or 'normal'");

  // A failed exchange keeps the endpoints.
  EXPECT_EQ(failure_of(run(exchange, {status_failure("無權限")})), "Login Error, 無權限");
  EXPECT_EQ(failure_of(run(exchange, {R"({"XPSAUTHN":{}})"})),
            "Realtime Token error, missing XPSAUTHN/auth in response");
  EXPECT_EQ(sdk().realtime_speed_url, "wss://S.provider.test/stream");

  // A reply without streaming endpoints clears both.
  https.set_reply(testing::HttpsReplySpec{200, {}, R"({"token":"tok-2"})"});
  token = run(exchange, {broker_reply});
  ASSERT_TRUE(token.ok()) << token.error().display();
  EXPECT_EQ(realtime_ws_url(sdk(), "speed").value(), realtime_ws_speed_url());

  // A permission set without MarketData refuses before anything is sent.
  PermissionSet trading;
  trading.add(PermissionKey::StockTrading);
  sdk().set_permissions(trading);
  // With a set lacking MarketData the exchange is refused before any frame is sent.
  EXPECT_EQ(failure_of(exchange()), "此 API KEY 未授權該功能");
  EXPECT_TRUE(session_->no_request_within(50ms));
  trading.add(PermissionKey::MarketData);
  sdk().set_permissions(trading);
  // With MarketData granted, a closed connection is the next failure, reported with the "Login
  // Error, " prefix.
  sdk().connector()->lock()->disconnect();
  EXPECT_EQ(failure_of(exchange()),
            "Login Error, Unable to make method calls because underlying connection is closed");

  // Neither the auth text nor the token is ever logged.
  for (const auto& line : testing::program_log()) {
    EXPECT_EQ(line.find(kAuthText), std::string::npos) << line;
    EXPECT_EQ(line.find("tok-1"), std::string::npos) << line;
  }
}

// ---- logout ----

using testing::login_certificate;

TEST_F(SessionOperationsTest, LogoutClearsTheSessionAndDisconnects) {
  log_in();
  const Account stock{"6460", "1234567", "stock", "n"};
  // A completed password login with a certificate, so logout has accounts, a set, the certificate
  // and maps to act on.
  sdk().complete_login({stock}, LoginKind::Password, login_certificate());
  PermissionSet set;
  set.add(PermissionKey::StockTrading);
  sdk().set_permissions(set);
  const FutOptSymbolMeta future{"TXF", "FITX", std::nullopt, std::nullopt, "1"};
  sdk().symbol_maps.add_futures(std::span(&future, 1), {});
  testing::LogCapture capture;

  logout(sdk());
  // Logout drops the connection, as the server sees.
  EXPECT_TRUE(session_->server().wait_disconnected(60s));
  EXPECT_FALSE(sdk().connector()->lock()->connected());
  const auto events = session_->drain_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, EK::LogoutAttempt);
  EXPECT_FALSE(sdk().logged_in());
  EXPECT_FALSE(sdk().personal_info().has_value());
  EXPECT_EQ(sdk().account_count(), 0u);
  // The cleared account is refused afterwards.
  EXPECT_EQ(sdk().check_account(stock, AccountMarket::Stock).error().display(), "帳號類別錯誤");
  EXPECT_FALSE(sdk().permissions().has_value());
  EXPECT_EQ(sdk().session_aupt(), std::nullopt);
  // Kept: the certificate and the symbol maps.
  EXPECT_EQ(sdk().cert_holder(), login_certificate());
  EXPECT_EQ(sdk().symbol_maps.future_code_map.find("FITX"), "TXF");
  EXPECT_EQ(capture.take_messages(log::kClient), std::vector<std::string>{"[logout] user manually logout"});

  // Again, and on a session that never logged in: the same steps.
  logout(sdk());
  EXPECT_EQ(session_->login_events(), std::vector<EK>{EK::LogoutAttempt});
  rebuild();
  // A fresh session that never logged in still emits LogoutAttempt and disconnects.
  logout(sdk());
  EXPECT_EQ(session_->login_events(), std::vector<EK>{EK::LogoutAttempt});
  EXPECT_TRUE(session_->server().wait_disconnected(60s));
}

}  // namespace session_operations_test
}  // namespace tolva
