// Stock order placement, cancellation and the order and fill history against
// a WebSocket server on loopback, with a session holding a PKCS#12 certificate
// made by openssl: the frames byte for byte, the signature checked by openssl,
// the events and log lines of the user text, the refusals that send nothing,
// and the reading of the replies.
#include "stock/history.h"
#include "stock/order.h"

#include <gtest/gtest.h>

#include <future>

#include "common/base64.h"
#include "common/clock.h"
#include "session/tolva_sdk.h"
#include "stock/limit_order.h"
#include "support/cert_fixtures.h"
#include "support/log_capture.h"
#include "support/loopback_session.h"
#include "support/loopback_ws_server.h"
#include "support/temp_dir.h"

namespace tolva {
namespace stock_orders_test {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::LoopbackWsServer;
using testing::WsFrame;
using EK = SdkEvent::Kind;

// The same password encrypts the PKCS#12 file and unlocks it in load_certificate, so the two uses
// must match.
constexpr char kCertPassword[] = "cert-pw";

// Makes one certificate from the shared test key with serial 8A1B and loads it for login; the
// files stay in the temporary directory so tests can check signatures against its public key.
struct Signer {
  testing::TempDir dir;
  testing::CertFiles files;
  std::shared_ptr<const CertificateHolder> holder;

  Signer() {
    testing::CertOptions o;
    o.key_pem = testing::shared_test_key();
    o.password = kCertPassword;
    o.serial_hex = "8A1B";
    files = testing::make_test_cert(dir.path().string(), "user", o);
    auto loaded = load_certificate(files.p12, kCertPassword, "A123456789");
    // A constructor cannot use gtest assertions, so a load failure surfaces as an exception
    // carrying the error's display text.
    if (!loaded) throw std::runtime_error(loaded.error().display());
    holder = *loaded;
  }
};

// The function-local static builds the certificate on the first call only and every later test
// reuses it.
const Signer& signer() {
  static const Signer s;
  return s;
}

const Account kStockAccount{"6460", "1234567", "stock", "王小明"};
// A futures-and-options account; stock calls refuse it with the account-type error.
const Account kFutOptAccount{"9", "7654321", "futopt", "期貨"};
// Typed "stock" but absent from the accounts build passes to complete_login, so it is refused with
// the same account-type error.
const Account kUnknownAccount{"1", "2", "stock", "n"};

using testing::limit_order;

// A request frame split into its header text and its body.
struct Request {
  // text is the whole frame; header is the leading JSON object and body the JSON that follows it.
  std::string text, header;
  json body;
  // Reads _requestID from the header; tests compare it with the connection's call counter, which
  // gives "0", "1", and so on.
  std::string id() const { return json::parse(header)["_requestID"].get<std::string>(); }
};

using testing::status_failure;

// A readable order result: txse, comm and clor supply the seq_no, order_no and user_def checked
// after a reply, and CancelFrame changes _oxtp to 30.
json order_result_node() {
  return {{"_oxtp", 0}, {"domn", 1},     {"date", "20240105"}, {"lino", 0},     {"sess", 0}, {"txse", "000123"},
          {"comp", 6460}, {"sett", "1234567"}, {"comm", "A0001"}, {"symb", "2330"}, {"losh", 1},
          {"txpt", 0},  {"txpr", 580.0}, {"txsh", 1000},       {"txcn", 0},     {"txtr", 0},
          {"clor", "Ab12"}};
}

class StockOrders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Log capture is installed once for the suite, before any LogCapture in a test; signer()
    // builds the certificate up front.
    testing::capture_logs();
    signer();
  }
  // Clears any pinned clock so a FilledHistory failure cannot leave the fake time for later tests.
  void TearDown() override { clock::set_for_testing({}); }

  // A connected session, logged in with a certificate (or as DMA, without one).
  void build(bool with_certificate = true) {
    // Drops the previous session before its connector is replaced, so build can run again within
    // one test, as the refusal rows do.
    session_.reset();
    auto [cb_tx, cb_rx] = make_channel<CallbackMessage>();
    auto [ev_tx, ev_rx] = make_channel<SdkEvent>();
    callbacks_ = std::move(cb_rx);
    events_ = std::move(ev_rx);
    ConnectorSettings settings;
    settings.url = server_.url();
    // Puts the first ping far beyond any test's length.
    settings.connection.first_ping_delay = 1h;
    settings.reply_timeout = 10s;
    settings.handler_start_delay = 0ms;
    connector_ = std::make_shared<Guarded<WsConnector>>(std::in_place, settings, cb_tx, ev_tx);
    // ASSERT in a void helper leaves only build, not the test.
    ASSERT_TRUE(connector_->lock()->connect().ok());
    session_ = std::make_shared<Guarded<TolvaSdk>>(std::in_place, connector_, ev_tx, "client", SessionShares::make());
    auto s = session_->lock();
    // The logged-in flag and clerk are set before complete_login; the certificate clerk sends
    // "clerk":"32800" and signs bodies, while the DMA clerk sends "32801" unsigned.
    s->set_logged_in(true);
    if (with_certificate) {
      s->set_clerk(TolvaSdk::kCertificateClerk);
      s->complete_login({kStockAccount, kFutOptAccount}, LoginKind::Password, signer().holder);
    } else {
      s->set_clerk(TolvaSdk::kDmaClerk);
      s->complete_login({kStockAccount, kFutOptAccount}, LoginKind::Dma, nullptr);
    }
    // Drains the events raised while logging in, so each test sees only its own.
    events();
  }
  void SetUp() override { build(); }

