// The relay settings: file < environment < flags, over the transport's own defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <string>

#include "relay/CorvaneSettings.h"
#include "relay/CorvaneTransport.h"

namespace {

class CorvaneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name give each test its own directory, even when several
        // runs go on at once.
        dir_ = std::filesystem::temp_directory_path() /
               ("corvane-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path Write(const std::string& text) {
        // The name is fixed, so a second call in a test overwrites the first file, and the
        // malformed JSON case expects to find this name in the error. The temporary stream closes
        // at the end of its statement, so the text is on disk before the path is returned.
        const auto path = dir_ / "client.json";
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path dir_;
};

CorvaneSettings::Lookup From(const std::map<std::string, std::string>& env) {
    // Captures the map by copy, so the pointers it hands out lead into the lookup's own strings
    // and not into the caller's temporary map. Null stands for an unset variable, as with getenv.
    return [env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

TEST_F(CorvaneSettingsTest, LaterSourcesWinAndUntouchedFieldsKeepTheirDefaults) {
    CorvaneSettings settings;
    ASSERT_TRUE(settings.ReadFile(Write(R"({"relay":{"serverIP":"file.example","serverPort":7000,
        "heartBeatInterval":1.5,"useLoadBalancer":true,"region":"Europe","authenticationKey":"k1"}})")));
    // The region is given by name in the file and by number here; both forms are read.
    settings.ReadEnvironment(From({{"PASTURE_RELAY_PORT", "7100"}, {"PASTURE_REGION", "4"},
                                   {"PASTURE_RELAY_KEY", "k2"}, {"HOME", "/nowhere"}}));
    // Flags may carry their value after a space or an equals sign. Arguments that are not relay
    // flags come back in their order, values included, for the caller to handle.
    const auto rest = settings.ReadFlags({"--headless", "--relay-port", "7200", "--relay-link=tcp",
                                          "--use-balancer=false", "--seed", "4"});
    EXPECT_EQ(rest, (std::vector<std::string>{"--headless", "--seed", "4"}));

    CorvaneTransport transport;
    // Overwrites what some source has set and leaves the transport's other defaults alone. The
    // port goes from 7000 to 7100 to 7200 on the way here.
    settings.ApplyTo(transport);
    EXPECT_EQ(transport.serverIP, "file.example");      // file only
    EXPECT_FLOAT_EQ(transport.heartBeatInterval, 1.5f);
    EXPECT_EQ(transport.serverPort, 7200);               // flag over environment over file
    EXPECT_EQ(transport.region, CRVRegions::Asia);       // environment over file
    EXPECT_EQ(transport.authenticationKey, "k2");
    EXPECT_EQ(transport.linkTransport, "tcp");
    // An explicit false counts as a set value and beats the file's true.
    EXPECT_FALSE(transport.useLoadBalancer);
    EXPECT_EQ(transport.endpointServerPort, 8080);       // nobody set it
    EXPECT_EQ(transport.loadBalancerPort, 7070);
}

TEST_F(CorvaneSettingsTest, ShippedConfigCarriesTheRelayKey) {
    CorvaneSettings settings;
    // Reads the real configuration from the source tree, so editing that file can fail this test.
    ASSERT_TRUE(settings.ReadFile(std::filesystem::path(PD_SOURCE_DIR) / "config" / "client.json"));
    CorvaneTransport transport;
    EXPECT_TRUE(transport.authenticationKey.empty());  // no key is built in
    settings.ApplyTo(transport);
    // Checks the length only: another key of 15 characters passes, one of a different length
    // fails.
    EXPECT_EQ(transport.authenticationKey.size(), 15u);
    EXPECT_EQ(transport.serverPort, 7777);
    EXPECT_EQ(transport.linkTransport, "enet");
    EXPECT_EQ(transport.maxServerPlayers, 2) << "a match room holds its two players";
}

TEST_F(CorvaneSettingsTest, BadValuesNameTheirSource) {
    struct Case { std::string file; std::map<std::string, std::string> env; std::vector<std::string> flags; const char* expected; };
    const Case cases[] = {
        {R"({"relay":{"serverPort":70000}})", {}, {}, "serverPort"},
        {R"({"relay":{"serverPort":"x"}})", {}, {}, "serverPort"},
        {R"({"relay":{"relayPort":7000}})", {}, {}, "relay.relayPort"},
        {R"({"relay":{"linkTransport":"udp"}})", {}, {}, "linkTransport"},
        {R"({"relay": )", {}, {}, "client.json"},
        {"{}", {{"PASTURE_RELAY_CONNECT_ON_AWAKE", "maybe"}}, {}, "PASTURE_RELAY_CONNECT_ON_AWAKE"},
        {"{}", {{"PASTURE_REGION", "7"}}, {}, "PASTURE_REGION"},
        {"{}", {}, {"--relay-heartbeat", "fast"}, "--relay-heartbeat"},
        {"{}", {}, {"--relay-port"}, "--relay-port"},
    };
    // Each case spoils one source and leaves the others empty or valid, with new settings so that
    // nothing carries over.
    for (const auto& c : cases) {
        CorvaneSettings settings;
        try {
            settings.ReadFile(Write(c.file));
            settings.ReadEnvironment(From(c.env));
            settings.ReadFlags(c.flags);
            // Reached only if all three reads accept their input; which of them throws is not
            // checked.
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const std::runtime_error& e) {
            // The message must name the field, variable, flag or file at fault. An exception not
            // derived from std::runtime_error is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    CorvaneSettings settings;
    // A missing file is no error, unlike a malformed one: the call returns false.
    EXPECT_FALSE(settings.ReadFile(dir_ / "missing.json"));
}

}  // namespace
