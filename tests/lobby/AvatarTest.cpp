// Avatars: the choice stored on the device, the arrow switch with its slide, the exchange between
// the two copies through the host, and the match display that shows both choices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "TitleCopy.h"

namespace lobbytest {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test for the copies' settings files.
class SettingsFolder {
public:
    // The process id and the test name keep tests that run at the same time apart. A folder left
    // by an earlier run with the same name is removed first, so no old choice leaks in.
    SettingsFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("pd-lobby-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~SettingsFolder() { fs::remove_all(path_); }
    fs::path File(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// What the settings file on disk holds, read as the next run would read it.
int StoredAvatar(const fs::path& file, int fallback = -1) {
    engine::Log log;
    // Keeps this helper's own log messages out of the test output.
    log.SetEcho(false);
    engine::Prefs prefs(log);
    prefs.Open(file);
    // A missing entry gives -1 by default, which differs from a stored picture 0.
    return prefs.GetInt("avatarID", fallback);
}

// Plays the part of an earlier run that left a choice on the device, so it is called before the
// copies open the file. There is no separate save call: the value is on disk once the local Prefs
// has gone.
void StoreAvatar(const fs::path& file, int id) {
    engine::Log log;
    log.SetEcho(false);
    engine::Prefs prefs(log);
    prefs.Open(file);
    prefs.SetInt("avatarID", id);
}

// Gives each test its own settings folder and reads pictures by sprite name. A test passes files
// from the folder to MakeCopies when the stored choice matters.
class Avatars : public TwoCopies {
protected:
    SettingsFolder folder;

    // Tells a missing image, "(none)", from an image that exists without a picture, which gives an
    // empty string.
    std::string Shown(const engine::Ref<ui::Image>& image) { return image ? image->sprite : "(none)"; }
    void Switch(TitleCopy& copy, int step) {
        copy.In([&] { copy.Avatars()->SwitchAvatar(step); });
    }
};

// Follows two choices, 2 for the host and none for the joining copy, through the exchange in the
// lobby, one switch and the match display.
TEST_F(Avatars, EachCopyShowsItsOwnChoiceAndTheOthersAndTheMatchShowsTheSame) {
    StoreAvatar(folder.File("host.json"), 2);  // the joining copy has never chosen
    MakeCopies(folder.File("host.json"), folder.File("join.json"));
    MeetInLobby();
    if (HasFatalFailure()) return;
    LobbyAvatarDisplay& hostAvatars = *host->Avatars();
    LobbyAvatarDisplay& joinAvatars = *join->Avatars();
    // Each copy's own picture is known locally, but the opponent's has to travel through the host,
    // so the wait is on the two opponent images.
    ASSERT_TRUE(StepUntil([&] {
        return Shown(hostAvatars.opponent_avatar_image) == kAvatars[0] &&
               Shown(joinAvatars.opponent_avatar_image) == kAvatars[2];
    }, 60));
    EXPECT_EQ(Shown(hostAvatars.local_avatar), kAvatars[2]);
    EXPECT_EQ(Shown(joinAvatars.local_avatar), kAvatars[0]) << "no stored id shows picture 0";
    EXPECT_EQ(StoredAvatar(folder.File("join.json")), 0) << "the lobby start stores the id it shows";

    // A switch reaches the other copy at once; the own image changes by the slide only.
    Switch(*join, +1);
    EXPECT_EQ(StoredAvatar(folder.File("join.json")), 1);
    EXPECT_EQ(Shown(joinAvatars.local_avatar), kAvatars[0]);
    EXPECT_EQ(Shown(joinAvatars.side_avatar), kAvatars[1]);
    // A step of +1 sets the incoming picture 300 to the left of the current one, and the slide
    // brings it in from there.
    EXPECT_EQ(joinAvatars.side_avatar->transform().localPosition.x, -300);
    ASSERT_TRUE(StepUntil([&] { return Shown(hostAvatars.opponent_avatar_image) == kAvatars[1]; }, 10));
    EXPECT_FALSE(joinAvatars.can_switch);
    Switch(*join, +1);  // during the slide: ignored
    EXPECT_EQ(StoredAvatar(folder.File("join.json")), 1);
    // A little longer than the slide, after which switching is allowed again and both images are
    // back at their resting places.
    StepSeconds(0.35);
    EXPECT_TRUE(joinAvatars.can_switch);
    EXPECT_EQ(Shown(joinAvatars.local_avatar), kAvatars[1]);
    EXPECT_EQ(joinAvatars.local_avatar->transform().localPosition, Vector3(0, 0, 0));
    EXPECT_EQ(joinAvatars.side_avatar->transform().localPosition.x, 0);

    // Into the match: both displays show the same two pictures, each from its own side.
    host->PressReady();
    join->PressReady();
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Game" && join->Scene() == "Game"; }));
    StepBoth(2);
    // From the host's seat its own picture is 2 and the other's is 1; from the joining seat the
    // two change places.
    for (auto [copy, mine, theirs] : {std::tuple{host.get(), 2, 1}, std::tuple{join.get(), 1, 2}}) {
        auto* frames = copy->engine.FindAll<ProfilePictureManager>().front();
        EXPECT_EQ(Shown(frames->myPFP), kAvatars[static_cast<size_t>(mine)]);
        EXPECT_EQ(Shown(frames->opponentPFP), kAvatars[static_cast<size_t>(theirs)]);
    }
}

// Starts on the last picture, so the first step forward already has to wrap.
TEST_F(Avatars, TheArrowsWrapAroundTheList) {
    StoreAvatar(folder.File("host.json"), 3);
    MakeCopies(folder.File("host.json"));
    host->Create();
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && host->Avatars(); }));
    StepBoth();
    struct WrapCase {
        int step;
        int stored;
    };
    // With four pictures and 3 stored, the steps go 3 to 0, back to 3, on to 2, and up to 3 again,
    // which crosses the end in both directions.
    for (const WrapCase c : {WrapCase{+1, 0}, WrapCase{-1, 3}, WrapCase{-1, 2}, WrapCase{+1, 3}}) {
        Switch(*host, c.step);
        EXPECT_EQ(StoredAvatar(folder.File("host.json")), c.stored) << "step " << c.step;
        // Lets the slide finish; a switch during it would be ignored and the next case would start
        // from the wrong picture.
        StepSeconds(0.35);
        EXPECT_EQ(Shown(host->Avatars()->local_avatar), kAvatars[static_cast<size_t>(c.stored)]);
    }
}

// Sends two commands that the arrows could not produce and checks that the host's pictures stay as
// they were.
TEST_F(Avatars, AnAnnouncementThatNamesAnotherPlayerOrAnUnknownPictureChangesNothing) {
    MakeCopies();
    MeetInLobby();
    if (HasFatalFailure()) return;
    StepBoth(10);
    LobbyAvatarDisplay& hostAvatars = *host->Avatars();
    const std::string before = Shown(hostAvatars.opponent_avatar_image);
    const uint32_t hostPlayer = host->Own()->GetNetId();
    // The joining copy names the host's player as the one whose picture changes. Picture 3 is
    // valid, so the player id is the sole reason for the refusal.
    join->In([&] { join->Avatars()->SendCommand<&LobbyAvatarDisplay::PFP>(hostPlayer, 3); });
    StepBoth(5);
    EXPECT_TRUE(host->engine.log().Contains("LobbyAvatarDisplay.PFP refused", engine::LogLevel::Warning));
    EXPECT_EQ(host->In([] { return ProfilePictureManager::myPFPSprite.Get(); }), kAvatars[0]);

    const uint32_t joinPlayer = join->Own()->GetNetId();
    // Now the player is the sender's own and the picture is wrong, which tests the other half of
    // the check by itself.
    join->In([&] { join->Avatars()->SendCommand<&LobbyAvatarDisplay::PFP>(joinPlayer, 99); });
    StepBoth(5);
    EXPECT_EQ(Shown(hostAvatars.opponent_avatar_image), before) << "an id outside the list";
}

// Covers two ways into the match scene without an exchange in a lobby: the tutorial, which drops
// the frames, and a direct load, which keeps them without pictures.
TEST_F(Avatars, TheTutorialMatchRemovesBothFramesAndAMatchBeforeAnyExchangeShowsThemEmpty) {
    MakeCopies();
    host->In([&] { host->Root()->StartTutorial(); });
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Game"; }));
    StepBoth(2);
    EXPECT_EQ(host->engine.Find("MyFrame"), nullptr);
    EXPECT_EQ(host->engine.Find("OpponentFrame"), nullptr);

    // A match display whose copy never took part in an exchange.
    join->In([&] { join->engine.LoadScene("Game"); });
    StepBoth(2);
    auto* frames = join->engine.FindAll<ProfilePictureManager>().front();
    // Empty and not "(none)": the image is there, but no sprite was set.
    EXPECT_EQ(Shown(frames->myPFP), "");
    EXPECT_EQ(Shown(frames->opponentPFP), "");
}

}  // namespace
}  // namespace lobbytest
