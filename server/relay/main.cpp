// corvane-relay: rooms, authentication and data relay for Pasture Duel, with its HTTP room list.
#include "server/common/ServiceMain.h"
#include "server/relay/MallocArenas.h"
#include "server/relay/RelayOptions.h"
#include "server/relay/RelayServer.h"

int main(int argc, char** argv) {
    relay::LimitMallocArenas(relay::kRelayMallocArenas);
    return service::Run<relay::RelayOptions, relay::RelayServer>("corvane-relay", "relay", argc,
                                                                 argv);
}
