// The social manager over the social layer: a cancelled login drops the
// pending photo share, a granted one shares the picture flipped top to
// bottom, the publish permission is asked only when missing, and a logout
// that shows a frame late runs the button's refresh a frame late.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "scripts/app/services/SocialManager.h"
#include "shims/ServiceLayer/SocialKit.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/Pictures.h"
#include "tests/support/SmallDisk.h"

namespace
{
namespace social_manager_tests
{
using Kavrim::SocialManager;

// One message on its way to a script, kept as its method name and its argument text.
struct Message
{
    std::string method, text;
};

// Stands in for the delivery: the texts are copied into the vector passed as user data, and the
// message is reported as delivered although no script has run yet. Deliver makes the calls
// afterwards.
SendMessageResult KeepSocial(const NativeToScriptMessage& message, void* user)
{
    static_cast<std::vector<Message>*>(user)->push_back({message.methodName.c_str(), message.argument.text.c_str()});
    return kSendMessageDelivered;
}

// Global because the counter object is created by the script runtime and the tests hold it only as
// a plain Object. SetUp puts it back to 0 for each test.
int g_Refreshes = 0;
struct RefreshCounter : ScriptRuntime::Object
{
    void Refresh() { ++g_Refreshes; }
};

class Social : public ServicesTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<RefreshCounter>("SocialTests", "RefreshCounter").Method<&RefreshCounter::Refresh>("Refresh");
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_Refreshes = 0;
        socialkit::Clear();
        // In place before Start, so that the answer to the manager's initialisation is caught as
        // well.
        SetNativeToScriptDeliveryHook(&KeepSocial, &messages);
        social = static_cast<SocialManager*>(world.AddComponent(world.NewGameObject("GameServices"), AppClass("SocialManager")));
        Call(AppClass("SocialManager"), "Start", social);
        // Hands over what Start set off; without it the manager would not count as initialised in
        // the next check.
        Deliver();
        ASSERT_TRUE(social->initialised);
        // A picture whose every row holds its own row number.
        social->pictureBytes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), 320 * 240 * 3);
        // Row numbers run from 0 to 239 and so fit in a byte, which lets a single byte tell which
        // row it came from.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320 * 3; ++x)
                ScriptRuntime::ArrayAt<uint8_t>(social->pictureBytes, y * 320 * 3 + x) = uint8_t(y);
    }
    void TearDown() override
    {
        // Messages still waiting are drained while the hook and its vector exist. The hook is then
        // removed, because it points into this fixture, which is about to be destroyed.
        DeliverNativeToScriptMessages();
        SetNativeToScriptDeliveryHook(nullptr, nullptr);
        socialkit::Clear();
        ServicesTest::TearDown();
    }
    // The layer's answers, handed to the manager as the message path would.
    void Deliver()
    {
        // Emptied first, so that a message from an earlier call is not handed over twice.
        messages.clear();
        DeliverNativeToScriptMessages();
        for (const Message& m : messages)
            Call(AppClass("SocialManager"), m.method.c_str(), social, {ScriptRuntime::NewString(m.text.c_str())});
    }
    // Counts the layer's recorded calls of one kind since the last Clear, so the numbers in a test
    // add up over its whole run.
    static int Count(const char* what)
    {
        int n = 0;
        for (const socialkit::Call& c : socialkit::Recorded())
            n += c.what == what;
        return n;
    }

    std::vector<Message> messages;
    SocialManager* social = nullptr;
};
} // namespace social_manager_tests
} // namespace

using social_manager_tests::Social;

TEST_F(Social, ACancelledLoginDropsThePendingShare)
{
    social->ShareGameScreenshot();
    EXPECT_TRUE(social->pendingPhotoShare);
    // The first argument marks the login as cancelled, the second is an error text, empty here.
    socialkit::CompleteLogin(true, "");
    Deliver();
    EXPECT_FALSE(social->pendingPhotoShare);
    // A later login shares nothing.
    social->ToggleLogin();
    socialkit::CompleteLogin(false, "");
    Deliver();
    EXPECT_TRUE(Kavrim::SocialManager::IsLoggedIn());
    // Had the share survived the cancelled login, the second login would have gone on to ask for
    // the publish permission or to upload.
    EXPECT_EQ(Count("LogInPublish"), 0);
    EXPECT_EQ(Count("ApiRequest"), 0);
}

TEST_F(Social, ASharedPictureIsFlippedAndThePublishPermissionAskedOnlyOnce)
{
    social->ShareGameScreenshot();
    socialkit::CompleteLogin(false, "");
    Deliver();
    EXPECT_EQ(Count("LogInPublish"), 1) << "no publish permission yet";
    EXPECT_EQ(Count("ApiRequest"), 0);
    // This answers the publish request, not the first login: sharing while logged out takes two
    // rounds before the upload starts.
    socialkit::CompleteLogin(false, "");
    Deliver();
    ASSERT_EQ(Count("ApiRequest"), 1);
    // Row y of the upload must hold row 239 - y of the source, so row 1 holds 238. The first and
    // last rows and one beside the middle are checked, at a byte inside the row and not at its
    // start.
    for (int y : {0, 1, 119, 239})
        EXPECT_EQ(ScriptRuntime::ArrayAt<uint8_t>(social->picture, y * 320 * 3 + 5), uint8_t(239 - y)) << "row " << y;
    // The id given here has to come back in the shared link, right after the fixed prefix.
    socialkit::CompleteUpload("12345", "");
    Deliver();
    ASSERT_EQ(Count("ShareLink"), 1);
    // Titled with the app's name where the player settings name no product.
    EXPECT_EQ(socialkit::Recorded().back().text.rfind(std::string(Kavrim::kSocialPhotoLinkPrefix) + "12345|Kavrim|", 0), 0u)
        << socialkit::Recorded().back().text;

    // Counts are totals: the upload count goes from 1 to 2 with no login completed in between,
    // while the publish count stays at 1.
    social->ShareGameScreenshot();
    EXPECT_EQ(Count("LogInPublish"), 1) << "granted already: uploads at once";
    EXPECT_EQ(Count("ApiRequest"), 2);
}

