/*
 * Loads the shipped balancer config through the real command-line parser and checks that its
 * built-in key stops the start with a runtime_error, unless the bind address is loopback, the key
 * is replaced or a flag allows it.
 */
#include "server/balancer/BalancerOptions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "server/common/ShippedKey.h"

namespace {

// Takes the strings by value because argv points into them, and they must stay alive and writable
// while the options are parsed.
std::optional<balancer::BalancerOptions> Load(std::vector<std::string> text) {
    std::vector<char*> argv;
    for (auto& s : text) argv.push_back(s.data());
    return balancer::BalancerOptions::FromCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(BalancerOptions, TheShippedConfigRefusesToListenBeyondLoopbackUnlessAllowed) {
    const std::string config = std::string(PD_SOURCE_DIR) + "/config/balancer.json";
    std::ifstream in(config);
    EXPECT_EQ(nlohmann::json::parse(in).at("balancerKey"), std::string(service::kShippedBalancerKey))
        << "the check knows the key the repository ships";
    try {
        Load({"corvane-balancer", "--config", config});
        // Reached only when nothing was thrown; without it, a config that loads would pass
        // unnoticed.
        ADD_FAILURE() << "the shipped config started beyond loopback";
    } catch (const std::runtime_error& e) {
        const std::string why = e.what();
        EXPECT_NE(why.find("CORVANE_BALANCER_KEY"), std::string::npos) << why;
        EXPECT_NE(why.find("--allow-shipped-key"), std::string::npos) << why;
        EXPECT_EQ(why.find(service::kShippedBalancerKey), std::string::npos) << "never the key";
    }
    EXPECT_TRUE(Load({"corvane-balancer", "--config", config, "--bind-address", "127.0.0.1"}));
    EXPECT_TRUE(Load({"corvane-balancer", "--config", config, "--allow-shipped-key", "true"}));
    EXPECT_TRUE(Load({"corvane-balancer", "--config", config, "--balancer-key", "our own"}));
}

}  // namespace
