// A cloud slot's picture beside its state: the storage upload's second part
// is stored with the state, the slot list names its download address and the
// address gives its bytes; a picture far past a screen's PNG, or one that is
// no PNG, is refused with the whole upload (the slot keeps what it had); and
// an upload of an older app, without a picture, still lists and downloads,
// with no picture of an earlier state beside it.
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace cloud_picture_tests
{
const std::string kForm = "application/x-www-form-urlencoded";

using servertest::SlotPicture;

class CloudPicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Running()) << services.Error();
        auto r = client.Post("/account/signin", "first=pia&second=pw-pia", kForm);
        ASSERT_TRUE(r && r->status == 200);
        token = servertest::DataMember(r->body, "token");
        auto made = client.Post("/data/saves", Auth(), "platform=1&language=en&marked=False&slot=0", kForm);
        ASSERT_TRUE(made && made->status == 200) << (made ? made->body : "");
        slot = servertest::DataMember(made->body, "id");
    }

    httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token}}; }

    // The app's upload: the storage key, the storage post (the picture as its
    // second part when given; `again` names a part sent twice), the record's
    // update. The storage post's status.
    int Upload(const std::string& state, const std::string* picture, const char* again = nullptr)
    {
        auto lookup = client.Get(("/data/saves/" + slot).c_str(), Auth());
        EXPECT_TRUE(lookup && lookup->status == 200);
        if (!lookup) return -1;
        httplib::MultipartFormDataItems parts = {{"id", slot, "", ""},
                                                 {"key", servertest::DataMember(lookup->body, "key"), "", ""},
                                                 {"file", state, slot, "application/octet-stream"}};
        if (picture) parts.push_back({"picture", *picture, slot + ".png", "image/png"});
        for (const httplib::MultipartFormData& part : httplib::MultipartFormDataItems(parts))
            if (again && part.name == again) parts.push_back(part);
        auto stored = client.Post("/data/storage", parts);
        if (!stored) return -1;
        if (stored->status != 200) return stored->status;
        httplib::Headers put = Auth();
        put.emplace("X-Http-Method", "PUT");
        auto updated = client.Post(("/data/saves/" + slot).c_str(), put, "id=" + slot + "&digest=d&slot=0&time=1&platform=1&language=en&marked=False", kForm);
        EXPECT_TRUE(updated && updated->status == 200 && servertest::DataMember(updated->body, "status") == "stored");
        return stored->status;
    }

    // The slot list's download addresses of the slot, as paths on this server ("" for none).
    void Listed(std::string& state, std::string& picture)
    {
        auto list = client.Get("/data/saves", Auth());
        ASSERT_TRUE(list && list->status == 200);
        ASSERT_NE(list->body.find("\"picture\":"), std::string::npos) << "every listed slot says whether it has a picture: " << list->body;
        state = PathOf(servertest::DataMember(list->body, "url"));
        picture = PathOf(servertest::DataMember(list->body, "picture"));
    }
    std::string Download(const std::string& path)
    {
        auto r = client.Get(path.c_str());
        EXPECT_TRUE(r && r->status == 200) << path;
        return r ? r->body : "";
    }
    std::string PathOf(const std::string& url) const { return url.empty() ? url : url.substr(services.Base().size()); }

    servertest::LocalServices services;
    httplib::Client client{"127.0.0.1", services.Port()};
    std::string token, slot;
};

TEST_F(CloudPicture, GoesUpWithItsStateAndListsAndDownloadsBesideIt)
{
    const std::string picture = SlotPicture(100 * 1024);
    ASSERT_EQ(Upload(std::string("state\0one", 9), &picture), 200);
    std::string state, shown;
    ASSERT_NO_FATAL_FAILURE(Listed(state, shown));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(Download(state), std::string("state\0one", 9));
    EXPECT_EQ(Download(shown), picture) << "the picture, byte for byte";

    // The next upload's picture replaces it; the earlier one's address gives nothing.
    const std::string next = SlotPicture(90 * 1024);
    ASSERT_EQ(Upload("state two", &next), 200);
    std::string state2, shown2;
    ASSERT_NO_FATAL_FAILURE(Listed(state2, shown2));
    EXPECT_EQ(Download(shown2), next);
    auto earlier = client.Get(shown.c_str());
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->status, 404);
}

