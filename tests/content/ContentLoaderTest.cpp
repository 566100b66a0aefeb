/*
 * Checks that the content loader turns the shipped JSON files into one linked data set, and that
 * it refuses a broken set with an error naming the file and the place. The first tests read the
 * shipped folder and follow the links between kinds, recipes, units and skeletons, largely by
 * comparing pointers. The others work on a temporary copy: the fixture fills it before each test,
 * the test spoils one thing, loads and inspects the error, and the folder is removed afterwards.
 * The shipped files are read but not changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>

#include "content/ContentError.h"
#include "content/ContentLoader.h"
#include "content/TemplateNames.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::vector<std::string>& kTemplates = TemplateNames::Shipped();

// Restore copies just these, so a file that a test edits or removes has to be listed here.
const char* const kFiles[] = {"animals.json", "units.json",    "match.json",
                              "codex.json",   "tutorial.json", "sounds.json"};

std::shared_ptr<ContentData> LoadShipped() {
    return ContentLoader::Load(ContentLoader::DefaultFolder(), kTemplates);
}

TEST(ContentLoader, ShippedDataLoadsWithKindsWiredAsAuthored) {
    const auto data = LoadShipped();
    ASSERT_EQ(data->animalTypes.size(), 19u);
    // Ids equal positions, and the rest of the test relies on it by using entity ids as indexes
    // into the list.
    for (size_t i = 0; i < data->animalTypes.size(); ++i)
        EXPECT_EQ(data->animalTypes[i]->EntityID(), static_cast<int>(i));
    EXPECT_EQ(data->animalTypes[15]->Name(), "Wolf");

    std::vector<std::string> dealt;
    for (const auto& kind : data->base_animal_types) dealt.push_back(kind->Name());
    EXPECT_EQ(dealt, (std::vector<std::string>{"Sheep", "Bull", "Egg", "Cow", "Capybara"}));
    EXPECT_EQ(data->base_animal_types[1], data->FindKind("Bull"))
        << "the dealt kind is the listed object";

    // Recipes lead to the data set's own kind objects, in the authored order.
    const auto& kinds = data->animalTypes;
    // Holds entity ids. The row {0, 12, 2} reads: kind 12 merged into kind 0 gives kind 2. The
    // target is the one asked, so the two directions of a pair get a row each, as {3, 6, 16} and
    // {6, 3, 16} do.
    struct Merge {
        int target, partner, result;
    };
    const Merge merges[] = {{0, 0, 1},    {0, 12, 2},   {0, 1, 2},   {1, 0, 2},
                            {12, 0, 2},   {3, 6, 16},   {6, 3, 16},  {7, 7, 8},
                            {10, 10, 11}, {17, 17, 18}, {13, 13, 14}};
    for (const auto& m : merges) {
        std::shared_ptr<AnimalType> result;
        EXPECT_TRUE(kinds[m.target]->CanMergeWith(*kinds[m.partner], result))
            << kinds[m.partner]->Name() << " into " << kinds[m.target]->Name();
        // Pointers are compared, so a copy of the right kind with the same name would fail.
        EXPECT_EQ(result, kinds[m.result])
            << kinds[m.partner]->Name() << " into " << kinds[m.target]->Name();
    }
    std::shared_ptr<AnimalType> none;
    EXPECT_FALSE(kinds[9]->CanMergeWith(*kinds[12], none)) << "cows take no capybara";

    // Cows and capybaras hold their cell; the chicken kinds walk at the chicks' speed.
    for (int id : {9, 10, 11, 12, 13, 14}) EXPECT_LE(kinds[id]->Speed(), 0) << kinds[id]->Name();
    for (int id : {6, 7, 8}) EXPECT_GT(kinds[id]->Speed(), 0) << kinds[id]->Name();
    EXPECT_EQ(kinds[3]->SkeletonData(), data->FindSkeleton("bull"));
    EXPECT_EQ(kinds[3]->SkeletonData()->Duration("jump"), 1.0f);

    const auto& board = data->match.board;
    EXPECT_EQ(board.gridMap, Vector2Int(5, 8));
    EXPECT_EQ(board.Yboundary, Vector2(-6, 6));
    EXPECT_EQ(data->match.hand.slots, 6);
    EXPECT_EQ(data->match.hand.spawn_interval, 3.0f);
    EXPECT_EQ(data->match.startingHealth, 20);

    const auto& cow = data->units.cow;
    ASSERT_EQ(cow.applyBuffs.size(), 2u);
    EXPECT_EQ(cow.applyBuffs[0].buffName, "H");
    EXPECT_GE(cow.applyBuffs[0].timeLeft, 99999.0f) << "the health buff lasts";
    EXPECT_EQ(cow.MilkSpawnCoordinate.size(), 3u);
    EXPECT_EQ(data->units.dragon.cottonBallOfSheeps, kinds[2]);
    const auto* ball = data->units.FindTemplate("CottonBallOfSheepsUnit");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->dragonTypes,
              (std::vector<std::shared_ptr<AnimalType>>{kinds[16], kinds[17], kinds[18]}));
    EXPECT_TRUE(data->units.FindTemplate("SheepUnit")->dragonTypes.empty());
    EXPECT_TRUE(data->units.FindTemplate("WolfUnit")->dragonTypes.empty());

    ASSERT_EQ(data->codex.size(), 6u);
    for (const auto& family : data->codex) {
        EXPECT_EQ(family.mergeStages.size(), 3u) << family.family;
        EXPECT_LE(family.recipe.size(), 3u) << family.family;
    }
    EXPECT_EQ(data->codex[1].animalEntries[0].effect, "Zig-zags across the lanes");
    EXPECT_EQ(data->tutorial.firstTutorialCanvases.size(), 7u);
    EXPECT_EQ(data->tutorial.capybara, kinds[12]);
    EXPECT_EQ(data->tutorial.enemySpawnPoints[0], Vector3(-2, 5, 0));
}

TEST(ContentLoader, TwoLoadsShareNoKind) {
    const auto host = LoadShipped();
    const auto joining = LoadShipped();
    // Kinds start at level 1 in this data; adding 2 gives 3 in the one set and must leave the
    // other at 1.
    host->animalTypes[2]->AddLevel(2);
    EXPECT_EQ(host->animalTypes[2]->Level(), 3);
    EXPECT_EQ(joining->animalTypes[2]->Level(), 1);

    std::shared_ptr<AnimalType> result;
    ASSERT_TRUE(joining->animalTypes[0]->CanMergeWith(*host->animalTypes[12], result))
        << "kinds match by entity id across sets";
    EXPECT_EQ(result, joining->animalTypes[2]) << "a set's recipes lead into that set";
}

// A copy of the shipped files in a fresh temporary folder, for one broken case.
class BrokenData : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // The random number makes it unlikely that two runs at the same time share a folder, which
        // TearDown deletes whole.
        folder_ = fs::temp_directory_path() / ("pd-content-" + std::to_string(seed()));
        fs::create_directories(folder_);
        Restore();
    }
    void Restore() {
        // Overwriting matters because tests call this again over files they have edited; copy_file
        // would otherwise report an error for a file that exists.
        for (const char* file : kFiles)
            fs::copy_file(ContentLoader::DefaultFolder() / file, folder_ / file,
                          fs::copy_options::overwrite_existing);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Edit(const std::string& file, const std::function<void(json&)>& change) {
        // The input stream is a temporary and closes at the end of this statement, before the
        // output stream opens the same file and empties it. The output stream too is gone by the
        // end of its statement, so the text is written out before a load reads it.
        json doc = json::parse(std::ifstream(folder_ / file));
        change(doc);
        std::ofstream(folder_ / file) << doc.dump(2);
    }
    void Write(const std::string& file, const std::string& text) {
        std::ofstream(folder_ / file) << text;
    }

    fs::path folder_;
};

// The id is used as a position, so it must belong to a kind still in the list: past the end of a
// non-const array the library's operator[] adds nulls instead of failing. Use the reference at
// once, since resizing the array can invalidate it.
json& KindAt(json& animals, int id) {
    return animals["animalTypes"][id];
}

TEST_F(BrokenData, EachFaultIsRefusedNamingFileAndField) {
    struct Broken {
        const char* file;
        std::function<void(json&)> change;
        // Matched right after the file name and a colon, so a row may stop at the path or carry on
        // into the wording. A longer text pins down more, such as the unknown name or the two
        // sizes that disagree.
        const char* field;  // as it appears in the message
        const char* why;
    };
    const Broken cases[] = {
        {"animals.json", [](json& j) { KindAt(j, 3)["entityID"] = 4; },
         "animalTypes[3] (Bull).entityID", "an id that is not the kind's position"},
        {"animals.json",
         [](json& j) {
             // Leaves ids 0 to 14, so the remaining ids still equal their positions and the lookup
             // of 15 is what fails.
             auto& kinds = j["animalTypes"];
             kinds.erase(kinds.begin() + 15, kinds.end());
         },
         "animalTypes: no kind at entity id 15", "no tutorial enemy"},
        {"animals.json",
         [](json& j) { KindAt(j, 0)["recipes_animal"][1]["partner_type"] = "Capybarra"; },
         "animalTypes[0] (Sheep).recipes_animal[1].partner_type: unknown kind \"Capybarra\"",
         "a recipe naming an unknown kind"},
        {"animals.json", [](json& j) { KindAt(j, 2).erase("hp_animal"); },
         "animalTypes[2] (Cotton Ball of Sheeps).hp_animal: missing", "a missing field"},
        {"animals.json", [](json& j) { KindAt(j, 9)["speed_animal"] = "0"; },
         "animalTypes[9] (Cow).speed_animal: expected a number", "a number written as text"},
        {"animals.json", [](json& j) { KindAt(j, 4)["hp_animal"] = 7.5; },
         "animalTypes[4] (Charging Bull).hp_animal: expected a whole number",
         "a fraction for an integer"},
        {"animals.json", [](json& j) { KindAt(j, 0)["stationary"] = 0; },
         "animalTypes[0] (Sheep).stationary: expected true or false", "a number for a flag"},
        {"animals.json", [](json& j) { KindAt(j, 16)["prefabToSpawn"] = "GhostUnit"; },
         "animalTypes[16] (Dragonling).prefabToSpawn: template \"GhostUnit\" is not a known "
         "template",
         "a template no builder makes"},
        {"animals.json", [](json& j) { KindAt(j, 5)["skeletonData"] = "unicorn"; },
         "animalTypes[5] (Stampede Bull).skeletonData: unknown skeleton", "an unknown skeleton"},
        {"animals.json", [](json& j) { KindAt(j, 1)["name_animal"] = "Sheep"; },
         "animalTypes[1].name_animal: \"Sheep\" names two kinds", "two kinds of one name"},
        {"match.json", [](json& j) { j["hand"]["spawn_interval"] = 0; },
         "hand.spawn_interval: must be above 0", "a deal interval of 0"},
        {"match.json", [](json& j) { j["hand"]["spawn_interval"] = -3; },
         "hand.spawn_interval: must be above 0", "a negative deal interval"},
        {"match.json",
         [](json& j) {
             // The height becomes 7 - (-6) = 13, while the 8 rows of 1.5 need 12.
             j["board"]["Yboundary"] = {-6, 7};
         },
         "board.Yboundary: max y - min y is 13, not rows x gridSize = 12",
         "rows that do not span y"},
        {"match.json",
         [](json& j) {
             // A sixth column needs 6 x 1.5 = 9 against a width of 7.5; the 8 rows are kept so
             // that the check on y still passes.
             j["board"]["gridMap"] = {6, 8};
         },
         "board.Xboundary: max x - min x is 7.5, not columns x gridSize = 9",
         "columns that do not span x"},
        {"match.json", [](json& j) { j["hand"]["base_animal_types"][2] = "Eggs"; },
         "hand.base_animal_types[2]: unknown kind \"Eggs\"", "a dealt kind that does not exist"},
        {"tutorial.json",
         [](json& j) {
             // The y range is -6 to 6 with its middle at 0, so -5 lies on the wrong side.
             j["enemySpawnPoints"][1] = {1, -5, 0};
         },
         "enemySpawnPoints[1]: (1.00, -5.00, 0.00) is not in the enemy half",
         "a point in the own half"},
        {"tutorial.json",
         [](json& j) {
             // y = 0 is the limit itself, which shows that the enemy half starts strictly above
             // it.
             j["enemySpawnPoints"][0] = {-2, 0, 0};
         },
         "enemySpawnPoints[0]", "a point on the middle line"},
        {"tutorial.json", [](json& j) { j["firstTutorialCanvases"].erase(6); },
         "firstTutorialCanvases: needs 7 panels", "a missing panel"},
        {"units.json", [](json& j) { j["templates"][14]["animalData"] = "Sheep"; },
         "templates[14] (CapybaraUnit).animalData: kind \"Sheep\" walks", "a capybara that walks"},
        {"units.json", [](json& j) { j["cow"]["applyBuffs"][1]["buffName"] = "speed"; },
         "cow.applyBuffs[1].buffName: must be \"H\" or \"S\"", "an unknown buff"},
        {"units.json", [](json& j) { j["bull"]["jumpAnimationName"] = "leap"; },
         "bull.jumpAnimationName: skeleton \"bull\" of template \"BullUnit\" has no animation "
         "\"leap\"",
         "an animation the skeleton lacks"},
        {"units.json", [](json& j) { j["chicken"]["chickenNoHatchTimerPrefab"] = "EggUnit"; },
         "chicken.chickenNoHatchTimerPrefab", "an egg as the chick"},
        {"units.json", [](json& j) { j["unit"]["fight_sfx"][2] = "fight_9"; },
         "unit.fight_sfx[2]: no sound \"fight_9\" in sounds.json", "a sound that is not made"},
        {"codex.json", [](json& j) { j["entries"][0]["recipe"].push_back("Cow"); },
         "entries[0] (sheep).recipe: at most 3 elements", "four recipe elements"},
        {"codex.json", [](json& j) { j["entries"][3]["animalEntries"][2].erase("effect"); },
         "entries[3] (cow).animalEntries[2].effect: missing", "a stage without its effect"},
        {"sounds.json", [](json& j) { j["music"]["action"][1] = "bgm_action_9"; },
         "music.action[1]: no sound \"bgm_action_9\" in sounds.json", "a track that is not made"},
        {"sounds.json", [](json& j) { j["music"]["menu"] = json::array(); },
         "music.menu: has no track", "a kind of music without a track"},
        {"sounds.json", [](json& j) { j.erase("music"); }, "music: missing", "no music"},
    };
    for (const auto& c : cases) {
        // Starting from good files gives each row a single fault; without this the edits would
        // pile up and an earlier one could be reported instead.
        Restore();
        Edit(c.file, c.change);
        try {
            ContentLoader::Load(folder_, kTemplates);
            // Marks the test as failed but does not leave it, so the remaining rows still run.
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file(), c.file) << c.why;
            EXPECT_NE(std::string(e.what()).find(std::string(c.file) + ": " + c.field),
                      std::string::npos)
                << c.why << "\n  message: " << e.what();
        }
    }
}

TEST_F(BrokenData, UnreadableFilesAreRefusedNamingTheFile) {
    Write("match.json", "{\"board\": ");
    // The inner handler checks the message, then throws the same error on, because EXPECT_THROW
    // sees its type only if it leaves the block.
    EXPECT_THROW(
        {
            try {
                ContentLoader::Load(folder_, kTemplates);
            } catch (const ContentError& e) {
                // rfind with position 0 can match only at the start, so this asks whether the
                // message begins with that text; (top) stands where a field path would be.
                EXPECT_EQ(std::string(e.what()).rfind("match.json: (top): is not JSON", 0), 0u)
                    << e.what();
                throw;
            }
        },
        ContentError);

    // Puts match.json right again, so the absent codex.json is the only fault left.
    Restore();
    fs::remove(folder_ / "codex.json");
    try {
        ContentLoader::Load(folder_, kTemplates);
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file(), "codex.json");
        EXPECT_NE(std::string(e.what()).find("cannot be opened"), std::string::npos) << e.what();
    }
}

TEST_F(BrokenData, TemplatesTheBuildersDoNotMakeAreRefused) {
    // A copy, since the shared list is const. The files stay as shipped, so the only mismatch is
    // the name taken out here, and the error must point to the field that uses it.
    std::vector<std::string> withoutMilk = kTemplates;
    std::erase(withoutMilk, "Milk");
    try {
        ContentLoader::Load(folder_, withoutMilk);
        ADD_FAILURE() << "the milk template was not checked";
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(),
                     "units.json: cow.milkPrefab: template \"Milk\" is not a known template");
    }
}

}  // namespace
