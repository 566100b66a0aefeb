/*
 * Checks that settings survive being written and read back, and what happens when the file is
 * missing, damaged, nested too deep or left over from an unfinished save. Each file test works in
 * its own temporary folder, and restarts are played by opening a second Prefs on the same path.
 * The captured log is part of the result, since the number of warnings shows whether a problem was
 * reported once, repeatedly or not at all.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/engine/Prefs.h"

namespace fs = std::filesystem;

namespace {

struct PrefsFiles : ::testing::Test {
    PrefsFiles() {
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        // mkdtemp writes the generated name over the X characters, so it needs a buffer it may
        // change, not a constant string.
        folder = mkdtemp(pattern.data());
        // The subfolder isn't created here, so a test that doesn't make it relies on the first
        // write to do so.
        file = folder / "pasture-duel" / "settings.json";
        log.SetEcho(false);
        log.StartCapture();
    }
    ~PrefsFiles() override { fs::remove_all(folder); }
    // Counts since the last ClearCapture; the comparison adds 1 for each warning line.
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
    // The first object is gone by now, so these values can only come from the file.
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
    // An empty file, a cut-off object, text that isn't JSON, and valid JSON whose root is an array
    // instead of an object.
    const char* contents[] = {"", "{\"Tutorial\": 1", "not json", "[1, 2]"};
    for (const char* bad : contents) {
        fs::create_directories(file.parent_path());
        // Removes what the previous round set aside, so the later check proves that this round
        // made its own.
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
        // The write that moves the bad file away adds no second warning to the one from opening.
        EXPECT_EQ(Warnings(), 1);

        engine::Prefs reread(log);
        reread.Open(file);
        EXPECT_EQ(reread.GetInt("avatarID"), 2) << bad;
    }
}

// Each value is kept and written back on the next save, so depth is what decides a crash.
std::string Nested(int depth) {
    // The outer object is one level itself, so depth - 1 arrays follow: a depth of 3 gives [[]]
    // under "deep".
    return "{\"Tutorial\": 1, \"deep\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
}

TEST_F(PrefsFiles, AFileNestedTooDeepIsSetAsideWhileOneWithinTheBoundIsKept) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << Nested(100000);
    engine::Prefs prefs(log);
    prefs.Open(file);
    EXPECT_EQ(Warnings(), 1);
    EXPECT_EQ(prefs.GetInt("Tutorial", 0), 0);
    prefs.SetInt("avatarID", 2);
    EXPECT_TRUE(fs::exists(file.string() + ".bad"));

    // Overwrites the file just saved, so the second half starts from a known document 64 levels
    // deep.
    std::ofstream(file) << Nested(64);
    log.ClearCapture();
    engine::Prefs within(log);
    within.Open(file);
    EXPECT_EQ(Warnings(), 0);
    EXPECT_EQ(within.GetInt("Tutorial"), 1);
    within.SetInt("avatarID", 2);
    engine::Prefs reread(log);
    reread.Open(file);
    // The save wrote back a key that nobody asked for, and reading it again shows the nesting
    // survived.
    EXPECT_TRUE(reread.HasKey("deep"));
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(PrefsFiles, OpeningRemovesTemporaryFilesOfSavesThatNeverFinished) {
    fs::create_directories(file.parent_path());
    // The age separates a save that was abandoned from one that may still be running in another
    // process.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    const auto make = [&](const std::string& name, bool stale) {
        std::ofstream(file.parent_path() / name) << "{";
        if (stale) fs::last_write_time(file.parent_path() / name, old);
    };
    make("settings.json.a1B2c3", true);
    make("settings.json.ZZZZZZ", true);
    make("settings.json.q7Rt2x", false);   // a save of another copy, under way
    make("settings.json.bad", true);       // what an earlier bad file was kept as
    make("settings.json.abcdefg", true);   // not a name a save makes
    make("other.json.a1B2c3", true);
    engine::Prefs prefs(log);
    prefs.Open(file);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        left.insert(entry.path().filename().string());
    // Only the first two are removed: they are old and named after this file with exactly six
    // characters added. Too young, too long, too short or belonging to another file means it
    // stays.
    EXPECT_EQ(left, (std::set<std::string>{"settings.json.q7Rt2x", "settings.json.bad",
                                           "settings.json.abcdefg", "other.json.a1B2c3"}));
}

TEST_F(PrefsFiles, AMissingFileGivesDefaultsAndTheDefaultPathFollowsXdg) {
    engine::Prefs prefs(log);
    prefs.Open(file);
    EXPECT_EQ(Warnings(), 1);
    EXPECT_FALSE(prefs.HasKey("Tutorial"));
    prefs.SetInt("Tutorial", 1);
    EXPECT_TRUE(fs::exists(file));
    // Nothing was there to set aside, so the first write makes only the settings file.
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));

    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned, and the old value is
    // needed for restoring afterwards.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(engine::Prefs::DefaultPath(), file);
    // The environment is shared by the whole process, so an unset variable is unset again instead
    // of being left empty.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// Open is never called, so values live in memory only, and the silent log shows this isn't treated
// as a missing file.
TEST(PrefsMemory, WithoutAPathNothingIsWritten) {
    engine::Log log;
    engine::Prefs prefs(log);
    prefs.SetInt("Tutorial", 1);
    EXPECT_EQ(prefs.GetInt("Tutorial"), 1);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
