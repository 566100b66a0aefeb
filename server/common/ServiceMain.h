// server/common/ServiceMain.h — the life of a server program: its options from the command line,
// a start, and a clean stop on SIGINT or SIGTERM.
#pragma once
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "platform/engine/Log.h"

namespace service {

// Options::FromCommandLine returns nothing when it has only printed help; a bad setting throws.
// The stop signals are blocked in every thread and awaited here, so no handler ever runs inside a
// server's loop.
template <typename Options, typename Server>
int Run(const char* program, const char* logPrefix, int argc, char** argv) {
    engine::Log log;
    log.SetPrefix(logPrefix);
    std::optional<Options> options;
    try {
        options = Options::FromCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    }
    if (!options) return 0;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Server server(*options, log);
    if (!server.Start()) return 1;
    int received = 0;
    sigwait(&signals, &received);
    log.Info("stopping on signal {0}", received);
    server.Stop();
    return 0;
}

}  // namespace service
