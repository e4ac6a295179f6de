// An audio clip's tone line: the samples land in the data file's resource
// file, one after the other, and the clip read back by the player's reader
// plays them.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cstring>

#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tests/tools/mkplayerdata/WriteDescription.h"
#include "tools/mkplayerdata/AudioExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

[[gnu::used]] static ModuleClassRegistrar* const kAudioExtras = &gPlayerDataAudioExtras;

namespace
{
TEST(PlayerDataAudio, TonesLandInTheResourceFileAndPlay)
{
    testsupport::TempFolder folder("tone-data");
    std::string error;
    const std::string text = "file sharedassets0.assets\n"
                             "object 1 AudioClip\n  m_Name beep\n  tone 440 0.5 0.2 22050 1 wav\n"
                             "object 2 AudioClip\n  tone 880 0.5 0.5 44100 2 ogg\n";
    // Twice: a second run starts the resource file afresh.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(WriteDescribedPlayerData(folder, text, error)) << error;
    const std::vector<uint8_t> resource = testsupport::readFile(folder.path("sharedassets0.assets.resource"));
    ASSERT_GT(resource.size(), 44u);
    EXPECT_EQ(std::memcmp(resource.data(), "RIFF", 4), 0);
    const size_t wavBytes = 44 + size_t(4410) * 2;
    ASSERT_GT(resource.size(), wavBytes + 4);
    EXPECT_EQ(std::memcmp(resource.data() + wavBytes, "OggS", 4), 0);

    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AudioClip>(), {});
    AudioClip* stored = dynamic_object_cast<AudioClip>(back.object);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->m_Resource.m_Source.c_str(), "sharedassets0.assets.resource");
    EXPECT_EQ(stored->m_Resource.m_Offset, 0u);
    EXPECT_EQ(stored->m_Resource.m_Size, wavBytes);
    EXPECT_EQ(stored->m_Frequency, 22050);
    EXPECT_EQ(stored->m_Channels, 1);
    EXPECT_EQ(stored->m_CompressionFormat, 0);
    EXPECT_FLOAT_EQ(stored->m_Length, 0.2f);

    audiotest::AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    testsupport::writeFile(world.m_Folder.path("sharedassets0.assets.resource"), resource);
    AudioClip* clip = world.MakeClip("sharedassets0.assets.resource");
    clip->m_Resource = stored->m_Resource;
    SoundChannel channel = clip->CreateChannel(true, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_NEAR(clip->m_Sound.GetInstance()->GetLengthMS(), 200.0f, 1.0f);
    channel->Stop();
    // The Ogg tone right after it plays as well.
    AudioClip* ogg = world.MakeClip("sharedassets0.assets.resource");
    ogg->m_Resource.m_Offset = wavBytes;
    ogg->m_Resource.m_Size = resource.size() - wavBytes;
    ogg->m_CompressionFormat = 1;
    SoundChannel oggChannel = ogg->CreateChannel(true, 0);
    ASSERT_TRUE(oggChannel.IsValid());
    EXPECT_NEAR(ogg->m_Sound.GetInstance()->GetLengthMS(), 500.0f, 2.0f);
    oggChannel->Stop();
}

TEST(PlayerDataAudio, MalformedTonesNameTheirLine)
{
    testsupport::TempFolder folder("tone-bad");
    for (const char* line : { "tone 440 0.5 0.25 22050 1", "tone 440 2 0.25 22050 1 wav", "tone 440 0.5 0.25 22050 1 flac",
             "tone 440 0.5 9999 22050 1 wav", "tone 440 0.5 0.25 22050 0 ogg", "tone 440 0.5 0.25 22050 1 wav extra" })
    {
        std::string error;
        EXPECT_FALSE(WriteDescribedPlayerData(folder, std::string("file a\nobject 1 AudioClip\n  ") + line + "\n", error)) << line;
        EXPECT_NE(error.find("line 3: AudioClip field 'tone'"), std::string::npos) << line << ": " << error;
    }
}
} // namespace