  // Synchronous placement on the stock account unless a test says otherwise; unblock true adds
  // "_asyn":2 to the body.
  Result<PendingOrder> place(Order order, bool unblock = false, const Account& account = kStockAccount) {
    return place_order(*session_->lock(), account, std::move(order), unblock);
  }

  Request next_request() {
    // Waits for the next text frame; when none comes it records a failure and returns an empty
    // Request.
    auto frame = server_.next_frame_of(WsFrame::Text);
    if (!frame) {
      ADD_FAILURE() << "no request came";
      return {};
    }
    Request r;
    r.text = frame->payload;
    // The header ends at the first '}', which holds while the header is a flat object with no
    // braces in its values: in {"_intf":...,"_requestID":"0"}{"_json":1,...} the body starts right
    // after it.
    const auto header_end = r.text.find('}') + 1;
    r.header = r.text.substr(0, header_end);
    r.body = json::parse(r.text.substr(header_end));
    return r;
  }
  void reply(const Request& to, const std::string& body) {
    // Echoing the request id lets the connector match the reply to the call waiting for it.
    server_.send_text(R"({"_requestID":")" + to.id() + R"(","Z":0,"_code":0})" + body);
  }
  // True when no text frame arrives within d; refusal tests use it to prove nothing was sent.
  bool no_request_within(std::chrono::milliseconds d) { return !server_.next_frame_of(WsFrame::Text, d); }

  std::vector<SdkEvent> events() {
    // try_recv drains without blocking; Connected events are skipped because reconnects produce
    // them.
    std::vector<SdkEvent> out;
    for (auto r = events_.try_recv(); r.ok(); r = events_.try_recv())
      if (r.value->kind != EK::Connected) out.push_back(std::move(*r.value));
    return out;
  }

  // Checks the signature fields of a body and removes them.
  void expect_signed(json& body) {
    // _sigf lists the signed keys joined by commas, and the signed text is their values in the
    // same order.
    ASSERT_TRUE(body.contains("_sign")) << body;
    const std::string sign = body["_sign"];
    const std::string fields = body["_sigf"];
    EXPECT_EQ(body["_sigs"], "35355");  // 0x8A1B
    // The signature fields are removed so they are left out of the rebuilt key list and so callers
    // can compare the remaining body with a table.
    body.erase("_sign");
    body.erase("_sigf");
    body.erase("_sigs");
    std::string keys, text;
    bool first = true;
    // nlohmann::json objects iterate keys in sorted order, so the rebuilt list is alphabetical and
    // must equal _sigf.
    for (const auto& [k, v] : body.items()) {
      if (!first) {
        keys += ',';
        text += ',';
      }
      first = false;
      keys += k;
      // Strings are signed without quotes and other values as their JSON dump, so txsh 1000 signs
      // as "1000" and a null txpr as "null".
      text += v.is_string() ? v.get<std::string>() : v.dump();
    }
    EXPECT_EQ(fields, keys);
    const auto raw = base64_decode(sign);
    ASSERT_TRUE(raw.has_value());
    // Verifies the decoded signature with SHA-1 against the certificate's public key.
    EXPECT_TRUE(testing::openssl_verify_sha1(signer().files.pub_pem, text, *raw)) << text;
  }

  // Declared first so it is destroyed last, after the session and connector that talk to it.
  LoopbackWsServer server_;
  SharedConnector connector_;
  SharedSession session_;
  Receiver<CallbackMessage> callbacks_;
  Receiver<SdkEvent> events_;
};

