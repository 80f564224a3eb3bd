/*
 * Builds the phase-2 login record by moving in the four caller texts and setting every other field
 * to a fixed value.
 */
#include "requests/auth_records.h"

#include <utility>

namespace tolva {

AuthenticatePhase2 build_authenticate_phase2(std::string personal_id, std::string plaintext, std::string signature,
                                             std::string serial) {
  AuthenticatePhase2 r;
  r.domn = 0;
  r.mode = 0;
  r.auca = 100;
  r.personal_id = std::move(personal_id);
  r.auno = 0;
  r.plaintext = std::move(plaintext);
  r.signature = std::move(signature);
  r.clerk = "32800";
  r.serial = std::move(serial);
  r.is_json = 1;
  return r;
}

}  // namespace tolva
