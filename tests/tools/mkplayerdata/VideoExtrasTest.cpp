// A video clip's webm line: the movie lands in the data file's resource file
// and the clip read back carries its facts; other bytes are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Video/Playback/VideoClip.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/mkplayerdata/VideoExtras.h"

// Writes a description with one VideoClip through the player data writer into a temporary folder
// and checks what comes out. A WebM movie has to land unchanged in a resource file beside the data
// file, and the clip, read again through ReadBack, has to point at those bytes and carry the
// movie's facts. Bytes that are no movie have to fail with a message. The pointer itself is not
// read by the tests: it refers to gPlayerDataVideoExtras so that the code defining it is linked
// in.
[[gnu::used]] static ModuleClassRegistrar* const kVideoExtras = &gPlayerDataVideoExtras;

namespace
{
// The && runs the writer only after the text has parsed, so a bad description does not reach the
// folder.
bool WriteVideoData(const testsupport::TempFolder& folder, const std::string& text, std::string& error)
{
    StartPlayerDataClasses();
    PlayerDataDescription description;
    return ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, folder.root().string(), error);
}
} // namespace

TEST(PlayerDataVideo, MoviesLandInTheResourceFileWithTheirFacts)
{
    testsupport::TempFolder folder("video-data");
    const std::string movie = std::string(VR_WEBM_FIXTURES) + "/basic.webm";
    std::string error;
    const std::string text = "file sharedassets0.assets\nobject 1 VideoClip\n  m_Name intro\n  webm " + movie + "\n";
    ASSERT_TRUE(WriteVideoData(folder, text, error)) << error;
    const std::vector<uint8_t> original = testsupport::readFile(movie);
    EXPECT_EQ(testsupport::readFile(folder.path("sharedassets0.assets.resource")), original);

    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<VideoClip>(), {});
    VideoClip* clip = dynamic_object_cast<VideoClip>(back.object);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->m_ExternalResources.m_Source.c_str(), "sharedassets0.assets.resource");
    // The one movie written starts the resource file, so its offset is 0 and its size is the whole
    // file's.
    EXPECT_EQ(clip->m_ExternalResources.m_Offset, 0u);
    EXPECT_EQ(clip->m_ExternalResources.m_Size, original.size());
    EXPECT_EQ(clip->m_Format, 4);
    EXPECT_EQ(clip->Width, 64u);
    EXPECT_EQ(clip->Height, 48u);
    EXPECT_EQ(clip->m_FrameCount, 250u);
    EXPECT_NEAR(clip->m_FrameRate, 25.0, 1e-4);
    ASSERT_EQ(clip->GetAudioTrackCount(), 1u);
    EXPECT_EQ(clip->m_AudioChannelCount[0], 2u);
    EXPECT_EQ(clip->m_AudioSampleRate[0], 44100u);
    EXPECT_STREQ(clip->m_AudioLanguage[0].c_str(), "fra");
}

TEST(PlayerDataVideo, OtherBytesAreRefused)
{
    testsupport::TempFolder folder("video-data-refused");
    // The name ends in .webm, so the refusal has to come from the content.
    testsupport::writeFile(folder.path("notes.webm"), std::vector<uint8_t>{ 'n', 'o', 't', 'e', 's' });
    std::string error;
    const std::string text = "file sharedassets0.assets\nobject 1 VideoClip\n  webm " + folder.path("notes.webm") + "\n";
    EXPECT_FALSE(WriteVideoData(folder, text, error));
    EXPECT_NE(error.find("is no WebM movie this engine plays"), std::string::npos) << error;
}