TEST_F(StockOrders, PlacementFrameSignedAndResultRead) {
  testing::LogCapture logs;
  // The default limit order with user text Ab12, sent synchronously.
  auto sent = place(limit_order());
  ASSERT_TRUE(sent) << sent.error().display();
  // The first call on a fresh connection gets id "0".
  EXPECT_EQ(sent->call_id(), "0");

  Request req = next_request();
  // The signature is read back from the body and spliced into the expected frame, so only its
  // value is taken from the frame itself.
  const std::string sign = req.body.value("_sign", "");
  // Every member is text except _json and txsh, and the body keys are alphabetical.
  EXPECT_EQ(req.text,
            R"({"_intf":"ICPXBF","_oprn":"SetXBFTXOrd","_requestID":"0"})"
            R"({"_json":1,"_oxtp":"0","_sigf":"_json,_oxtp,clerk,clor,comp,domn,lino,losh,sbdm,sett,symb,txcn,txpr,txpt,txsh,txtr",)"
            R"("_sign":")" + sign + R"(","_sigs":"35355","clerk":"32800","clor":"Ab12","comp":"6460","domn":"1",)"
            R"("lino":"0","losh":"1","sbdm":"0","sett":"1234567","symb":"2330","txcn":"0","txpr":"580","txpt":"0",)"
            R"("txsh":1000,"txtr":"0"})");
  const auto raw = base64_decode(sign);
  ASSERT_TRUE(raw.has_value());
  // The signed text is the _sigf values in order: _json 1, _oxtp 0, clerk 32800, clor Ab12, comp
  // 6460, and so on through txtr 0.
  EXPECT_TRUE(testing::openssl_verify_sha1(signer().files.pub_pem,
                                           "1,0,32800,Ab12,6460,1,0,1,0,1234567,2330,0,580,0,1000,0", *raw));

  // The result arrives under XBFTXORD; txse becomes seq_no and comm becomes order_no.
  reply(req, json{{"XBFTXORD", order_result_node()}}.dump());
  auto result = sent->wait();
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->seq_no, "000123");
  EXPECT_EQ(result->order_no, "A0001");
  EXPECT_EQ(result->user_def, "Ab12");
  EXPECT_EQ(result->market_type, MarketType::Common);

  // The client target logs exactly one line, with the account, the order and the async flag.
  EXPECT_EQ(logs.take_messages("client"),
            std::vector<std::string>{
                R"([place_order] account=Account { branch_no: "6460", account: "1234567", account_type: "stock", )"
                R"(name: "王小明" },order=Order { oxtp: NewOrder, market_type: Common, sess: None, date: None, )"
                R"(buy_sell: Buy, stock_no: "2330", price_type: Limit, price: Some("580"), quantity: 1000, )"
                R"(time_in_force: ROD, order_type: Stock, user_def: Some("Ab12") }, is_async=false)"});
  // A valid user text raises no event.
  EXPECT_TRUE(events().empty());
}

