// corvane-relay: rooms, authentication and data relay for Pasture Duel, with its HTTP room list.
#include <cstdlib>  // defines __GLIBC__ on glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "server/common/ServiceMain.h"
#include "server/relay/RelayOptions.h"
#include "server/relay/RelayServer.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // glibc gives each thread that contends its own arena and keeps what it frees there; with a
    // link loop per core, a burst of links that came and went stayed in memory (partly used pages
    // in every loop's arena, which malloc_trim cannot return). Two arenas are shared by all.
    mallopt(M_ARENA_MAX, 2);
#endif
    return service::Run<relay::RelayOptions, relay::RelayServer>("corvane-relay", "relay", argc,
                                                                 argv);
}
