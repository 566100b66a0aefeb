#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Prefs.h"

namespace fs = std::filesystem;

namespace {

struct PrefsFiles : ::testing::Test {
    PrefsFiles() {
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        file = folder / "pasture-duel" / "settings.json";
        log.SetEcho(false);
        log.StartCapture();
    }
    ~PrefsFiles() override { fs::remove_all(folder); }
    int Warnings() const {
        int n = 0;
        for (const auto& l : log.Lines()) n += l.level == engine::LogLevel::Warning;
        return n;
    }
    fs::path folder;
    fs::path file;
    engine::Log log;
};

TEST_F(PrefsFiles, ValuesSurviveARestart) {
    {
        engine::Prefs prefs(log);
        prefs.Open(file);
        prefs.SetInt("Tutorial", 1);
        prefs.SetFloat("masterVolume", 0.25f);
    }
    engine::Prefs again(log);
    again.Open(file);
    EXPECT_EQ(again.GetInt("Tutorial"), 1);
    EXPECT_FLOAT_EQ(again.GetFloat("masterVolume", 1), 0.25f);
    EXPECT_TRUE(again.HasKey("Tutorial"));
    EXPECT_EQ(again.GetInt("avatarID", 3), 3);
    EXPECT_EQ(again.GetInt("masterVolume", -1), -1) << "a float read as an integer is absent";
    EXPECT_FLOAT_EQ(again.GetFloat("Tutorial", 0.5f), 0.5f) << "and the other way round";
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "settings.json") << "no temporary file left behind";
}

TEST_F(PrefsFiles, ABadFileIsSetAsideOnceAndTheNextWriteMakesANewOne) {
    const char* contents[] = {"", "{\"Tutorial\": 1", "not json", "[1, 2]"};
    for (const char* bad : contents) {
        fs::create_directories(file.parent_path());
        fs::remove(file.string() + ".bad");
        std::ofstream(file) << bad;
        log.ClearCapture();

        engine::Prefs prefs(log);
        prefs.Open(file);
        EXPECT_EQ(Warnings(), 1) << "'" << bad << "'";
        EXPECT_EQ(prefs.GetInt("Tutorial", 0), 0) << "defaults for '" << bad << "'";
        EXPECT_TRUE(fs::exists(file)) << "untouched until the next write";
        prefs.SetInt("avatarID", 2);
        EXPECT_TRUE(fs::exists(file.string() + ".bad")) << bad;
        EXPECT_EQ(Warnings(), 1);

        engine::Prefs reread(log);
        reread.Open(file);
        EXPECT_EQ(reread.GetInt("avatarID"), 2) << bad;
    }
}

TEST_F(PrefsFiles, AMissingFileGivesDefaultsAndTheDefaultPathFollowsXdg) {
    engine::Prefs prefs(log);
    prefs.Open(file);
    EXPECT_EQ(Warnings(), 1);
    EXPECT_FALSE(prefs.HasKey("Tutorial"));
    prefs.SetInt("Tutorial", 1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));

    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(engine::Prefs::DefaultPath(), file);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(PrefsMemory, WithoutAPathNothingIsWritten) {
    engine::Log log;
    engine::Prefs prefs(log);
    prefs.SetInt("Tutorial", 1);
    EXPECT_EQ(prefs.GetInt("Tutorial"), 1);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
