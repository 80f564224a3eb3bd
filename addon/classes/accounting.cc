// The JavaScript class Accounting: stock account queries.
#include "classes/service_objects.h"
#include "napi/classes.h"

namespace tolva::js {
namespace {

using P = Props<JsAccounting>;

// Registers the Accounting class: a constructor and seven query methods, each given only its name
// and the argument count it is registered with, listed alphabetically.
const ClassRegistration<JsAccounting> kAccounting{
    P::method("bankRemain", 1),
    P::constructor(),
    P::method("inventories", 1),
    P::method("maintenance", 1),
    P::method("querySettlement", 2),
    P::method("realizedGainsAndLoses", 1),
    P::method("realizedGainsAndLosesSummary", 1),
    P::method("unrealizedGainsAndLoses", 1),
};

}  // namespace
}  // namespace tolva::js
