// corvane-balancer: tells copies which relay to use and lists the rooms of every live relay.
#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/engine/Log.h"
#include "server/balancer/BalancerOptions.h"
#include "server/balancer/BalancerServer.h"

int main(int argc, char** argv) {
    engine::Log log;
    log.SetPrefix("balancer");
    std::optional<balancer::BalancerOptions> options;
    try {
        options = balancer::BalancerOptions::FromCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-balancer: %s\n", e.what());
        return 2;
    }
    if (!options) return 0;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    balancer::BalancerServer server(*options, log);
    if (!server.Start()) return 1;
    int received = 0;
    sigwait(&signals, &received);
    log.Info("stopping on signal {0}", received);
    server.Stop();
    return 0;
}