TEST_F(StockOrders, BodyMembersByOrderKind) {
  // No user text, so clor is absent, and sell, IOC and DayTrade stay fixed, so losh "2", txcn "20"
  // and txtr "10" are the same in every row.
  const auto order = [](MarketType m, PriceType p, std::optional<std::string> price, std::int64_t q,
                        std::optional<std::string> sess = std::nullopt) {
    Order o = limit_order(std::nullopt);
    o.market_type = m;
    o.price_type = p;
    o.price = std::move(price);
    o.quantity = q;
    // sess is sent only when set.
    o.sess = std::move(sess);
    o.buy_sell = BSAction::Sell;
    o.time_in_force = TimeInForce::IOC;
    o.order_type = OrderType::DayTrade;
    return o;
  };
  // From the rows, txpt is 0 for Limit, 10 for Market, 1 for LimitUp, 2 for LimitDown and 21 for
  // Reference, with txpr null when there is no price; lino is 0 for Common, 20 for the odd-lot
  // kinds and 30 for Fixing.
  const struct {
    const char* name;
    Order order;
    bool unblock;
    json expected;  // the body without signature fields
  } cases[] = {
      {"market order: price null, no clor", order(MarketType::Common, PriceType::Market, std::nullopt, 2000), false,
       {{"_json", 1}, {"_oxtp", "0"}, {"clerk", "32800"}, {"comp", "6460"}, {"domn", "1"}, {"lino", "0"},
        {"losh", "2"}, {"sbdm", "0"}, {"sett", "1234567"}, {"symb", "2330"}, {"txcn", "20"}, {"txpr", nullptr},
        {"txpt", "10"}, {"txsh", 2000}, {"txtr", "10"}}},
      {"odd lot, asynchronous", order(MarketType::Odd, PriceType::Limit, "12.50", 5, "1"), true,
       {{"_asyn", 2}, {"_json", 1}, {"_oxtp", "0"}, {"clerk", "32800"}, {"comp", "6460"}, {"domn", "1"},
        {"lino", "20"}, {"losh", "2"}, {"sbdm", "0"}, {"sess", "1"}, {"sett", "1234567"}, {"symb", "2330"},
        {"txcn", "20"}, {"txpr", "12.50"}, {"txpt", "0"}, {"txsh", 5}, {"txtr", "10"}}},
      {"intraday odd", order(MarketType::IntradayOdd, PriceType::LimitUp, std::nullopt, 5, "0"), false,
       {{"_json", 1}, {"_oxtp", "0"}, {"clerk", "32800"}, {"comp", "6460"}, {"domn", "1"}, {"lino", "20"},
        {"losh", "2"}, {"sbdm", "0"}, {"sess", "0"}, {"sett", "1234567"}, {"symb", "2330"}, {"txcn", "20"},
        {"txpr", nullptr}, {"txpt", "1"}, {"txsh", 5}, {"txtr", "10"}}},
      {"emerging odd, fixing and emerging codes", order(MarketType::EmgOdd, PriceType::Reference, std::nullopt, 5),
       false,
       {{"_json", 1}, {"_oxtp", "0"}, {"clerk", "32800"}, {"comp", "6460"}, {"domn", "1"}, {"lino", "20"},
        {"losh", "2"}, {"sbdm", "0"}, {"sett", "1234567"}, {"symb", "2330"}, {"txcn", "20"}, {"txpr", nullptr},
        {"txpt", "21"}, {"txsh", 5}, {"txtr", "10"}}},
      {"fixing", order(MarketType::Fixing, PriceType::LimitDown, std::nullopt, 1000), false,
       {{"_json", 1}, {"_oxtp", "0"}, {"clerk", "32800"}, {"comp", "6460"}, {"domn", "1"}, {"lino", "30"},
        {"losh", "2"}, {"sbdm", "0"}, {"sett", "1234567"}, {"symb", "2330"}, {"txcn", "20"}, {"txpr", nullptr},
        {"txpt", "2"}, {"txsh", 1000}, {"txtr", "10"}}},
  };
  // One connection serves every row, so the ids run 0, 1, 2 in row order.
  int id = 0;
  for (const auto& c : cases) {
    auto sent = place(c.order, c.unblock);
    ASSERT_TRUE(sent) << c.name << ": " << sent.error().display();
    Request req = next_request();
    EXPECT_EQ(req.id(), std::to_string(id++)) << c.name;
    // Signature fields are checked and removed, so the rows list only the order members.
    expect_signed(req.body);
    EXPECT_EQ(req.body, c.expected) << c.name;
  }
}

