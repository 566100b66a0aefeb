// The relay as its own program: started with the shipped settings, found by its log line,
// used by a copy, stopped by a signal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/server/relay/RelayTestClient.h"

namespace {

TEST(RelayProcess, StartsFromItsConfigServesACopyAndStopsOnSigterm) {
    const std::string program = std::string(PD_BINARY_DIR) + "/corvane-relay";
    const std::string config = std::string(PD_SOURCE_DIR) + "/config/relay.json";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "corvane-relay is not built";
    std::ifstream in(config);
    const std::string key = nlohmann::json::parse(in).at("authenticationKey");

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The relay's log line is read from stderr, so stderr becomes the pipe's write end before
        // the program is replaced.
        dup2(err[1], 2);
        close(err[0]);
        // Port 0 lets the kernel choose, so the test can run beside another relay; the real number
        // comes from the log line.
        execl(program.c_str(), program.c_str(), "--config", config.c_str(), "--port", "0",
              "--http-port", "0", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves out the exit handlers and stream buffers the
        // child inherited from the test program.
        _exit(127);
    }
    // With the parent's write end closed, fgets reports end of file if the relay dies early, and
    // the loop below ends instead of blocking.
    close(err[1]);
    FILE* log = fdopen(err[0], "r");
    int port = 0;
    char line[512];
    const std::regex listening(R"(relay listening on enet port (\d+))");
    while (port == 0 && std::fgets(line, sizeof line, log)) {
        std::cmatch m;
        if (std::regex_search(line, m, listening)) port = std::stoi(m[1]);
    }
    ASSERT_GT(port, 0) << "no listening line from the relay";

    relaytest::RelayTestClient copy("enet", port);
    ASSERT_TRUE(relaytest::PumpUntil({&copy}, [&] { return copy.Has(OpCodes::AuthenticationRequest); }));
    copy.Authenticate(key);
    copy.CreateRoom();
    EXPECT_TRUE(relaytest::PumpUntil({&copy}, [&] { return copy.Has(OpCodes::RoomCreated); }));

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The relay has to handle the signal and return 0; being killed by SIGTERM would make
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(relaytest::PumpUntil({&copy}, [&] { return copy.disconnected; }))
        << "links are closed on the way out";
    std::fclose(log);
}

}  // namespace
