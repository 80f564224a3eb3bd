#pragma once
// The login request records. They are bodies of their own (not Commands). The
// password and the API key (`auin`) and the phase-2 signature are secret: every
// log form shows them as "***"; the body sent keeps them.
#include <cstdint>
#include <string>

#include "requests/record.h"

namespace tolva {

// First request of the password login ("AthMFAAUTHN").
struct AuthenticatePhase1 {
  std::int32_t domn = 0;
  std::int32_t mode = 0;
  std::int32_t auca = 0;
  std::string personal_id;
  std::int32_t auno = 0;
  std::string password;
  std::string version;
  std::string clerk;
  std::int32_t is_json = 1;
};
TOLVA_RECORD(AuthenticatePhase1,
             i32("domn", &T::domn, "domn"),
             i32("mode", &T::mode, "mode"),
             i32("auca", &T::auca, "auca"),
             text("personal_id", &T::personal_id, "ptid"),
             i32("auno", &T::auno, "auno"),
             secret(text("password", &T::password, "auin")),
             text("version", &T::version, "_clid"),
             text("clerk", &T::clerk, "clerk"),
             i32("is_json", &T::is_json, "_json"));

// The certificate step of the password and API-key logins ("AthMFAAUTHN").
struct AuthenticatePhase2 {
  std::int32_t domn = 0;
  std::int32_t mode = 0;
  std::int32_t auca = 0;
  std::string personal_id;
  std::int32_t auno = 0;
  std::string plaintext;
  std::string signature;
  std::string clerk;
  std::string serial;
  std::int32_t is_json = 1;
};
TOLVA_RECORD(AuthenticatePhase2,
             i32("domn", &T::domn, "domn"),
             i32("mode", &T::mode, "mode"),
             i32("auca", &T::auca, "auca"),
             text("personal_id", &T::personal_id, "ptid"),
             i32("auno", &T::auno, "auno"),
             text("plaintext", &T::plaintext, "auin"),
             secret(text("signature", &T::signature, "auth")),
             text("clerk", &T::clerk, "clerk"),
             text("serial", &T::serial, "ause"),
             i32("is_json", &T::is_json, "_json"));

// The phase-2 record of a login: the four given texts, clerk "32800", domn 0,
// mode 0, auca 100, auno 0, is_json 1.
AuthenticatePhase2 build_authenticate_phase2(std::string personal_id, std::string plaintext, std::string signature,
                                             std::string serial);

// The DMA login ("AthPWDAUTHN").
struct DMAAuthenticate {
  std::string personal_id;
  std::int32_t auno = 0;
  std::string auin;
  std::string clerk;
  std::string version;
  std::int32_t is_json = 1;
};
TOLVA_RECORD(DMAAuthenticate,
             text("personal_id", &T::personal_id, "ptid"),
             i32("auno", &T::auno, "auno"),
             secret(text("auin", &T::auin, "auin")),
             text("clerk", &T::clerk, "clerk"),
             text("version", &T::version, "_clid"),
             i32("is_json", &T::is_json, "_json"));

// First request of the API-key login ("AthMFAAUTHN").
struct AuthenticateApiKey {
  std::int32_t is_json = 1;
  std::int32_t auca = 0;
  std::string api_key;
  std::int32_t auno = 0;
  std::string clerk;
  std::int32_t domn = 0;
  std::int32_t mode = 0;
  std::string personal_id;
  std::string version;
};
TOLVA_RECORD(AuthenticateApiKey,
             i32("is_json", &T::is_json, "_json"),
             i32("auca", &T::auca, "auca"),
             secret(text("api_key", &T::api_key, "auin")),
             i32("auno", &T::auno, "auno"),
             text("clerk", &T::clerk, "clerk"),
             i32("domn", &T::domn, "domn"),
             i32("mode", &T::mode, "mode"),
             text("personal_id", &T::personal_id, "ptid"),
             text("version", &T::version, "_clid"));

// The API-key DMA login ("AthAPIAUTHN"). `addr` is written only when not empty.
struct AuthenticateApiKeyDMA {
  std::int32_t domn = 0;
  std::int32_t mode = 0;
  std::string personal_id;
  std::int32_t auno = 0;
  std::string api_key;
  std::string clerk;
  std::string addr;
  std::int32_t is_json = 1;
  std::string version;
};
TOLVA_RECORD(AuthenticateApiKeyDMA,
             i32("domn", &T::domn, "domn"),
             i32("mode", &T::mode, "mode"),
             text("personal_id", &T::personal_id, "ptid"),
             i32("auno", &T::auno, "auno"),
             secret(text("api_key", &T::api_key, "auin")),
             text("clerk", &T::clerk, "clerk"),
             text_unless_empty("addr", &T::addr, "_addr"),
             i32("is_json", &T::is_json, "_json"),
             text("version", &T::version, "_clid"));

// The broker step of the market-data token exchange ("Ath3rdAUTHN"):
// {"_json":1,"auau":"VESKO"}.
struct RealtimeAuthRequest {
  std::string auau = "VESKO";
  std::int32_t is_json = 1;
};
TOLVA_RECORD(RealtimeAuthRequest,
             text("auau", &T::auau, "auau"),
             i32("is_json", &T::is_json, "_json"));

}  // namespace tolva