// What is refused leaves the slot as its last upload made it.
TEST_F(CloudPicture, FarPastAScreensPictureOrNoPngIsRefusedAndTheSlotKeepsWhatItHad)
{
    const std::string picture = SlotPicture(1000);
    ASSERT_EQ(Upload("kept state", &picture), 200);
    const struct
    {
        const char* what;
        std::string picture;
        int status;
        const char* twice; // a part sent a second time
    } refused[] = {
        {"a picture past 512 KiB", SlotPicture(512 * 1024), 413, nullptr},
        {"text where the picture goes", std::string(2000, 'x'), 400, nullptr},
        {"a header cut short", SlotPicture(0).substr(0, 20), 400, nullptr},
        {"a picture wider than any screen", SlotPicture(1000, 5000, 224), 400, nullptr},
        {"a picture without a height", SlotPicture(1000, 320, 0), 400, nullptr},
        {"the state twice", SlotPicture(1000), 400, "file"},
        {"the picture twice", SlotPicture(1000), 400, "picture"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Upload("refused state", &r.picture, r.twice), r.status);
        std::string state, shown;
        ASSERT_NO_FATAL_FAILURE(Listed(state, shown));
        EXPECT_EQ(Download(state), "kept state");
        EXPECT_EQ(Download(shown), picture);
    }
    bool told = false;
    for (const std::string& line : services.LogLines()) told |= line.find("refused 413 POST /data/storage: A cloud slot's picture is at most 512 KiB.") != std::string::npos;
    EXPECT_TRUE(told) << "the log says why";
}

// An older app sends the state alone: the slot lists with an empty picture
// and downloads, and a picture of the state before is not left beside it.
TEST_F(CloudPicture, AnUploadWithoutAPictureListsAndDownloadsWithNone)
{
    ASSERT_EQ(Upload("older app's state", nullptr), 200);
    std::string state, shown;
    ASSERT_NO_FATAL_FAILURE(Listed(state, shown));
    EXPECT_EQ(Download(state), "older app's state");
    EXPECT_TRUE(shown.empty());

    const std::string picture = SlotPicture(1000);
    ASSERT_EQ(Upload("pictured state", &picture), 200);
    ASSERT_NO_FATAL_FAILURE(Listed(state, shown));
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(Upload("older app's state again", nullptr), 200);
    std::string again, none;
    ASSERT_NO_FATAL_FAILURE(Listed(again, none));
    EXPECT_EQ(Download(again), "older app's state again");
    EXPECT_TRUE(none.empty()) << "the picture was of the state before";
    auto earlier = client.Get(shown.c_str());
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->status, 404);
}
// The record is made before its file comes. An app that stopped there left
// no save: the list names none, the record's facts wait for the file, and the
// next upload at that position takes the position in a record of its own.
TEST_F(CloudPicture, ARecordWhoseFileNeverCameIsNoSaveAndItsPositionIsFree)
{
    auto list = client.Get("/data/saves", Auth());
    ASSERT_TRUE(list && list->status == 200);
    EXPECT_EQ(list->body.find(slot), std::string::npos) << "a record without its file is listed: " << list->body;
    httplib::Headers put = Auth();
    put.emplace("X-Http-Method", "PUT");
    auto early = client.Post(("/data/saves/" + slot).c_str(), put, "id=" + slot + "&digest=d&slot=0&time=1&platform=1&language=en&marked=False", kForm);
    ASSERT_TRUE(early);
    EXPECT_NE(early->body.find("\"status\":409"), std::string::npos) << early->body;
    auto again = client.Post("/data/saves", Auth(), "platform=1&language=en&marked=False&slot=0", kForm);
    ASSERT_TRUE(again && again->status == 200) << (again ? again->body : "");
    const std::string first = slot;
    slot = servertest::DataMember(again->body, "id");
    ASSERT_NE(slot, first);
    auto gone = client.Get(("/data/saves/" + first).c_str(), Auth());
    ASSERT_TRUE(gone);
    EXPECT_NE(gone->body.find("\"status\":404"), std::string::npos) << "the record without its file went with the new one: " << gone->body;
    ASSERT_EQ(Upload("the state that came", nullptr), 200);
    std::string state, shown;
    ASSERT_NO_FATAL_FAILURE(Listed(state, shown));
    EXPECT_EQ(Download(state), "the state that came");
}
} // namespace cloud_picture_tests
} // namespace