// Invalid characters drop clor, raise user_def_invalid with those characters and log a warning;
// text over 10 bytes is cut and raises user_def_truncated with the full text but logs no warning.
TEST_F(StockOrders, UserTextCleanedCutAndReported) {
  const struct {
    const char* name;
    std::string user_def;
    std::optional<std::string> sent;  // clor
    std::vector<SdkEvent> events;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a hyphen drops the text", "AB-12", std::nullopt, {SdkEvent::user_def_invalid("-")},
       {"[place_order] user_def contains invalid characters: '-'"}},
      {"12 letters and digits are cut to 10", "ABCDEF123456", "ABCDEF1234",
       {SdkEvent::user_def_truncated("ABCDEF123456")}, {}},
      {"10 bytes stay whole", "ABCDEF1234", "ABCDEF1234", {}, {}},
      {"a line break cannot forge a log line", "A\n[INFO] x'", std::nullopt,
       {SdkEvent::user_def_invalid("\n[] '")},
       {"[place_order] user_def contains invalid characters: '\\n[] ''"}},
  };
  // A new capture per row keeps one row's warnings out of the next.
  for (const auto& c : cases) {
    testing::LogCapture logs;
    auto sent = place(limit_order(c.user_def));
    ASSERT_TRUE(sent) << c.name;
    Request req = next_request();
    // An absent clor maps to nullopt so it compares with the row's expectation.
    EXPECT_EQ(req.body.contains("clor") ? std::optional<std::string>(req.body["clor"]) : std::nullopt, c.sent)
        << c.name;
    EXPECT_EQ(events(), c.events) << c.name;
    std::vector<std::string> warnings;
    // Only WARN records from the client target count; in the line-break row the newline shows
    // escaped as \n, so the warning stays one line.
    for (const auto& r : logs.take())
      if (r.level == "WARN" && r.target == "client") warnings.push_back(r.message);
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

// Each refusal runs on a fresh session, must return its text and must put no frame on the wire.
TEST_F(StockOrders, RefusalsSendNothingAndTakeNoCallId) {
  const auto with = [](auto change) {
    Order o = limit_order();
    change(o);
    return o;
  };
  const struct {
    const char* name;
    // An empty function means the row leaves the session as built.
    std::function<void(TolvaSdk&)> session_change;
    Order order;
    const Account* account;
    std::string expected;
  } cases[] = {
      {"order check", {}, with([](Order& o) { o.quantity = 500; }), &kStockAccount,
       "Quantity must be multiply of 1000, input is 500"},
      {"empty symbol", {}, with([](Order& o) { o.stock_no.clear(); }), &kStockAccount,
       "Symbol should not be null and empty. Please recheck the symbol input."},
      {"futures account", {}, limit_order(), &kFutOptAccount, "帳號類別錯誤"},
      {"unknown account", {}, limit_order(), &kUnknownAccount, "帳號類別錯誤"},
      {"permission", [](TolvaSdk& s) {
         // A permission set holding only StockAccounting is enough for placement to be refused.
         PermissionSet p;
         p.add(PermissionKey::StockAccounting);
         s.set_permissions(p);
       },
       limit_order(), &kStockAccount, "此 API KEY 未授權該功能"},
      {"not logged in", [](TolvaSdk& s) { s.set_logged_in(false); }, limit_order(), &kStockAccount,
       "Not Login Error"},
  };
  for (const auto& c : cases) {
    // Rebuilding resets the call ids, permissions and login state that earlier rows changed.
    build();
    if (c.session_change) c.session_change(*session_->lock());
    auto refused = place(c.order, false, *c.account);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().display(), c.expected) << c.name;
    EXPECT_TRUE(no_request_within(50ms)) << c.name;
  }

  // A refused order after an invalid user text still reports the text.
  build();
  // Invalid user text plus a missing price: the order is refused, yet the invalid-text event is
  // still raised, so the text is handled before the refusal.
  Order bad = limit_order("x-y");
  bad.price.reset();
  auto refused = place(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Must Provide Price");
  EXPECT_EQ(events(), std::vector<SdkEvent>{SdkEvent::user_def_invalid("-")});

  // The next order takes the first call id; the connection down takes none.
  auto first = place(limit_order());
  // The refused orders took no id, so the first accepted one is sent as "0".
  ASSERT_TRUE(first);
  EXPECT_EQ(next_request().id(), "0");
  // Disconnects while the first order still waits for its reply.
  connector_->lock()->disconnect();
  // A send on the closed connection fails at once with the closed-connection text.
  auto down = place(limit_order());
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().display(), "Unable to make method calls because underlying connection is closed");
  // The waiting order learns that the connection ended.
  auto lost = first->wait();
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().display(), "Unable to make method calls because underlying connection is closed");
  // After reconnecting on the same connector the next id is "1", so the failed call took no id and
  // the counter survives the reconnect.
  ASSERT_TRUE(connector_->lock()->connect());
  ASSERT_TRUE(place(limit_order()));
  EXPECT_EQ(next_request().id(), "1");
}

TEST_F(StockOrders, DmaSessionSendsUnsigned) {
  // Logged in as DMA with no certificate holder.
  build(/*with_certificate=*/false);
  ASSERT_TRUE(place(limit_order()));
  Request req = next_request();
  EXPECT_FALSE(req.body.contains("_sigf") || req.body.contains("_sign") || req.body.contains("_sigs")) << req.text;
  // The DMA clerk value replaces the certificate one.
  EXPECT_EQ(req.body["clerk"], "32801");
}

TEST_F(StockOrders, WaitsWithoutHoldingTheSession) {
  // Two orders in a row: the second is sent while the first still waits.
  auto first = place(limit_order());
  auto second = place(limit_order());
  ASSERT_TRUE(first && second);
  const Request a = next_request(), b = next_request();
  EXPECT_EQ(a.id(), "0");
  EXPECT_EQ(b.id(), "1");

  // Replies go out in reverse order; each is matched to its call by request id.
  reply(b, status_failure("庫存不足"));
  // The result sits under XBFTXORDX, not XBFTXORD, so reading it gives the no-data text.
  reply(a, R"({"XBFTXORDX":{}})");
  auto rb = second->wait();
  ASSERT_FALSE(rb);
  EXPECT_EQ(rb.error().display(), SdkError::response_error("庫存不足").display());
  // wait_reply hands over the raw reply and read parses it separately; the reply can be taken only
  // once.
  auto ra = first->wait_reply();
  ASSERT_TRUE(ra);
  EXPECT_EQ(first->read(*ra).error().display(), "查無資料");
  // The reply has been taken.
  EXPECT_FALSE(first->wait_reply(1ms));

  auto third = place(limit_order());
  ASSERT_TRUE(third);
  const Request c = next_request();
  // A node holding only domn cannot be read as a result, so the call fails with
  // ResponseParseError.
  reply(c, json{{"XBFTXORD", {{"domn", 1}}}}.dump());
  auto rc = third->wait();
  ASSERT_FALSE(rc);
  EXPECT_TRUE(rc.error().is_sdk(SdkError::Kind::ResponseParseError)) << rc.error().display();

  auto fourth = place(limit_order());
  ASSERT_TRUE(fourth);
  next_request();
  // A 20 ms wait with no reply gives the timeout text, however long reply_timeout is.
  EXPECT_EQ(fourth->wait(20ms).error().display(), "The event waited for never came");
}

