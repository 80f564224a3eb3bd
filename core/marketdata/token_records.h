/*
 * Declares the two records read from the token service reply and, through describe_record, the key
 * each member is read from; both descriptions are marked object_form_only(). Only token is a plain
 * member. plan and streaming are optional, as are both endpoints inside SdkTokenStreaming, which
 * filter_streaming_endpoints checks before use.
 */
#pragma once
// The reply of the market-data token service, read straight from its text.
#include <optional>
#include <string>

#include "records/record.h"

namespace tolva {

struct SdkTokenStreaming {
  std::optional<std::string> normal;
  std::optional<std::string> speed;
  bool operator==(const SdkTokenStreaming&) const = default;
};

constexpr auto describe_record(RecordTag<SdkTokenStreaming>) {
  return record<SdkTokenStreaming>("SdkTokenStreaming", field("normal", &SdkTokenStreaming::normal),
                                   field("speed", &SdkTokenStreaming::speed))
      .object_form_only();
}

struct SdkTokenResponse {
  std::string token;
  std::optional<std::string> plan;
  std::optional<SdkTokenStreaming> streaming;
};

constexpr auto describe_record(RecordTag<SdkTokenResponse>) {
  return record<SdkTokenResponse>("SdkTokenResponse", field("token", &SdkTokenResponse::token),
                                  field("plan", &SdkTokenResponse::plan),
                                  field("streaming", &SdkTokenResponse::streaming))
      .object_form_only();
}

}  // namespace tolva
