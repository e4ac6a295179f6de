// The files the app keeps for itself (the key table, the controller defaults,
// the service's answers kept on disk, the promotions' manifest), each met
// with the whole hostile table in its place: a damaged one reads as what it
// holds, and one the file rule refuses (a folder, a pipe, a device, a link
// loop, a file past its bound) reads as none, at once: no wait on a pipe, no
// read without end. And the app's writers, onto every place a file may be:
// the file is replaced whole or not at all, never written through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scripts/app/input/ControllerProfileStore.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/KeyTable.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/HostileFiles.h"

namespace
{
namespace app_own_files_tests
{
using ScriptRuntime::String;

class AppOwnFiles : public ServicesTest
{
protected:
    std::string Data(const std::string& name) const { return platform.persistentDataPath + "/" + name; }
    testsupport::TempFolder hostile{"app-own-files"};

    struct Writer
    {
        const char* what;
        // Writes at `path`; false when the writer said it could not.
        std::function<bool(const std::string& path)> write;
        std::string text; // what a written file holds
    };
    // The key table and a kept text (the writer the kept answers and the web
    // pages' copies share).
    std::vector<Writer> Writers()
    {
        AddTextResource("DefaultKeys.txt", R"({"jump": "A"})");
        ScriptRuntime::RunClassConstructor(AppClass("KeyTable"));
        Kavrim::KeyTable::Load(false); // the defaults, no file being there yet
        return {
            {"key table",
             [](const std::string& path) {
                 Kavrim::KeyTable::filePath = ScriptRuntime::NewString(path.c_str());
                 Kavrim::KeyTable::Save();
                 return true;
             },
             "\"jump\""},
            {"kept text",
             [this](const std::string& path) {
                 return CallRaising(AppClass("AppManager"), "WriteTextFile", nullptr,
                                    {ScriptRuntime::NewString(path.c_str()), ScriptRuntime::NewString("kept")}) == nullptr;
             },
             "kept"},
        };
    }
};

TEST_F(AppOwnFiles, TheKeyTableReadsItsDefaultsInPlaceOfARefusedFile)
{
    AddTextResource("DefaultKeys.txt", R"({"jump": "A"})");
    ScriptRuntime::RunClassConstructor(AppClass("KeyTable"));
    const std::string file = ScriptRuntime::StringToUtf8(Kavrim::KeyTable::filePath);
    for (const testsupport::HostileFile& hostileFile : testsupport::HostileFiles(hostile, std::string(R"({"jump": "B"})"), (1 << 20) + 1))
    {
        testsupport::PlaceAt(file, hostileFile);
        Kavrim::KeyTable::Load(false);
        if (hostileFile.reason.empty()) continue;
        String* jump = ScriptRuntime::NewString("jump");
        void* found = ScriptRuntime::DictionaryFind(Kavrim::KeyTable::bindings, &jump);
        ASSERT_NE(found, nullptr) << hostileFile.what;
        auto* names = *static_cast<ScriptRuntime::Array**>(found);
        ASSERT_EQ(ScriptRuntime::GetArrayLength(names), 1) << hostileFile.what;
        EXPECT_EQ(ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<String*>(names, 0)), "A") << hostileFile.what;
    }
}

TEST_F(AppOwnFiles, TheControllerDefaultsAreBuiltInInPlaceOfARefusedFile)
{
    const std::string good = R"({"controllers": {"Pad": {"ButtonA": "7,Jump"}}})";
    for (const testsupport::HostileFile& hostileFile : testsupport::HostileFiles(hostile, good, (1 << 20) + 1))
    {
        testsupport::PlaceAt(platform.persistentDataPath + Kavrim::kProfileDefaultsFile, hostileFile);
        Kavrim::ControllerProfileStore::s_Instance = nullptr;
        Kavrim::ControllerProfileStore* store = Kavrim::ControllerProfileStore::get_Instance();
        String* name = ScriptRuntime::NewString("Pad");
        CallRaising(AppClass("ControllerProfileStore"), "Select", store, {name});
        EXPECT_NE(store->Find(name), nullptr) << hostileFile.what;
    }
}

TEST_F(AppOwnFiles, AKeptAnswerOrAManifestTheRuleRefusesReadsAsNone)
{
    auto* promo = static_cast<Kavrim::PromoStore*>(ScriptRuntime::NewObject(AppClass("PromoStore")));
    promo->folder = ScriptRuntime::NewString(platform.persistentDataPath.c_str());
    const std::string good = R"({"items": []})";
    for (const testsupport::HostileFile& hostileFile : testsupport::HostileFiles(hostile, good, (16 << 20) + 1))
    {
        testsupport::PlaceAt(Data("answer.json"), hostileFile);
        testsupport::PlaceAt(Data(Kavrim::kPromoManifestFile), hostileFile);
        String* answer = Kavrim::AppManager::ReadTextFileIfExists(ScriptRuntime::NewString(Data("answer.json").c_str()));
        String* manifest = promo->ReadManifest();
        if (!hostileFile.reason.empty())
        {
            EXPECT_EQ(answer, nullptr) << hostileFile.what;
            EXPECT_EQ(manifest, nullptr) << hostileFile.what;
        }
        else if (std::string(hostileFile.what) == "flipped" || std::string(hostileFile.what) == "short")
        {
            EXPECT_NE(answer, nullptr) << hostileFile.what << ": damaged bytes read as they are";
        }
    }
}
// The app's writers onto each hostile place: a new name, a file,
// a pipe, a device, a link loop become the new file at once; a link is
// replaced, its file left as it was; a folder stays, and a full disk keeps
// the old file, with nothing left beside either.
TEST_F(AppOwnFiles, TheAppsWritersReplaceTheirFilesWholeOrNotAtAll)
{
    const std::string old = "the earlier file, which a failed write keeps\n";
    const std::vector<Writer> writers = Writers();
    for (const Writer& writer : writers)
    {
        testsupport::TempFolder folder("app-writers");
        const testsupport::HostileTargets targets(folder, old, "file.json");
        for (const testsupport::HostileTarget& target : targets.Targets())
        {
            const std::string what = std::string(writer.what) + " onto " + target.what;
            const bool written = writer.write(target.path);
            const std::string kind = target.what;
            if (kind == "folder" || kind == "full disk")
            {
                EXPECT_EQ(targets.Unchanged(target), "") << what;
                continue;
            }
            EXPECT_TRUE(written) << what;
            struct stat st;
            ASSERT_EQ(lstat(target.path.c_str(), &st), 0) << what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": the file itself, not what stood there";
            EXPECT_NE(testsupport::readText(target.path).find(writer.text), std::string::npos) << what;
            if (kind == "symbolic link")
            {
                EXPECT_EQ(testsupport::readText(folder.path("linked")), old) << what << ": the link's file is left";
            }
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(target.path).parent_path()))
                EXPECT_EQ(entry.path().string(), target.path) << what << ": left beside it";
        }
    }
}
// What stands at the writer's partial name beside the file (left by another,
// or by a write cut short) is the writer's to replace: a link there is not
// written through, a pipe there does not become the file, and a folder there
// fails the write with the old file kept.
TEST_F(AppOwnFiles, WhatStandsAtThePartialNameIsNeverWrittenThrough)
{
    const std::string old = "the earlier file, which a failed write keeps\n";
    for (const Writer& writer : Writers())
        for (const char* kind : {"link to a file elsewhere", "named pipe", "folder"})
        {
            testsupport::TempFolder folder("app-partial");
            const std::string target = folder.path("file.json"), partial = target + ".part", elsewhere = folder.path("elsewhere");
            testsupport::writeText(target, old);
            testsupport::writeText(elsewhere, old);
            int reader = -1;
            if (kind == std::string("link to a file elsewhere"))
            {
                ASSERT_EQ(symlink(elsewhere.c_str(), partial.c_str()), 0);
            }
            if (kind == std::string("named pipe"))
            {
                ASSERT_EQ(mkfifo(partial.c_str(), 0600), 0);
                // Held open, so that a writer that opens the pipe does not wait for ever.
                reader = open(partial.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
            }
            if (kind == std::string("folder")) std::filesystem::create_directory(partial);
            const std::string what = std::string(writer.what) + " beside a " + kind;
            const bool written = writer.write(target);
            if (reader >= 0) close(reader);
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0) << what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": the file is a file";
            EXPECT_EQ(testsupport::readText(elsewhere), old) << what << ": nothing elsewhere is written";
            if (kind == std::string("folder"))
            {
                EXPECT_EQ(testsupport::readText(target), old) << what;
                continue;
            }
            EXPECT_TRUE(written) << what;
            EXPECT_NE(testsupport::readText(target).find(writer.text), std::string::npos) << what;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(partial))) << what << ": nothing left at the partial name";
        }
}
} // namespace app_own_files_tests
} // namespace