// Cancellation uses the same operation as placement with _oxtp "30"; IntradayOdd gives lino 20,
// and the unset order_no is sent as an empty comm.
TEST_F(StockOrders, CancelFrame) {
  OrderResult order;
  order.date = "20240105";
  order.seq_no = "000123";
  order.stock_no = "2330";
  order.market_type = MarketType::IntradayOdd;
  testing::LogCapture logs;
  auto sent = cancel_order(*session_->lock(), kStockAccount, order, true);
  ASSERT_TRUE(sent) << sent.error().display();
  Request req = next_request();
  EXPECT_EQ(req.header, R"({"_intf":"ICPXBF","_oprn":"SetXBFTXOrd","_requestID":"0"})");
  expect_signed(req.body);
  EXPECT_EQ(req.body.dump(),
            R"({"_asyn":2,"_json":1,"_oxtp":"30","asty":"1","clerk":"32800","comm":"","comp":"6460","date":"20240105",)"
            R"("domn":"1","lino":"20","sbdm":"0","sett":"1234567","symb":"2330","txse":"000123"})");
  const auto lines = logs.take_messages("client");
  ASSERT_EQ(lines.size(), 1u);
  // rfind at position 0 tests that the line starts with this text.
  EXPECT_EQ(lines[0].rfind("[cancel_order] order=OrderResult { function_type: None, date: \"20240105\"", 0), 0u)
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(", is_async=true")) << lines[0];

  auto node = order_result_node();
  // The reply's _oxtp 30 is read back as function_type.
  node["_oxtp"] = 30;
  reply(req, json{{"XBFTXORD", node}}.dump());
  auto result = sent->wait();
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->function_type, 30);

  // With an order number, comm carries it, and a synchronous cancel sends no _asyn.
  order.order_no = "A0001";
  ASSERT_TRUE(cancel_order(*session_->lock(), kStockAccount, order, false));
  req = next_request();
  EXPECT_EQ(req.id(), "1");
  EXPECT_EQ(req.body["comm"], "A0001");
  EXPECT_FALSE(req.body.contains("_asyn"));

  // Without a stock number nothing is sent and no call id is taken.
  order.stock_no.reset();
  // Without a stock number the cancel is refused before any frame; the futures account is refused
  // too.
  auto refused = cancel_order(*session_->lock(), kStockAccount, order, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "此單無法進行刪改，請使用委託查詢此單狀態");
  auto refused_account = cancel_order(*session_->lock(), kFutOptAccount, order, false);
  EXPECT_EQ(refused_account.error().display(), "帳號類別錯誤");
  EXPECT_TRUE(no_request_within(50ms));
  order.stock_no = "2330";
  // The two refusals took no id, so this cancel is sent as "2".
  ASSERT_TRUE(cancel_order(*session_->lock(), kStockAccount, order, false));
  EXPECT_EQ(next_request().id(), "2");
}

TEST_F(StockOrders, OrderHistory) {
  testing::LogCapture logs;
  // order_history blocks until its reply, so it runs on another thread while the test plays the
  // server.
  auto query = std::async(std::launch::async, [this] {
    return order_history(*session_->lock(), kStockAccount, "2024/01/05", std::nullopt);
  });
  Request req = next_request();
  // The start date is normalised to 20240105, no date1 is sent without an end, and order queries
  // add _verb 1.
  EXPECT_EQ(req.text, R"({"_intf":"ICPXBF","_oprn":"GetXBFTXOrd","_requestID":"0"})"
                      R"({"_json":1,"_verb":1,"_zero":0,"clerk":"32800","comp":"6460","date":"20240105","domn":"1",)"
                      R"("sbdm":"0","sett":"1234567"})");
  auto second = order_result_node();
  second["txse"] = "000124";
  // The list sits inside an XBFTXORDS member nested within an XBFTXORDS member.
  reply(req, json{{"XBFTXORDS", {{"XBFTXORDS", {order_result_node(), second}}}}}.dump());
  // Bounds the wait so a lost reply fails the test instead of hanging it.
  ASSERT_EQ(query.wait_for(10s), std::future_status::ready);
  auto list = query.get();
  ASSERT_TRUE(list) << list.error().display();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].seq_no, "000124");
  EXPECT_EQ(logs.take_messages("client"),
            std::vector<std::string>{
                R"([order_history] account=Account { branch_no: "6460", account: "1234567", account_type: "stock", )"
                R"(name: "王小明" }, date=2024/01/05, date1=None)"});

  // With an end date; replies without the list, with an empty one, a failing status.
  const struct {
    std::string reply;
    std::string expected;  // the size of the list, or the error text
  } replies[] = {
      {R"({"XBFTXORDS":{}})", "查無資料"},
      {R"({"XBFTXORDS":{"XBFTXORDS":[]}})", "0"},
      {R"({"XBFTXORDS":{"XBFTXORDS":{}}})", "回傳格式解析失敗: 原因 invalid type: map, expected a sequence 請洽所屬營業員"},
      {status_failure("bad"), SdkError::response_error("bad").display()},
  };
  for (const auto& r : replies) {
    auto q = std::async(std::launch::async, [this] {
      return order_history(*session_->lock(), kStockAccount, "20240101", "2024/01/31");
    });
    Request sent = next_request();
    // Both dates are normalised before sending, and the end goes out as date1.
    EXPECT_EQ(sent.body["date"], "20240101");
    EXPECT_EQ(sent.body["date1"], "20240131");
    reply(sent, r.reply);
    ASSERT_EQ(q.wait_for(10s), std::future_status::ready);
    auto got = q.get();
    EXPECT_EQ(got ? std::to_string(got->size()) : got.error().display(), r.expected) << r.reply;
  }
}

