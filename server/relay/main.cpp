// corvane-relay: rooms, authentication and data relay for Pasture Duel, with its HTTP room list.
#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/engine/Log.h"
#include "server/relay/RelayOptions.h"
#include "server/relay/RelayServer.h"

int main(int argc, char** argv) {
    engine::Log log;
    log.SetPrefix("relay");
    std::optional<relay::RelayOptions> options;
    try {
        options = relay::RelayOptions::FromCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-relay: %s\n", e.what());
        return 2;
    }
    if (!options) return 0;

    // Block the stop signals in every thread, then wait for one here: a clean stop, never a
    // handler running inside the relay loop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    relay::RelayServer server(*options, log);
    if (!server.Start()) return 1;
    int received = 0;
    sigwait(&signals, &received);
    log.Info("stopping on signal {0}", received);
    server.Stop();
    return 0;
}