TEST_F(Social, ALogoutSeenAFrameLateRefreshesTheButtonAFrameLate)
{
    social->ToggleLogin();
    socialkit::CompleteLogin(false, "");
    Deliver();
    ASSERT_TRUE(Kavrim::SocialManager::IsLoggedIn());
    // With a lag the layer still reports a login when ToggleLogin returns, so the pending action
    // cannot run inside that call.
    socialkit::SetLogoutLag(2);
    ScriptRuntime::Object* counter = ScriptRuntime::NewObject(AppClass("RefreshCounter", "SocialTests"));
    social->pendingAction = Kavrim::BoundCallback("System.Action", counter, "Refresh", 0);
    social->ToggleLogin();
    // Nothing straight after the call, one refresh after one frame, and still one after two more:
    // the action is dropped once it has run.
    EXPECT_EQ(social_manager_tests::g_Refreshes, 0);
    RunFrames(1);
    EXPECT_EQ(social_manager_tests::g_Refreshes, 1);
    RunFrames(2);
    EXPECT_EQ(social_manager_tests::g_Refreshes, 1) << "the action runs once";
}

// Two rows of three pixels with three bytes each. The second row, 10 to 18, comes out first, and
// its bytes keep their order: a mirrored row would start with 16, 17, 18.
TEST(FlipPicture, RowsComeOutInReverseOrderWithTheirPixelsInPlace)
{
    const uint8_t in[2 * 3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    uint8_t out[2 * 3 * 3] = {};
    Kavrim::FlipPictureRows(in, out, 3, 2);
    const std::vector<uint8_t> expected = {10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 18), expected);
}

namespace
{
// A folder that is missing or cannot be read ends the loop through the error code instead of
// throwing, so it reads as an empty list. Sorted, because a directory is listed in no fixed order.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// Pictures saved at once each keep a name of their own and are whole files;
// a link at the pictures' folder to a folder is followed, as the saves'
// folder's is, and one to nothing is refused naming it; a full disk leaves
// no picture and says why.
TEST_F(Social, SavedPicturesNeverOverwriteFollowALinkToAFolderAndSayWhyNot)
{
    const std::string folder = platform.persistentDataPath + "/" + Kavrim::kSavedPicturesFolder;
    std::filesystem::remove_all(folder);
    // Counts log lines equal to the whole text, so a message with anything added to it is not
    // counted.
    const auto said = [&](const std::string& text) {
        size_t n = 0;
        for (const auto& line : world.logs) n += line.text == text;
        return n;
    };
    for (int i = 0; i < 3; ++i) social->SavePicture();
    const std::vector<std::string> names = NamesIn(folder);
    // Three in a row: at least two of the same second, under names of their own.
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names)
    {
        EXPECT_EQ(name.rfind("picture-", 0), 0u) << name;
        testsupport::Picture saved;
        std::string error;
        EXPECT_TRUE(testsupport::readPng(folder + "/" + name, saved, error)) << name << ": " << error;
    }

    const std::string elsewhere = platform.persistentDataPath + "/elsewhere";
    // The real folder has to go first, since a link cannot be created under a name that is taken.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    social->SavePicture();
    EXPECT_EQ(NamesIn(elsewhere).size(), 1u) << "the link to a folder was followed";
    // Removes the link itself and leaves the folder it points to.
    std::filesystem::remove(folder);
    // Each case puts something at the pictures' path and names the reason that must end the log
    // line.
    const struct
    {
        const char* what;
        std::function<void()> place;
        const char* reason;
    } refused[] = {
        {"a link to nothing", [&] { std::filesystem::create_directory_symlink(elsewhere + "/gone", folder); }, "it is a symbolic link to nothing"},
        {"a link to a file", [&] { testsupport::writeText(elsewhere + "/file", "mine\n"); std::filesystem::create_symlink(elsewhere + "/file", folder); },
         "it is a symbolic link to what is not a folder"},
        {"a file", [&] { testsupport::writeText(folder, "mine\n"); }, "it is not a folder"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        c.place();
        social->SavePicture();
        // Exactly one line for each refusal. The reasons differ between the cases, so the count
        // does not add up over the loop.
        EXPECT_EQ(said("social: the picture was not saved in " + folder + ": " + c.reason), 1u);
        std::filesystem::remove(folder);
    }

    // A disk of 65536 bytes at the pictures' path. It comes last because the test is skipped where
    // no such disk can be mounted, and by then the other checks have run.
    testsupport::SmallDisk disk(folder, 64 << 10);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk: " << disk.Refusal();
    ASSERT_TRUE(disk.Fill());
    social->SavePicture();
    // Only the file that fills the disk may remain, so a save that fails halfway has to take its
    // own file away again.
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"filler"}) << "no empty picture left";
    EXPECT_EQ(said("social: the picture was not saved in " + folder + ": No space left on device"), 1u);
}