// Date checks run before any frame is sent, with the same texts for order and fill history.
TEST_F(StockOrders, HistoryRefusalsSendNothing) {
  const struct {
    const char* start;
    std::optional<std::string> end;
    std::string expected;
  } cases[] = {
      {"2024-01-05", std::nullopt, "日期格式錯誤"},
      {"", std::nullopt, "日期格式錯誤"},
      {"20240101", "20240201", "Maximum query period is 30 days. Please adjust the parameters."},
  };
  for (const auto& c : cases) {
    auto orders = order_history(*session_->lock(), kStockAccount, c.start, c.end);
    ASSERT_FALSE(orders);
    EXPECT_EQ(orders.error().display(), c.expected);
    // filled_history takes an optional start, so the C string is converted first.
    auto fills = filled_history(*session_->lock(), kStockAccount, std::string(c.start), c.end);
    ASSERT_FALSE(fills);
    EXPECT_EQ(fills.error().display(), c.expected);
  }
  // The account-type check refuses the futures account before sending.
  EXPECT_EQ(order_history(*session_->lock(), kFutOptAccount, "20240101", std::nullopt).error().display(),
            "帳號類別錯誤");
  EXPECT_TRUE(no_request_within(50ms));
}

TEST_F(StockOrders, FilledHistory) {
  // Without a start date the query asks for today's local date. The clock is
  // pinned to 01:00 of today in local time, still yesterday in UTC (the log
  // files keep their name).
  const clock::CivilTime today = clock::local(clock::now());
  // sys_days of today's local date is 00:00 UTC; adding one hour and subtracting the offset gives
  // 01:00 local, so at +28800 seconds the instant is 17:00 UTC of the previous day.
  const auto pinned = clock::SysTime(
      std::chrono::sys_days(std::chrono::year(today.year) / today.month / today.day) + 1h -
      std::chrono::seconds(today.utc_offset_seconds));
  // clock::now returns the pinned instant until it is cleared below or in TearDown.
  clock::set_for_testing([pinned] { return pinned; });
  // Requires the UTC date to differ from the local one, so the next check proves the local date is
  // the one sent.
  ASSERT_NE(clock::ymd(clock::utc(pinned)), clock::ymd(today));
  const json fill = {{"date", "20240305"}, {"comp", 6460}, {"sett", "1234567"}, {"comm", "A0001"},
                     {"symb", "2330"},     {"losh", 1},    {"txtr", 0},         {"fxse", "F1"},
                     {"agpr", 580.5},      {"agsh", 1000}, {"fxpr", 581},       {"fxtm", "093000123"}};
  auto query = std::async(std::launch::async, [this] {
    return filled_history(*session_->lock(), kStockAccount, std::nullopt, std::nullopt);
  });
  Request req = next_request();
  // The date sent is today's local date; fill queries send no _verb and no date1 without an end.
  EXPECT_EQ(req.text, R"({"_intf":"ICPXBF","_oprn":"GetXBFTXFIL","_requestID":"0"})"
                      R"({"_json":1,"_zero":0,"clerk":"32800","comp":"6460","date":")" +
                          clock::ymd(today) + R"(","domn":"1","sbdm":"0","sett":"1234567"})");
  reply(req, json{{"XBFTXFILS", {{"XBFTXFILS", {fill, fill}}}}}.dump());
  ASSERT_EQ(query.wait_for(10s), std::future_status::ready);
  auto fills = query.get();
  ASSERT_TRUE(fills) << fills.error().display();
  ASSERT_EQ(fills->size(), 2u);
  EXPECT_EQ((*fills)[0].filled_no, "F1");
  // comp arrives as a number and is read into the text branch_no.
  EXPECT_EQ((*fills)[0].branch_no, "6460");
  clock::set_for_testing({});

  // An end date alone: today as the start, no range check against it.
  testing::LogCapture logs;
  // With only an end date, the start is today and the end is sent even though it lies years before
  // today, so no range check applies.
  query = std::async(std::launch::async, [this] {
    return filled_history(*session_->lock(), kStockAccount, std::nullopt, "2020/03/06");
  });
  req = next_request();
  EXPECT_EQ(req.body["date"], clock::ymd(clock::local(clock::now())));
  EXPECT_EQ(req.body["date1"], "20200306");
  reply(req, R"({"XBFTXFILS":{"XBFTXFILS":[]}})");
  ASSERT_EQ(query.wait_for(10s), std::future_status::ready);
  fills = query.get();
  ASSERT_TRUE(fills) << fills.error().display();
  EXPECT_TRUE(fills->empty());

  query = std::async(std::launch::async, [this] {
    return filled_history(*session_->lock(), kStockAccount, "2024/3/1", std::nullopt);
  });
  req = next_request();
  EXPECT_FALSE(req.body.contains("date1"));
  // A null list member gives the no-data text.
  reply(req, R"({"XBFTXFILS":null})");
  ASSERT_EQ(query.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(query.get().error().display(), "查無資料");

  std::vector<std::string> lines;
  // Each filled call logs the raw arguments under [filled] and the normalised start under [dealt
  // history].
  for (const auto& r : logs.take())
    if (r.level == "INFO" && (r.target == "client" || r.target == "sdk_core::tolva::tolva_sdk::stock::order_result"))
      lines.push_back(r.message);
  const std::string account_form =
      R"(Account { branch_no: "6460", account: "1234567", account_type: "stock", name: "王小明" })";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[filled] account=" + account_form + R"(, date=None, date1=Some("2020/03/06"))",
                       "[dealt history] date=" + clock::ymd(clock::local(clock::now())),
                       "[filled] account=" + account_form + R"(, date=Some("2024/3/1"), date1=None)",
                       "[dealt history] date=20240301"}));
}

