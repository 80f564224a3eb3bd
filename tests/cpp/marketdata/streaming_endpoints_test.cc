// The streaming endpoint filter, version segments and the built-in endpoints.
#include <gtest/gtest.h>

#include <string>

#include "marketdata/endpoints.h"
#include "marketdata/streaming_endpoints.h"
#include "support/log_capture.h"

namespace tolva {
namespace {

constexpr const char* kDomain = "provider.test";
const std::string kTarget = "sdk_core::tolva::tolva_sdk::auth::auth";

TEST(VersionSegment, Table) {
  for (const char* yes : {"v1", "v10", "v1.0", "v2.15", "v0"}) EXPECT_TRUE(is_version_segment(yes)) << yes;
  for (const char* no : {"", "v", "v.", "v1.", "v.1", "v1.2.3", "V1", "version", "v1a", "1", "v-1", "v1..2", " v1"})
    EXPECT_FALSE(is_version_segment(no)) << no;
}

struct FilterCase {
  const char* url;
  const char* reason;  // nullptr: accepted as given
};

class StreamingFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(StreamingFilter, AcceptsOnlyWssUnderTheDomainWithoutVersions) {
  testing::capture_logs();
  const FilterCase& c = GetParam();
  const auto before = testing::log_messages("WARN", kTarget).size();
  const auto kept = filter_streaming_endpoint(c.url, kDomain);
  const auto warnings = testing::log_messages("WARN", kTarget);
  if (!c.reason) {
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, c.url);  // exactly as written, not normalised
    EXPECT_EQ(warnings.size(), before);
    return;
  }
  EXPECT_FALSE(kept.has_value());
  ASSERT_EQ(warnings.size(), before + 1);
  const std::string& line = warnings.back();
  EXPECT_TRUE(line.starts_with("[realtime] ignoring streaming endpoint ")) << line;
  EXPECT_TRUE(line.ends_with(c.reason)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamingFilter,
    ::testing::Values(
        FilterCase{"wss://stream.provider.test/marketdata", nullptr},
        FilterCase{"wss://a-1.b.provider.test:8443/stream?x=1#f", nullptr},
        FilterCase{"wss://Stream.PROVIDER.test/Path", nullptr},
        FilterCase{"WSS://stream.provider.test/x", nullptr},
        FilterCase{"wss://stream.provider.test", nullptr},
        FilterCase{"wss://stream.provider.test/v1.0.1/version/V1/v/", nullptr},
        FilterCase{"ws://stream.provider.test/stream", ": scheme is not wss"},
        FilterCase{"https://stream.provider.test/stream", ": scheme is not wss"},
        FilterCase{"wss://provider.test/stream", ": host is not *.provider.test"},
        FilterCase{"wss://stream.provider.test.evil.example/stream", ": host is not *.provider.test"},
        FilterCase{"wss://evilprovider.test/stream", ": host is not *.provider.test"},
        FilterCase{"wss://.provider.test/stream", ": host is not *.provider.test"},
        FilterCase{"wss://stream.provider.test./stream", ": host is not *.provider.test"},
        FilterCase{"wss://stream%2eprovider.test/stream", ": host is not *.provider.test"},
        FilterCase{"wss://evil.example%2f.provider.test/stream", ": host is not *.provider.test"},
        FilterCase{"wss://a!b.provider.test/stream", ": host is not *.provider.test"},
        FilterCase{"wss://127.0.0.1/stream", ": host is not *.provider.test"},
        FilterCase{"wss://[::1]/stream", ": host is not *.provider.test"},
        FilterCase{"wss:///stream", ": host is not *.provider.test"},
        FilterCase{"wss://user:pw@stream.provider.test/stream", ": user information is not allowed"},
        FilterCase{"wss://@stream.provider.test/stream", ": user information is not allowed"},
        FilterCase{"wss://stream.provider.test/v1/stream", ": contains version segment"},
        FilterCase{"wss://stream.provider.test/stream/v2.0", ": contains version segment"},
        FilterCase{"wss://stream.provider.test//v10?q=v1", ": contains version segment"},
        FilterCase{"wss://stream.provider.test/%76%31/stream", ": contains version segment"},
        FilterCase{"not a url", ""},
        FilterCase{" wss://stream.provider.test/stream", ""},
        FilterCase{"wss://stream.provider.test\\@evil.example/", ""}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return "Case" + std::to_string(info.index); });

TEST(StreamingFilter, RefusedCredentialsNeverReachTheLog) {
  testing::capture_logs();
  EXPECT_FALSE(filter_streaming_endpoint("wss://user:hunter2@stream.provider.test/x", kDomain));
  EXPECT_FALSE(filter_streaming_endpoint("wss://user:hunter2@bad host/x", kDomain));
  for (const auto& line : testing::program_log()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST(StreamingFilter, BothMembersSpeedFirst) {
  testing::capture_logs();
  EXPECT_EQ(filter_streaming_endpoints(std::nullopt, kDomain), StreamingEndpoints{});
  EXPECT_EQ(filter_streaming_endpoints(SdkTokenStreaming{}, kDomain), StreamingEndpoints{});

  const auto before = testing::log_messages("WARN", kTarget).size();
  const auto out = filter_streaming_endpoints(
      SdkTokenStreaming{"wss://n.provider.test/v1/stream", "wss://s.provider.test/stream"}, kDomain);
  EXPECT_EQ(out.speed, "wss://s.provider.test/stream");
  EXPECT_EQ(out.normal, std::nullopt);
  EXPECT_EQ(testing::log_messages("WARN", kTarget).size(), before + 1);

  const auto both_bad = filter_streaming_endpoints(SdkTokenStreaming{"ws://n.provider.test/", "ws://s.provider.test/"},
                                                   kDomain);
  EXPECT_EQ(both_bad, StreamingEndpoints{});
  const auto warnings = testing::log_messages("WARN", kTarget);
  ASSERT_EQ(warnings.size(), before + 3);
  EXPECT_NE(warnings[before + 1].find("ws://s.provider.test/"), std::string::npos);  // speed first
  EXPECT_NE(warnings[before + 2].find("ws://n.provider.test/"), std::string::npos);
}

TEST(BuiltinEndpoints, FixedTexts) {
  EXPECT_EQ(trading_ws_url(), TOLVA_TRADING_URL);
  EXPECT_EQ(realtime_rest_url(), std::string(TOLVA_MARKETDATA_BASE_URL) + "/marketdata");
  EXPECT_EQ(realtime_ws_normal_url(), std::string(TOLVA_MARKETDATA_WS_NORMAL_BASE_URL) + "/marketdata");
  EXPECT_EQ(realtime_ws_speed_url(), std::string(TOLVA_MARKETDATA_WS_SPEED_BASE_URL) + "/marketdata");
  EXPECT_TRUE(trading_ws_url().starts_with("wss://"));
  EXPECT_TRUE(trading_ws_url().ends_with("/TASP/XCPXWS"));
  EXPECT_TRUE(realtime_rest_url().starts_with("https://"));
  // The built-in streaming URLs would themselves pass the filter.
  EXPECT_TRUE(filter_streaming_endpoint(realtime_ws_normal_url(), marketdata_domain()));
  EXPECT_TRUE(filter_streaming_endpoint(realtime_ws_speed_url(), marketdata_domain()));
}

TEST(RealtimeWsUrl, LearnedEndpointOrBuiltin) {
  const StreamingEndpoints none;
  EXPECT_EQ(*realtime_ws_url("speed", none), realtime_ws_speed_url());
  EXPECT_EQ(*realtime_ws_url("normal", none), realtime_ws_normal_url());
  const StreamingEndpoints learned{"wss://S.provider.test/s", "wss://n.provider.test/n"};
  EXPECT_EQ(*realtime_ws_url("speed", learned), "wss://S.provider.test/s");
  EXPECT_EQ(*realtime_ws_url("normal", learned), "wss://n.provider.test/n");
  const StreamingEndpoints speed_only{"wss://s.provider.test/s", std::nullopt};
  EXPECT_EQ(*realtime_ws_url("normal", speed_only), realtime_ws_normal_url());
  for (const char* mode : {"Speed", "", "fast", "normal "}) {
    auto r = realtime_ws_url(mode, learned);
    ASSERT_FALSE(r.ok()) << mode;
    EXPECT_EQ(r.error().display(), std::string("invalid mode: ") + mode + ", expected 'speed' or 'normal'");
  }
}

}  // namespace
}  // namespace tolva
