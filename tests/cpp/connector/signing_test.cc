// Request signing: the signature fields, checked with "openssl dgst -sha1
// -verify", in a body alone and in frames on the wire.
#include <gtest/gtest.h>

#include <future>

#include "common/base64.h"
#include "connector/ws_connector.h"
#include "requests/requests.h"
#include "support/cert_fixtures.h"
#include "support/loopback_ws_server.h"
#include "support/temp_dir.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class Signing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    testing::CertOptions options;
    options.serial_hex = "0A1B2C3D";
    options.key_pem = testing::shared_test_key();
    files_ = new testing::CertFiles(testing::make_test_cert(dir_->path().string(), "signer", options));
    auto holder = load_certificate(files_->p12, options.password, "A123456789");
    ASSERT_TRUE(holder) << holder.error().display();
    holder_ = new std::shared_ptr<const CertificateHolder>(*holder);
  }
  static void TearDownTestSuite() {
    delete holder_;
    delete files_;
    delete dir_;
  }

  // Checks the three signature fields of `body` against the expected field
  // list and signed text.
  static void expect_signed(const json& body, const std::string& fields, const std::string& signed_text) {
    ASSERT_TRUE(body.contains("_sign")) << body;
    EXPECT_EQ(body["_sigf"], fields);
    EXPECT_EQ(body["_sigs"], "169552957");  // 0x0A1B2C3D
    auto signature = base64_decode(body["_sign"].get<std::string>());
    ASSERT_TRUE(signature);
    EXPECT_TRUE(testing::openssl_verify_sha1(files_->pub_pem, signed_text, *signature)) << signed_text;
  }

  static testing::TempDir* dir_;
  static testing::CertFiles* files_;
  static std::shared_ptr<const CertificateHolder>* holder_;
};

testing::TempDir* Signing::dir_ = nullptr;
testing::CertFiles* Signing::files_ = nullptr;
std::shared_ptr<const CertificateHolder>* Signing::holder_ = nullptr;

TEST_F(Signing, FieldsAndSignedText) {
  const struct {
    json body;
    std::string fields;
    std::string signed_text;
  } cases[] = {
      {{{"_json", 1}, {"comp", "A"}, {"sett", "B"}}, "_json,comp,sett", "1,A,B"},
      // Commas are not escaped; the field list still tells the fields apart.
      {{{"a", "a,b"}, {"b", "c"}}, "a,b", "a,b,c"},
      // Texts are signed bare (no quotes, no escapes); other values as compact JSON.
      {{{"q", "say \"hi\"\\ 中文"}, {"n", nullptr}, {"t", true}, {"f", -1.5}},
       "f,n,q,t",
       "-1.5,null,say \"hi\"\\ 中文,true"},
      {{{"o", {{"b", 1}, {"a", "x"}}}, {"l", json::array({1, "y"})}}, "l,o", R"([1,"y"],{"a":"x","b":1})"},
      {json::object(), "", ""},
      // Keys in byte order: underscore before lower case, a prefix first.
      {{{"sett", "S"}, {"_oxtp", "0"}, {"se", "P"}, {"_asyn", 1}}, "_asyn,_oxtp,se,sett", "1,0,P,S"},
  };
  for (const auto& c : cases) {
    json body = c.body;
    ASSERT_TRUE(sign_request(body, **holder_));
    expect_signed(body, c.fields, c.signed_text);
    EXPECT_EQ(body.size(), c.body.size() + 3);
  }
}

// Signed operations on the wire: signed only when the operation signs and a
// certificate is held.
TEST_F(Signing, FramesOnTheWire) {
  testing::LoopbackWsServer server;
  auto [ctx, crx] = make_channel<CallbackMessage>();
  auto [etx, erx] = make_channel<SdkEvent>();
  ConnectorSettings s;
  s.url = server.url("/");
  s.connection.first_ping_delay = std::chrono::hours(1);
  s.handler_start_delay = 0ms;
  WsConnector connector(s, std::move(ctx), std::move(etx));
  ASSERT_TRUE(connector.connect());

  constexpr WaitOperation<Command<ConditionSet>> submit{"AtxXBFTXORD", "LTWQARSEN", true};
  constexpr WaitOperation<Command<ConditionSet>> query{"GetXBFTXOrd", "LTWQARSEN", false};
  Command<ConditionSet> body{Account{"6460", "98,76", "S", "王"},
                             StockCommon{std::nullopt, std::nullopt, "1", "0", std::nullopt},
                             ConditionSet{"Subscribe", R"({"a":"b\"c","名":1})", std::nullopt}};
  const std::string signed_text = R"(1,6460,1,{"a":"b\"c","名":1},0,98,76,Subscribe)";

  const struct {
    const WaitOperation<Command<ConditionSet>>* op;
    bool holder;
    bool signed_;
  } cases[] = {{&submit, false, false}, {&submit, true, true}, {&query, true, false}};
  int id = 0;
  for (const auto& c : cases) {
    connector.set_certificate_holder(c.holder ? *holder_ : nullptr);
    auto running = std::async(std::launch::async, [&] { return call(connector, *c.op, body); });
    auto frame = server.next_frame_of(testing::WsFrame::Text);
    ASSERT_TRUE(frame);
    const std::string header = R"({"_intf":"LTWQARSEN","_oprn":")" + std::string(c.op->oprn) +
                               R"(","_requestID":")" + std::to_string(id) + R"("})";
    ASSERT_EQ(frame->payload.rfind(header, 0), 0u) << frame->payload;
    const json sent = json::parse(frame->payload.substr(header.size()));
    if (c.signed_) {
      expect_signed(sent, "_json,comp,domn,request,sbdm,sett,webapi", signed_text);
      // The signature keys sort after `_json` and before the lower-case keys.
      EXPECT_NE(frame->payload.find(R"({"_json":1,"_sigf":)"), std::string::npos);
    } else {
      EXPECT_FALSE(sent.contains("_sigf") || sent.contains("_sign") || sent.contains("_sigs")) << sent;
    }
    EXPECT_EQ(sent["request"], R"({"a":"b\"c","名":1})");
    server.send_text(R"({"_requestID":")" + std::to_string(id) + R"(","Z":0,"_code":0}{})");
    ASSERT_TRUE(running.get());
    ++id;
  }
}

}  // namespace
}  // namespace tolva