// filled_from_reply is called directly: the list must sit in an inner XBFTXFILS member, a missing
// or null member or a direct list gives the no-data text, and a reply wrapped in a one-element
// array is read too.
TEST(StockFilledReply, Shapes) {
  const json fill = {{"date", "20240305"}, {"comp", 6460}, {"sett", "1234567"}, {"comm", "A0001"},
                     {"symb", "2330"},     {"losh", 1},    {"txtr", 0},         {"fxse", "F1"},
                     {"agpr", 580.5},      {"agsh", 1000}, {"fxpr", 581},       {"fxtm", "093000123"}};
  // A fill without fxse makes the whole list fail, with the parse error naming the field.
  json bad = fill;
  bad.erase("fxse");
  const struct {
    const char* name;
    json reply;
    std::string expected;  // list size or error text
  } cases[] = {
      {"two fills", {{"XBFTXFILS", {{"XBFTXFILS", {fill, fill}}}}, {"TAStatus", json::object()}}, "2"},
      {"array form of the reply", json::array({{{"XBFTXFILS", {fill}}}}), "1"},
      {"empty list", {{"XBFTXFILS", {{"XBFTXFILS", json::array()}}}}, "0"},
      {"no member", json::object(), "查無資料"},
      {"null member", {{"XBFTXFILS", nullptr}}, "查無資料"},
      {"member is the list itself", {{"XBFTXFILS", {fill}}}, "查無資料"},
      {"one unreadable fill", {{"XBFTXFILS", {{"XBFTXFILS", {fill, bad}}}}},
       "回傳格式解析失敗: 原因 missing field `fxse` 請洽所屬營業員"},
      {"inner value not a list", {{"XBFTXFILS", {{"XBFTXFILS", "x"}}}},
       "回傳格式解析失敗: 原因 invalid type: string \"x\", expected a sequence 請洽所屬營業員"},
      // A reply of another shape is a failure, never an empty success.
      {"array of two", json::array({1, 2}), "ResponseParseError"},
      {"text", "x", "ResponseParseError"},
  };
  for (const auto& c : cases) {
    auto r = filled_from_reply(c.reply);
    std::string got = r ? std::to_string(r->size()) : r.error().display();
    // Any ResponseParseError is relabelled, since those rows check the kind and not its display
    // text.
    if (!r && std::string(c.expected) == "ResponseParseError" && r.error().is_sdk(SdkError::Kind::ResponseParseError))
      got = "ResponseParseError";
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace stock_orders_test
}  // namespace tolva
