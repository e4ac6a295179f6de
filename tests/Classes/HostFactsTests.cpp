/*
 * Checks the host layer's small lookups against tables of expected answers, and runs its
 * notification centre, its main-thread queue and its file mark for real. The centre and the queue
 * are shared by the whole process, so the tests that use them empty them first. The locale test
 * changes environment variables and has to put them back before the device facts are reset. Tests
 * that depend on installed fonts or on extended attributes skip themselves where the machine lacks
 * them.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/MainThreadQueue.h"
#include "Classes/NotificationCenter.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VororView.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/HostFolders.h"
#include "tests/support/Files.h"
#include "Classes/Voror/FontLookup.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
// Gives the cosine and sine of the turn: about (0, 1) for 90 degrees and (-1, 0) for 180. The
// cosine of 90 does not come out as an exact zero, so the code under test has to cope with
// rounding.
void Rotation(double degrees, float* a, float* b)
{
    double r = degrees * 3.14159265358979323846 / 180.0;
    *a = float(std::cos(r));
    *b = float(std::sin(r));
}
} // namespace

TEST(OrientationAfterTransformTest, TurnsByTheRotationsAngle)
{
    // The cases form one cycle: +90 leads from 1 to 3, 3 to 2, 2 to 4 and 4 to 1, and -90 leads
    // back. So 4 by 180 passes 1 and ends on 3, and 1 ends on 2 whether turned by 180 or -180.
    struct Case
    {
        int from;
        double degrees;
        int to;
    } cases[] = {{3, 90, 2}, {1, 180, 2}, {4, -90, 2}, {1, 90, 3}, {2, -90, 3}, {4, 180, 3}, {2, 0, 2}, {1, -180, 2}};
    for (const Case& c : cases)
    {
        float a, b;
        Rotation(c.degrees, &a, &b);
        EXPECT_EQ(OrientationAfterTransform(c.from, a, b), c.to) << c.from << " by " << c.degrees;
    }
    EXPECT_EQ(OrientationAfterTransform(3, 0, 0), 3) << "an all-zero transform changes nothing";
    ConsoleCapture console;
    float a, b;
    Rotation(90, &a, &b);
    // 0 is outside the cycle, so it comes back unchanged and the turn is reported in whole
    // degrees. The capture starts just before, which lets the whole output be compared.
    EXPECT_EQ(OrientationAfterTransform(0, a, b), 0);
    EXPECT_EQ(console.Get(), "rotation unhandled: 90\n");
}

TEST(OrientationAfterTransformTest, TransformBetweenOrientationsRoundTrips)
{
    // All 16 pairs, including those with no turn. The two functions must be inverses, so an error
    // in just one shows here; the table above fixes the direction, which an error shared by both
    // would hide.
    for (int from = 1; from <= 4; ++from)
        for (int to = 1; to <= 4; ++to)
        {
            float a, b;
            OrientationTransform(from, to, &a, &b);
            EXPECT_EQ(OrientationAfterTransform(from, a, b), to) << from << " -> " << to;
        }
}

TEST(LaunchImage, NamesFollowScreenScaleSystemAndOrientation)
{
    // The height in a name is the longer side however the screen is turned: 736 x 414 gives 736h.
    // The 375 x 667 screen is named @2x although its query says 3, and 320 x 480 at 1 gets neither
    // a height nor a scale.
    struct Case
    {
        LaunchImageQuery q;
        const char* name;
    } cases[] = {
        {{false, 375, 667, 3, true, 1, true, false}, "LaunchImage-800-667h@2x"},
        {{false, 320, 568, 2, false, 1, true, false}, "LaunchImage-568h@2x"},
        {{true, 1024, 768, 2, true, 3, true, true}, "LaunchImage-700-Landscape@2x~ipad"},
        {{false, 736, 414, 3, true, 3, true, true}, "LaunchImage-800-Landscape-736h@3x"},
        {{false, 320, 480, 1, true, 1, true, false}, "LaunchImage-700"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchImageFileName(c.q), c.name);
}

TEST(LanguageCodes, PrefixesFirstThenTwoLetters)
{
    // The longer prefixes have to be tried first: by its two letters alone zh-Hant-TW would give
    // 6, the code of plain zh, and not 41. Unknown, empty and null tags all give 42.
    struct Case
    {
        const char* tag;
        int code;
    } cases[] = {{"zh-Hant-TW", 41}, {"zh-Hans-CN", 40}, {"zh", 6}, {"pt-BR", 28}, {"iw", 17}, {"xx", 42},
        {"zh-HK", 41}, {"hr", 31}, {"nb-NO", 26}, {"", 42}, {nullptr, 42}};
    for (const Case& c : cases)
        EXPECT_EQ(SystemLanguageCodeFor(c.tag), c.code) << (c.tag ? c.tag : "(null)");
}

TEST(LanguageCodes, TagComesFromTheLocaleEnvironment)
{
    // A LANGUAGE that is not empty wins over LANG, and the first entry of its colon list counts.
    // The encoding after the dot and the modifier after the @ are dropped, and the C locale gives
    // no tag. Of these cases only zh_CN gains a script, which makes it the form that the code
    // table above maps to 40.
    struct Case
    {
        const char* language;
        const char* lang;
        const char* tag;
    } cases[] = {{"", "de_AT.UTF-8", "de-AT"}, {"fr_CA:en", "C", "fr-CA"}, {"", "C.UTF-8", ""}, {"", "zh_TW.UTF-8", "zh-TW"},
        {"", "zh_CN.GB2312", "zh-Hans-CN"}, {"", "sr_RS@latin", "sr-RS"}};
    testsupport::ScopedEnvironment environment;
    // In the usual locale order these two come before LANG, so a value set on the machine running
    // the tests could hide the table's.
    environment.Unset("LC_ALL");
    environment.Unset("LC_MESSAGES");
    for (const Case& c : cases)
    {
        environment.Set("LANGUAGE", c.language);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(LanguageTagFromEnvironment(), c.tag) << c.lang;
    }
    // Restored by hand, since the destructor would run only after the reset below; facts read from
    // then on come from the real environment.
    environment.Restore();
    HostResetDeviceInfo();
}

TEST(DeviceFacts, MachineAndMemory)
{
    HostResetDeviceInfo();
    EXPECT_GE(HostGetProcessorCount(), 1);
    EXPECT_NE(std::string(HostDeviceModel()), "");
    // With a start position of 0, rfind matches only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(SystemInfoGetOperatingSystem().rfind(HostSystemName(), 0), 0u);
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    // 3000 and 4096 give the same figure, so it is not a fixed share of the memory: a quarter of
    // 3000 would be 750.
    EXPECT_EQ(GraphicsMemoryForPhysicalMB(3000), 1024);
    EXPECT_EQ(GraphicsMemoryForPhysicalMB(4096), 1024);
    EXPECT_STREQ(HostAdvertisingIdentifier(), "");
    EXPECT_FALSE(HostAdvertisingTrackingEnabled());
}

TEST(SystemFonts, InstalledFamilyGivesItsFileAndTraits)
{
    // An empty path is how the lookup says that it found nothing, which here tells a machine
    // without the fonts from a wrong answer.
    SystemFontDescription regular = LookupSystemFont("DejaVu Sans", false, false);
    if (regular.path.empty())
        GTEST_SKIP() << "the DejaVu fonts are not installed (scripts/setup installs them)";
    EXPECT_EQ(regular.familyName, "DejaVu Sans");
    EXPECT_EQ(regular.postScriptName, "DejaVuSans");
    EXPECT_FALSE(regular.bold);
    SystemFontDescription bold = LookupSystemFont("DejaVu Sans", true, false);
    EXPECT_TRUE(bold.bold);
    // The bold request must find the bold face's own file, not the regular file marked as bold.
    EXPECT_NE(bold.path, regular.path);

    // A metric-compatible alias stands for the family; any other substitute does not.
    if (!LookupSystemFont("Liberation Sans", false, false).path.empty())
    {
        EXPECT_EQ(LookupSystemFont("Arial", false, false).familyName, "Liberation Sans");
    }
    EXPECT_TRUE(LookupSystemFont("Gulim", false, false).path.empty());

    SystemFontDescription missing = LookupSystemFont("No Such Family Here", false, false);
    EXPECT_TRUE(missing.path.empty());
    EXPECT_TRUE(missing.familyName.empty());
    EXPECT_FALSE(missing.bold || missing.italic);
}

TEST(Notifications, ListenersHearOnlyWhatTheyImplement)
{
    HostNotificationCenter& center = HostNotificationCenter::Default();
    center.RemoveAll();
    // Only the address matters: it identifies the observer when registering and again when
    // removing.
    int token = 0;
    std::vector<std::string> heard;
    AppDelegateListener listener;
    listener.onOpenURL = [&](const HostNotification& n) {
        std::string keys;
        for (const auto& e : n.userInfo)
            keys += e.first + ";";
        heard.push_back(keys);
    };
    RegisterAppDelegateListener(&token, listener);
    EXPECT_EQ(center.ObserverCount(), 1u);
    // The listener has no callback for this one, so the post must pass without effect.
    center.Post(kHostApplicationDidBecomeActive);
    center.Post(kVororOnOpenURL, nullptr, {{"url", "x://y"}, {"annotation", "a"}});
    // The keys come in the order they were posted, not sorted, which would put annotation first.
    EXPECT_EQ(heard, (std::vector<std::string>{"url;annotation;"}));
    center.RemoveObserver(&token);
    center.Post(kVororOnOpenURL);
    EXPECT_EQ(heard.size(), 1u);
}

namespace
{
struct CountingDelegate : RenderPluginDelegate
{
    int inited = 0, resolved = 0, active = 0;
    void mainDisplayInited(VororDisplaySurfaceGLES* s) override
    {
        // The base version registers the delegate with the notification centre, so this delegate
        // hears posts directly as well as through an array.
        RenderPluginDelegate::mainDisplayInited(s);
        ++inited;
    }
    void onFrameResolved() override { ++resolved; }
    void didBecomeActive(const HostNotification&) override { ++active; }
};
// Does not call the base version and so stays unregistered; it hears only what an array forwards.
struct InitOnlyDelegate : RenderPluginDelegate
{
    int inited = 0;
    void mainDisplayInited(VororDisplaySurfaceGLES*) override { ++inited; }
};
} // namespace

TEST(Notifications, ArrayDelegateFansOutInOrder)
{
    HostNotificationCenter::Default().RemoveAll();
    CountingDelegate counting;
    InitOnlyDelegate initOnly;
    RenderPluginArrayDelegate array;
    array.delegateArray = {&counting, &initOnly};
    // Has to come before the post below, because this call is what registers the array and the
    // counting delegate.
    array.mainDisplayInited(nullptr);
    array.onFrameResolved();
    HostNotificationCenter::Default().Post(kHostApplicationDidBecomeActive);
    EXPECT_EQ(counting.inited, 1);
    EXPECT_EQ(initOnly.inited, 1);
    EXPECT_EQ(counting.resolved, 1);
    // The array and the counting delegate both registered; the array forwards too.
    EXPECT_EQ(counting.active, 2);
    // The registered delegates are locals, so they must be out of the centre before they go out of
    // scope.
    HostNotificationCenter::Default().RemoveAll();
}

TEST(MainThreadCalls, RunOnALaterTurnInOrder)
{
    // Calls left by an earlier test would upset the counts that the runs below return.
    HostDiscardMainThreadCalls();
    std::vector<int> order;
    HostPerformOnMainThread([&] {
        order.push_back(1);
        // Queued during a run, this waits for the next one, so the first run returns 2. A call
        // that queues itself again therefore cannot keep one run going for ever.
        HostPerformOnMainThread([&] { order.push_back(3); });
    });
    HostPerformOnMainThread([&] { order.push_back(2); });
    EXPECT_EQ(HostRunMainThreadCalls(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(HostRunMainThreadCalls(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

namespace
{
// The mark backups leave out: set, cleared, and clearing a file without it fails.
TEST(HostFiles, NoBackupMarkIsSetAndCleared)
{
    testsupport::TempFolder folder("no-backup");
    const std::string file = folder.path("save.dat");
    testsupport::writeText(file, "data");
    if (!HostSetNoBackupFlag(file.c_str(), true))
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    char value[8] = {};
    // 5 is the length of "false", stored without a terminator; the zeroed buffer supplies the end
    // that the string comparison needs.
    ASSERT_EQ(5, getxattr(file.c_str(), "user.xdg.robots.backup", value, sizeof value));
    EXPECT_STREQ("false", value);
    EXPECT_TRUE(HostSetNoBackupFlag(file.c_str(), false));
    EXPECT_LT(getxattr(file.c_str(), "user.xdg.robots.backup", value, sizeof value), 0);
    EXPECT_FALSE(HostSetNoBackupFlag(file.c_str(), false)) << "nothing to clear";
    EXPECT_FALSE(HostSetNoBackupFlag(folder.path("missing").c_str(), true));
}
} // namespace

// The generation table, in its order of tests; this machine's model has none.
TEST(DeviceGeneration, ModelsGiveTheirCodes)
{
    // The number after the comma matters: iPad2,4 gives 10 but iPad2,5 gives 15. A model missing
    // from its family gets that family's fallback, such as 10001 for iPhone2,2 or 10003 for
    // iPod4,2, and a name of no known family gives 0.
    const struct
    {
        const char* model;
        int code;
    } kCases[] = {{"iPhone2,1", 3},  {"iPhone2,2", 10001}, {"iPhone5,2", 13},  {"iPhone5,3", 17},  {"iPhone7,2", 21},
                  {"iPhone9,4", 32}, {"iPod4,1", 9},       {"iPod4,2", 10003}, {"iPad2,4", 10},    {"iPad2,5", 15},
                  {"iPad4,6", 20},   {"iPad4,7", 23},      {"iPad5,2", 28},    {"iPad6,5", 10002}, {"iPad7,4", 36},
                  {"x86_64", 0},     {"", 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(DeviceGenerationForModel(c.model), c.code) << c.model;
    EXPECT_EQ(HostDeviceGeneration(), DeviceGenerationForModel(HostDeviceModel()));
}
