/*
 * Registers the test classes' commands and client calls for remote use.
 */
#include "NetTestObjects.h"

namespace nettest {

NET_COMMAND(TestPlayer, CmdAdd);
NET_COMMAND_FROM_ANY(TestPlayer, CmdAnyone);
NET_CLIENT_CALL(TestPlayer, RpcShow);
NET_CLIENT_CALL(TestUnit, RpcPing);

}  // namespace nettest
