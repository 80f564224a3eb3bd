// The fuzz targets run the incoming-message handler without a connection
// (its context holds none), so the WebSocket code is not built. The one member
// the handler refers to must never be reached.
#include <cstdlib>

#include "transport/websocket_connection.h"

namespace tolva {

void WebSocketConnection::shutdown() { std::abort(); }

}  // namespace tolva
