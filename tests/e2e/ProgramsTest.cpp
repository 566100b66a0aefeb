// The real programs on loopback: a relay, a copy of the game that hosts a room, and a copy that
// joins it by the code the first one printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace {

const std::string kBin = PD_BINARY_DIR;
const std::string kSource = PD_SOURCE_DIR;

// A relay on ports of the system's choice, and copies of the game linked to it, each with its own
// stored settings in a folder of the test's own.
class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kBin + "/corvane-relay") ||
            !std::filesystem::exists(kBin + "/pasture-duel"))
            GTEST_SKIP() << "the programs are not built";
        folder = std::filesystem::temp_directory_path() /
                 ("pasture-programs-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        relay = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{
            kBin + "/corvane-relay", "--config", kSource + "/config/relay.json", "--port", "0",
            "--http-port", "0"});
        const auto ports =
            relay->WaitFor(R"(relay listening on enet port (\d+, room list on port \d+))", 10);
        ASSERT_TRUE(ports) << relay->output();
        linkPort = ports->substr(0, ports->find(','));
        httpPort = ports->substr(ports->rfind(' ') + 1);
    }
    void TearDown() override {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    std::unique_ptr<e2e::ChildProcess> Copy(const std::string& name,
                                            std::vector<std::string> extra) {
        std::vector<std::string> argv = {kBin + "/pasture-duel", "--headless",
                                         "--settings", (folder / (name + ".json")).string(),
                                         "--relay-port", linkPort, "--relay-http-port", httpPort};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<e2e::ChildProcess>(argv);
    }

    std::filesystem::path folder;
    std::unique_ptr<e2e::ChildProcess> relay;
    std::string linkPort, httpPort;
};

TEST_F(Programs, TwoCopiesMeetInARoomOfARelay) {
    auto host = Copy("host", {});
    const auto code = host->WaitFor(R"(Room code: ([A-Z0-9]{5}))", 10);
    ASSERT_TRUE(code) << host->output();

    auto joiner = Copy("joiner", {"--join", *code});
    EXPECT_TRUE(joiner->WaitFor(R"(Is this host\? False)", 10)) << joiner->output();
    EXPECT_TRUE(joiner->WaitFor(R"(Enemy health 20)", 10)) << joiner->output();
    EXPECT_TRUE(host->WaitFor(R"(Is this host\? True)", 10)) << host->output();
    EXPECT_TRUE(relay->WaitFor("room " + *code + " created", 5)) << relay->output();

    EXPECT_EQ(joiner->Stop(), 0);
    EXPECT_EQ(host->Stop(), 0);
    EXPECT_TRUE(relay->WaitFor("room " + *code + " closed", 10)) << relay->output();
    EXPECT_EQ(relay->Stop(), 0);
}

TEST_F(Programs, APlayerWhoLeavesOverARelayLeavesNobodyStuck) {
    auto host = Copy("host", {});
    const auto code = host->WaitFor(R"(Room code: ([A-Z0-9]{5}))", 10);
    ASSERT_TRUE(code) << host->output();

    // The joining player leaves mid-match: the host wins by forfeit and waits in its lobby.
    auto first = Copy("first", {"--join", *code});
    ASSERT_TRUE(first->WaitFor(R"(Enemy health 20)", 10)) << first->output();
    ASSERT_TRUE(host->WaitFor(R"(Is this host\? True)", 10)) << host->output();
    EXPECT_EQ(first->Stop(), 0);
    EXPECT_TRUE(host->WaitFor("The opponent has gone: the match ends as its forfeit", 10))
        << host->output();
    EXPECT_TRUE(host->WaitFor("Creating the player object of connection 0", 30)) << host->output();

    // Another player finds the room open; then the host leaves the lobby.
    auto second = Copy("second", {"--join", *code});
    EXPECT_TRUE(host->WaitFor("Creating the player object of connection 2", 10)) << host->output();
    ASSERT_TRUE(second->WaitFor("This is not host", 10)) << second->output();
    EXPECT_EQ(host->Stop(), 0);
    EXPECT_TRUE(second->WaitFor("The host has left the game.", 10)) << second->output();

    EXPECT_EQ(second->Stop(), 0);
    EXPECT_EQ(relay->Stop(), 0);
}

}  // namespace
