// Reading room lists: the array test, the wrapper, and the field checks on text from other machines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "relay/JsonUtilityHelper.h"
#include "relay/Room.h"

namespace {

// Feeds literal JSON text to JsonUtilityHelper::FromJson<Room> and checks its three outcomes: the
// rooms returned, the exception that refuses a whole text, and the tally of elements skipped. This
// two-room text is shared: one test reads it whole and round-trips it, another reuses its first
// element as a known good room.
const char* kTwoRooms =
    R"([{"serverName":"Barn","maxPlayers":2,"serverId":"ABCDE","serverData":"Map 1","hostId":7,)"
    R"("appId":-1,"version":"1.0","clients":[8],"currentPlayers":2,)"
    R"("relayInfo":{"port":7777,"endpointPort":8080,"address":"relay.example","serverRegion":3}},)"
    R"({"serverName":"","maxPlayers":0,"serverId":"FGHJK","serverData":"","hostId":0,"appId":0,)"
    R"("version":"","clients":[],"currentPlayers":0,)"
    R"("relayInfo":{"port":1,"endpointPort":0,"address":"10.0.0.1","serverRegion":0}}])";

TEST(JsonUtilityHelper, ReadsRoomsInArrayOrderWithEveryField) {
    const auto rooms = JsonUtilityHelper::FromJson<Room>(kTwoRooms);
    // Stops the test here on a wrong size, since the checks below index both rooms.
    ASSERT_EQ(rooms.size(), 2u);
    const Room& r = rooms[0];
    EXPECT_EQ(r.serverName, "Barn");
    EXPECT_EQ(r.maxPlayers, 2);
    EXPECT_EQ(r.serverId, "ABCDE");
    EXPECT_EQ(r.serverData, "Map 1");
    EXPECT_EQ(r.hostId, 7);
    EXPECT_EQ(r.appId, -1);
    EXPECT_EQ(r.version, "1.0");
    EXPECT_EQ(r.clients, std::vector<int32_t>{8});
    EXPECT_EQ(r.currentPlayers, 2);
    EXPECT_EQ(r.relayInfo.port, 7777);
    EXPECT_EQ(r.relayInfo.endpointPort, 8080);
    EXPECT_EQ(r.relayInfo.address, "relay.example");
    // The text carries the region as the number 3, so this also pins the enum's numeric value.
    EXPECT_EQ(r.relayInfo.serverRegion, CRVRegions::Europe);
    // Blank strings, zeros and an empty client list still make a valid room.
    EXPECT_EQ(rooms[1].serverId, "FGHJK");
    EXPECT_TRUE(rooms[1].clients.empty());

    // What is written reads back the same.
    const auto again = JsonUtilityHelper::FromJson<Room>(
        nlohmann::json::parse(JsonUtilityHelper::ToJson(rooms)).at("Items").dump());
    // ToJson puts the array inside an object, which FromJson refuses, so only the array under
    // "Items" was read back.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].relayInfo.address, "relay.example");
    EXPECT_EQ(again[0].clients, r.clients);
}

TEST(JsonUtilityHelper, EmptyArrayGivesNoRooms) {
    EXPECT_TRUE(JsonUtilityHelper::FromJson<Room>("[]").empty());
}

TEST(JsonUtilityHelper, RefusesWhatIsNotExactlyAnArray) {
    // A std::string keeps embedded NULs: the explicit length 4 stops "[]\0\0" from shrinking to
    // the acceptable "[]".
    struct Case { std::string text; const char* why; };
    const Case cases[] = {
        {" []", "blank before the bracket"},
        {"[]\n", "line break after the bracket"},
        {"{\"Items\":[]}", "an object"},
        {std::string("[]\0\0", 4), "trailing NUL characters of a short stream"},
        {"", "empty text"},
    };
    for (const auto& c : cases) {
        try {
            JsonUtilityHelper::FromJson<Room>(c.text);
            // Reached only when nothing was thrown; an exception of another type escapes the catch
            // and fails the test.
            ADD_FAILURE() << c.why;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "The input json string is not a Json Array") << c.why;
        }
    }
}

TEST(JsonUtilityHelper, ElementsThatDoNotReadAreLeftOutAndCounted) {
    // Every field's own range is the transport's test (RoomListRecordsTest); here: what is counted.
    const std::string good = nlohmann::json::parse(kTwoRooms)[0].dump();
    JsonUtilityHelper::LeftOut leftOut;
    // Four elements go in: good, an object lacking most fields, the bare number 5, good. Two are
    // kept and two counted.
    const auto rooms = JsonUtilityHelper::FromJson<Room>(
        "[" + good + R"(,{"serverId":"AB"},5,)" + good + "]", &leftOut);
    EXPECT_EQ(rooms.size(), 2u);
    EXPECT_EQ(leftOut.count, 2u);
    // The reason comes from the first bad element; the 5 after it does not replace it.
    EXPECT_NE(leftOut.firstReason.find("'serverName'"), std::string::npos) << leftOut.firstReason;
    // A text that does not parse at all is no list.
    EXPECT_THROW(JsonUtilityHelper::FromJson<Room>(R"([{"serverId":"AB"])"), nlohmann::json::parse_error);
}

}  // namespace
