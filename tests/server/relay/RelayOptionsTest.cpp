/*
 * Checks how relay settings are gathered from a JSON file, environment variables and command-line
 * flags, and which combinations are refused. A test writes its JSON with Config(), wraps a command
 * line in Args and hands it to FromCommandLine(), which gives back options or throws
 * std::runtime_error with a text naming the trouble. The JSON lives in a directory named after the
 * process id, and environment variables belong to the whole process, so TearDown() clears both
 * before the next test.
 */
#include "server/relay/RelayOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Owns a command line in the argc/argv form that main() gets. argv points into the strings of
// text, so the object has to outlive the call that reads it, and text must not change after
// construction. A copy would still point into the strings of the original.
struct Args {
    std::vector<std::string> text;
    std::vector<char*> argv;
    explicit Args(std::vector<std::string> t) : text(std::move(t)) {
        for (auto& s : text) argv.push_back(s.data());
    }
    int argc() const { return static_cast<int>(argv.size()); }
};

class RelayOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("relay-options-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        unsetenv("CORVANE_PORT");
        unsetenv("CORVANE_TIMEOUT");
        std::filesystem::remove_all(dir_);
    }
    std::string Config(const std::string& json) {
        const auto path = (dir_ / "relay.json").string();
        // The temporary stream closes at the end of this statement, so the JSON is written out
        // before the path is returned. A second call overwrites the same file.
        std::ofstream(path) << json;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(RelayOptionsTest, FileThenEnvironmentThenFlags) {
    const auto path = Config(R"({"port": 1000, "httpPort": 2000, "timeout": 4,
                                 "authenticationKey": "from file", "region": 3})");
    setenv("CORVANE_PORT", "1100", 1);
    setenv("CORVANE_TIMEOUT", "5.5", 1);
    // port is set in three places (1000, 1100, 1200) and timeout in two (4, 5.5), so the value
    // that comes out shows which source won.
    Args args({"corvane-relay", "--config", path, "--port", "1200"});
    const auto o = relay::RelayOptions::FromCommandLine(args.argc(), args.argv.data());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->port, 1200) << "a flag beats the environment";
    EXPECT_EQ(o->timeoutSeconds, 5.5) << "the environment beats the file";
    EXPECT_EQ(o->httpPort, 2000) << "the file beats the default";
    EXPECT_EQ(o->authenticationKey, "from file");
    EXPECT_EQ(o->region, 3);
    EXPECT_EQ(o->maxRooms, relay::RelayOptions{}.maxRooms) << "untouched: the default";
}

TEST_F(RelayOptionsTest, BadSettingsSayWhatIsWrong) {
    struct Case {
        std::string json;
        std::vector<std::string> flags;
        std::string message;
    };
    const Case cases[] = {
        {R"({"port": "x", "authenticationKey": "k"})", {}, "field \"port\""},
        {R"({"port": 1)", {}, "not valid JSON"},
        {R"({"port": 1})", {}, "no authenticationKey"},
        {R"({"authenticationKey": "k", "link": "kcp"})", {}, "link must be enet or tcp"},
        {R"({"authenticationKey": "k"})", {"--public-address", "a/b"}, "publicAddress"},
        {R"({"authenticationKey": "k", "balancer": "http://lb:7070"})", {}, "balancerKey"},
        {R"({"authenticationKey": "k"})", {"--port", "seven"}, "port"},
        {R"({"authenticationKey": "k", "maxPlayersPerRoom": 5000})", {}, "maxPlayersPerRoom"},
        {R"({"authenticationKey": "k", "balancer": "http://lb:7070",
             "balancerKey": "pasture relay registration", "bindAddress": "0.0.0.0"})",
         {}, "CORVANE_BALANCER_KEY"},
    };
    for (const auto& c : cases) {
        const auto path = Config(c.json);
        std::vector<std::string> text{"corvane-relay", "--config", path};
        text.insert(text.end(), c.flags.begin(), c.flags.end());
        Args args(text);
        // A refusal has to be a std::runtime_error whose text contains the case's message. Just a
        // fragment is compared, so the wording around it may change.
        try {
            relay::RelayOptions::FromCommandLine(args.argc(), args.argv.data());
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.json << ": " << e.what();
        }
    }
}

TEST_F(RelayOptionsTest, TheShippedBalancerKeyIsUsedOnlyOnThisMachineOrWhenAllowed) {
    const std::string shipped = R"("authenticationKey": "k", "balancer": "http://lb:7070",
                                   "balancerKey": "pasture relay registration")";
    struct Case {
        std::string json;
        bool starts;
    };
    const Case cases[] = {
        {"{" + shipped + R"(, "bindAddress": "0.0.0.0"})", false},
        {"{" + shipped + R"(, "bindAddress": "0.0.0.0", "allowShippedKey": true})", true},
        {"{" + shipped + R"(, "bindAddress": "127.0.0.1"})", true},
        {R"({"authenticationKey": "k", "balancer": "http://lb:7070", "balancerKey": "own"})", true},
        {R"({"authenticationKey": "k", "balancerKey": "pasture relay registration"})", true},
    };
    for (const auto& c : cases) {
        Args args({"corvane-relay", "--config", Config(c.json)});
        bool started = true;
        try {
            relay::RelayOptions::FromCommandLine(args.argc(), args.argv.data());
        } catch (const std::runtime_error&) {
            started = false;
        }
        EXPECT_EQ(started, c.starts) << c.json;
    }
}

}  // namespace
