#pragma once
// Loading the futures/options symbol maps after a login: each list kind is
// one "GetNFOMacomExt" request (market "TAIMEX"); the futures maps take the
// Future and FutureNight lists, the option maps the Option and OptionNight
// lists. A load touches its maps only after both of its requests succeeded.
#include <vector>

#include "common/guarded.h"
#include "errors/result.h"
#include "models/enums.h"
#include "session/futopt_symbol_maps.h"
#include "session/tolva_sdk.h"

namespace tolva {

// The product list of one kind, in reply order. Fails with NotLoginError
// (nothing sent) when the session is not logged in, with the call's error
// (ConnectionClosed, Timeout, a status error), EmptyTargetResponseError
// without "/NFOMACOMS/NFOMACOMS", or OtherError for an unreadable element.
Result<std::vector<FutOptSymbolMeta>> future_option_mapping(TolvaSdk& sdk, FutOptMarketType kind);

// Future then FutureNight into future_code_map and future_reverse_map.
Result<void> refresh_futopt_mapping(TolvaSdk& sdk);
// Option then OptionNight into option_code_map and option_multiplier_map.
Result<void> refresh_futopt_mapping_by_symbol(TolvaSdk& sdk);

// What every successful login is followed by: the option maps, then the
// futures maps, each load under the session lock taken for it alone. Their
// failures are dropped (the maps keep what they held); a login never fails
// because of them.
// The caller must not hold the session lock.
void load_symbol_maps(Guarded<TolvaSdk>& session);
inline void load_symbol_maps(const SharedSession& session) { load_symbol_maps(*session); }

}  // namespace tolva
