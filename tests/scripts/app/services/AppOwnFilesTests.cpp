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
                 // The table says nothing back: written is a file of its own there holding the bindings.
                 struct stat st;
                 return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && testsupport::readText(path).find("\"jump\"") != std::string::npos;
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
// The app's writers onto each hostile place, by the one rule of every writer
// (utils/RegularFile.h): a new name and a file take the new file whole; a
// folder, a pipe, a device, a link (dangling or not), a link loop and a full
// disk are refused and left as they were, with nothing left beside them.
TEST_F(AppOwnFiles, TheAppsWritersReplaceTheirFilesWholeOrRefuseAndLeaveWhatStoodThere)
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
            if (!target.reason.empty())
            {
                EXPECT_FALSE(written) << what;
                EXPECT_EQ(targets.Unchanged(target), "") << what;
                continue;
            }
            EXPECT_TRUE(written) << what;
            struct stat st;
            ASSERT_EQ(lstat(target.path.c_str(), &st), 0) << what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
            EXPECT_NE(testsupport::readText(target.path).find(writer.text), std::string::npos) << what;
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(target.path).parent_path()))
                EXPECT_EQ(entry.path().string(), target.path) << what << ": left beside it";
        }
    }
}
// What stands at a name beside the file (a link, a pipe, a folder: left by
// another, or by a writer of an earlier version) is not the writer's: its
// temporary file takes a name of its own, so that thing is neither written
// through nor removed, and the file is written.
TEST_F(AppOwnFiles, WhatStandsBesideTheFileIsNeverWrittenThroughOrRemoved)
{
    const std::string old = "the earlier file, which a failed write keeps\n";
    for (const Writer& writer : Writers())
        for (const char* kind : {"link to a file elsewhere", "named pipe", "folder"})
        {
            testsupport::TempFolder folder("app-partial");
            const std::string target = folder.path("file.json"), partial = target + ".part", elsewhere = folder.path("elsewhere");
            testsupport::writeText(target, old);
            testsupport::writeText(elsewhere, old);
            if (kind == std::string("link to a file elsewhere"))
            {
                ASSERT_EQ(symlink(elsewhere.c_str(), partial.c_str()), 0);
            }
            if (kind == std::string("named pipe"))
            {
                ASSERT_EQ(mkfifo(partial.c_str(), 0600), 0);
            }
            if (kind == std::string("folder")) std::filesystem::create_directory(partial);
            const std::string what = std::string(writer.what) + " beside a " + kind;
            EXPECT_TRUE(writer.write(target)) << what;
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0) << what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": the file is a file";
            EXPECT_NE(testsupport::readText(target).find(writer.text), std::string::npos) << what;
            EXPECT_EQ(testsupport::readText(elsewhere), old) << what << ": nothing elsewhere is written";
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(partial))) << what << ": what stood beside it stays";
        }
}
} // namespace app_own_files_tests
} // namespace
