// The market-data token exchange against an HTTPS server on loopback with a
// test certificate authority.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "marketdata/token_exchange.h"
#include "logging/targets.h"
#include "support/log_capture.h"
#include "support/loopback_https_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"
#include "support/waits.h"

namespace tolva {
namespace token_exchange_test {

using namespace std::chrono_literals;
using testing::HttpsReplySpec;
using testing::LoopbackHttpsServer;

constexpr const char* kAuthText = "AUTH-\"secret\"-TEXT";
constexpr const char* kToken = "tok-9f8e7d6c";

struct Pki {
  testing::TempDir dir;
  testing::TlsCertFiles ca, server, other_ca, untrusted_server, misnamed_server;
  Pki() {
    testing::TestPki pki(dir.path().string());
    ca = pki.make_ca("md-ca", 1);
    server = pki.make_server_cert(ca, "md-server", {"DNS:localhost", "IP:127.0.0.1"}, 2);
    misnamed_server = pki.make_server_cert(ca, "md-misnamed", {"DNS:elsewhere.test"}, 3);
    other_ca = pki.make_ca("other-ca", 4);
    untrusted_server = pki.make_server_cert(other_ca, "other-server", {"DNS:localhost", "IP:127.0.0.1"}, 5);
  }
};

class TokenExchange : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = new Pki(); }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  void SetUp() override { testing::capture_logs(); }

  static RealtimeAuthStep broker_reply(nlohmann::json reply) {
    return [reply = std::move(reply)]() -> Result<nlohmann::json> { return reply; };
  }
  static RealtimeAuthStep good_broker() { return broker_reply({{"XPSAUTHN", {{"auth", kAuthText}}}}); }

  static RealtimeTokenSettings settings_for(const std::string& base) {
    RealtimeTokenSettings s{base, "provider.test", HttpsLimits{}};
    s.limits.connect_timeout = 2s;
    s.limits.total_timeout = testing::kDueWithin;
    return s;
  }

  static HttpsReplySpec json_reply(std::string body, int status = 200) {
    return HttpsReplySpec{status, {{"Content-Type", "application/json"}}, std::move(body)};
  }

  static Pki* pki_;
  testing::ScopedEnv trust_{"SSL_CERT_FILE", pki_ ? std::optional(pki_->ca.cert_file) : std::nullopt};
};

Pki* TokenExchange::pki_ = nullptr;

void expect_realtime_error(const Result<RealtimeToken>& r) {
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_sdk(SdkError::Kind::RealtimeError)) << r.error().readable();
  EXPECT_TRUE(r.error().display().starts_with("Realtime Token error, ")) << r.error().display();
}

TEST_F(TokenExchange, PostsTheAuthorisationAndReadsTheReply) {
  LoopbackHttpsServer server(pki_->server);
  server.set_reply(json_reply(R"({"token":"tok-9f8e7d6c","plan":"basic","extra":[1,{"a":null}],)"
                              R"("streaming":{"speed":"wss://S.provider.test/stream","normal":"wss://n.provider.test/v1/stream","x":1}})"));
  auto r = exchange_realtime_token(good_broker(), settings_for(server.url("/marketdata")));
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->token, kToken);
  EXPECT_EQ(r->plan, "basic");
  EXPECT_EQ(r->endpoints.speed, "wss://S.provider.test/stream");
  EXPECT_EQ(r->endpoints.normal, std::nullopt);

  auto request = server.next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->target, "/marketdata/v1.0/tolva/auth/sdk-token");
  EXPECT_EQ(request->header("Content-Type"), "application/json");
  EXPECT_EQ(request->body, R"({"payload":"AUTH-\"secret\"-TEXT"})");

  const auto info = testing::log_messages("INFO", std::string(log::kAuthTarget));
  ASSERT_GE(info.size(), 3u);
  EXPECT_EQ(info[info.size() - 3], "[login] exchange_realtime_token");
  EXPECT_EQ(info[info.size() - 2], "[realtime] url= " + server.url("/marketdata"));
  EXPECT_EQ(info.back(),
            "[realtime] token exchanged, plan=Some(\"basic\"), streaming speed=Some(\"wss://S.provider.test/stream\") "
            "normal=None");
  for (const auto& line : testing::program_log()) {
    EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST_F(TokenExchange, AbsentOrNullOptionalMembers) {
  LoopbackHttpsServer server(pki_->server);
  for (const char* body : {R"({"token":"t"})", R"({"token":"t","plan":null,"streaming":null})",
                           R"({"streaming":{"speed":null,"normal":null},"token":"t"})"}) {
    server.set_reply(json_reply(body));
    auto r = exchange_realtime_token(good_broker(), settings_for(server.url()));
    ASSERT_TRUE(r.ok()) << body << ": " << r.error().display();
    EXPECT_EQ(r->token, "t");
    EXPECT_EQ(r->plan, std::nullopt);
    EXPECT_EQ(r->endpoints, StreamingEndpoints{});
  }
}

TEST_F(TokenExchange, BrokerStepFailuresSendNothing) {
  LoopbackHttpsServer server(pki_->server);
  struct Case {
    RealtimeAuthStep step;
    std::string text;
  };
  const Case cases[] = {
      {[]() -> Result<nlohmann::json> { return Timeout{}; }, "Login Error, The event waited for never came"},
      {[]() -> Result<nlohmann::json> { return ConnectionClosed{}; },
       "Login Error, Unable to make method calls because underlying connection is closed"},
      {[]() -> Result<nlohmann::json> { return SdkError::response_error("busy"); }, "Login Error, busy"},
      {broker_reply({{"XPSAUTHN", {{"other", 1}}}}), "Realtime Token error, missing XPSAUTHN/auth in response"},
      {broker_reply({{"XPSAUTHN", {{"auth", 12}}}}), "Realtime Token error, missing XPSAUTHN/auth in response"},
      {broker_reply({{"XPSAUTHN", {{"auth", nullptr}}}}), "Realtime Token error, missing XPSAUTHN/auth in response"},
      {broker_reply(nlohmann::json::array()), "Realtime Token error, missing XPSAUTHN/auth in response"},
  };
  for (const auto& c : cases) {
    auto r = exchange_realtime_token(c.step, settings_for(server.url()));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), c.text);
  }
  EXPECT_FALSE(server.next_request(50ms));
  EXPECT_EQ(server.handshakes(), 0);
}

