// The start-up art check: every sprite the shipped content shows has its picture, and a name
// without one stops the program with the file and the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

#include "content/ArtFiles.h"
#include "content/ContentError.h"
#include "content/ContentLoader.h"
#include "content/TemplateNames.h"

namespace {

TEST(ArtFiles, TheShippedContentHasEveryPictureAndAMissingOneIsNamed) {
    const auto folder = ContentLoader::DefaultFolder();
    const auto data = ContentLoader::Load(folder, TemplateNames::Shipped());
    const std::set<std::string> names = ArtFiles::Names(*data, {"slider_knob"});
    EXPECT_TRUE(names.count("card_sheep") && names.count("flock_of_sheep") && names.count("slider_knob"));
    EXPECT_NO_THROW(ArtFiles::Check(folder / ArtFiles::kFolder, names));

    // A copy of the art without one picture.
    std::string pattern = (std::filesystem::temp_directory_path() / "art-check-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path copy = std::filesystem::path(pattern) / "art";
    std::filesystem::copy(folder / ArtFiles::kFolder, copy);
    std::filesystem::remove(copy / "stampede_bull.svg");
    try {
        ArtFiles::Check(copy, names);
        ADD_FAILURE() << "a missing picture passed";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.field(), "stampede_bull");
        EXPECT_NE(std::string(e.what()).find("stampede_bull.svg"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
