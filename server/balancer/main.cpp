// corvane-balancer: tells copies which relay to use and lists the rooms of every live relay.
#include "server/balancer/BalancerOptions.h"
#include "server/balancer/BalancerServer.h"
#include "server/common/ServiceMain.h"

int main(int argc, char** argv) {
    return service::Run<balancer::BalancerOptions, balancer::BalancerServer>(
        "corvane-balancer", "balancer", argc, argv);
}