TEST_F(TokenExchange, UnreadableReplies) {
  LoopbackHttpsServer server(pki_->server);
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"<html>", "expected value at line 1 column 1"},
      {"not json", "expected ident at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"plan":"p"})", "missing field `token`"},
      {R"({"token":1})", "invalid type: integer `1`, expected a string"},
      {R"({"token":"a","token":"b"})", "duplicate field `token`"},
      {R"({"token":"a","streaming":{"speed":"x","speed":"y"}})", "duplicate field `speed`"},
      {R"({"token":"a","streaming":"wss://x"})", "expected struct SdkTokenStreaming"},
      {R"(["a"])", "expected struct SdkTokenResponse"},
      {R"({"token":"a"} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    server.set_reply(json_reply(c.body));
    auto r = exchange_realtime_token(good_broker(), settings_for(server.url()));
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_TRUE(r.error().display().starts_with("Failed to read JSON: ")) << r.error().display();
    EXPECT_NE(r.error().display().find(c.message), std::string::npos) << r.error().display();
  }
}

TEST_F(TokenExchange, ErrorStatusesAndRedirectionsFail) {
  LoopbackHttpsServer elsewhere(pki_->server);
  LoopbackHttpsServer server(pki_->server);
  server.set_reply(HttpsReplySpec{302, {{"Location", elsewhere.url("/marketdata/v1.0/tolva/auth/sdk-token")}}, ""});
  auto r = exchange_realtime_token(good_broker(), settings_for(server.url()));
  expect_realtime_error(r);
  EXPECT_NE(r.error().display().find("302"), std::string::npos) << r.error().display();
  EXPECT_TRUE(server.next_request());
  EXPECT_FALSE(elsewhere.next_request(100ms));

  for (int status : {400, 404, 500}) {
    server.set_reply(json_reply(R"({"token":"t"})", status));
    auto failed = exchange_realtime_token(good_broker(), settings_for(server.url()));
    expect_realtime_error(failed);
    EXPECT_NE(failed.error().display().find("HTTP status " + std::to_string(status)), std::string::npos)
        << failed.error().display();
  }
}

TEST_F(TokenExchange, PeersThatAreNotTrustedAreRefused) {
  struct Case {
    const char* name;
    const testing::TlsCertFiles* cert;
    std::optional<std::string> trust;
  };
  const Case cases[] = {
      {"another authority", &pki_->untrusted_server, pki_->ca.cert_file},
      {"system roots only", &pki_->server, std::nullopt},
      {"certificate for another host", &pki_->misnamed_server, pki_->ca.cert_file},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv trust("SSL_CERT_FILE", c.trust);
    LoopbackHttpsServer server(*c.cert);
    server.set_reply(json_reply(R"({"token":"t"})"));
    auto r = exchange_realtime_token(good_broker(), settings_for(server.url()));
    SCOPED_TRACE(c.name);
    expect_realtime_error(r);
    EXPECT_FALSE(server.next_request(50ms));  // the authorisation never left the client
  }
}

TEST_F(TokenExchange, OnlyHttpsIsSpoken) {
  LoopbackHttpsServer server(pki_->server);
  server.set_reply(json_reply(R"({"token":"t"})"));
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port());
  for (const std::string& base : {plain, std::string("ftp://127.0.0.1:1"), std::string("file:///etc")}) {
    auto r = exchange_realtime_token(good_broker(), settings_for(base));
    expect_realtime_error(r);
  }
  EXPECT_EQ(server.handshakes(), 0);
  EXPECT_FALSE(server.next_request(50ms));
}

TEST_F(TokenExchange, SilentPeersEndInTheTimeLimit) {
  // A server that reads the request and never answers.
  LoopbackHttpsServer server(pki_->server);
  server.set_reply(std::nullopt);
  // A listening socket nobody accepts from: the TLS handshake never completes.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string mute = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  for (const std::string& base : {server.url(), mute}) {
    auto settings = settings_for(base);
    settings.limits.total_timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    auto r = exchange_realtime_token(good_broker(), settings);
    const auto took = std::chrono::steady_clock::now() - start;
    expect_realtime_error(r);
    EXPECT_NE(r.error().display().find("Timeout"), std::string::npos) << r.error().display();
    EXPECT_LT(took, 10s);
  }
  ::close(fd);
}

TEST_F(TokenExchange, OversizedReplyBodyFails) {
  LoopbackHttpsServer server(pki_->server);
  server.set_reply(json_reply(R"({"token":")" + std::string(4096, 'x') + R"("})"));
  auto settings = settings_for(server.url());
  settings.limits.max_body_bytes = 1024;
  expect_realtime_error(exchange_realtime_token(good_broker(), settings));
}

TEST(RealtimeAuthRequest, Body) {
  EXPECT_EQ(realtime_auth_request_body().dump(), R"({"_json":1,"auau":"VESKO"})");
  const auto builtin = builtin_realtime_token_settings();
  EXPECT_EQ(builtin.rest_base_url, realtime_rest_url());
  EXPECT_EQ(builtin.domain, marketdata_domain());
}

}  // namespace token_exchange_test
}  // namespace tolva
