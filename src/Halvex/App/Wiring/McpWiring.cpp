#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "Halvex/Services/Services.h"

namespace halvex {

// MCP: the endpoint serves from now on, when the user has switched it on. The
// snapshot mode runs no wiring, so it never listens.
void wireMcp(Startup& startup)
{
    startup.services.mcp().startServing();
}

} // namespace halvex
