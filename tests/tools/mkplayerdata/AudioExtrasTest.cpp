// An audio clip's tone line: the samples land in the data file's resource
// file, one after the other, and the clip read back by the player's reader
// plays them.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cstring>

#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tests/tools/mkplayerdata/WriteDescription.h"
#include "tools/mkplayerdata/AudioExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/mkplayerdata/Score.h"
#include "tests/support/Sound.h"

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

// A score's voices play their notes in turn at the tempo, added up; a rest is
// silence; the clip is as long as the longest voice and stored as a tone is.
TEST(PlayerDataAudio, AScoreRendersItsNotesAtTheirPitchesAndTimes)
{
    testsupport::TempFolder folder("score-data");
    testsupport::writeText(folder.path("tune.txt"), "# a test tune\ntempo 60\nvoice a sine 0.5 0.01 0.01 # soft edges\n"
                                                    "voice b square 0.25\na A4 r\na E5:0.5\nb r:2 A5:1.5\n");
    std::vector<float> mono;
    std::string error;
    ASSERT_TRUE(Score::Render(testsupport::readText(folder.path("tune.txt")), 8000, 600, mono, error)) << error;
    ASSERT_EQ(mono.size(), 8000u * 7 / 2) << "b's 3.5 beats at one a second";
    const auto part = [&](double from, double to) {
        return std::vector<double>(mono.begin() + long(from * 8000), mono.begin() + long(to * 8000));
    };
    EXPECT_NEAR(testsupport::estimateFrequency(part(0.1, 0.9), 8000), 440.0, 1.0);
    EXPECT_LT(testsupport::rootMeanSquare(part(1.0, 2.0)), 1e-6) << "the rest";
    // E5 and A5 together, then A5 alone.
    const std::vector<double> both = part(2.05, 2.45);
    EXPECT_GT(testsupport::powerAt(both, 659.26, 8000), 100 * testsupport::powerAt(both, 600, 8000));
    EXPECT_NEAR(testsupport::estimateFrequency(part(2.6, 3.4), 8000), 880.0, 2.0);

    const std::string text = "file sharedassets0.assets\nobject 1 AudioClip\n  score " + folder.path("tune.txt") + " 8000 2 wav\n";
    ASSERT_TRUE(WriteDescribedPlayerData(folder, text, error)) << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AudioClip>(), {});
    AudioClip* stored = dynamic_object_cast<AudioClip>(back.object);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_Channels, 2);
    EXPECT_EQ(stored->m_Frequency, 8000);
    EXPECT_FLOAT_EQ(stored->m_Length, 3.5f);
    EXPECT_EQ(stored->m_Resource.m_Size, 44u + 8000 * 7 / 2 * 2 * 2);
}

TEST(PlayerDataAudio, MalformedScoresNameTheirLine)
{
    testsupport::TempFolder folder("score-bad");
    const struct
    {
        const char* score;
        const char* says;
    } cases[] = {
        {"tempo 5\n", "line 1: a tempo is"},
        {"voice a organ 0.5\na C4\n", "line 1: a voice is"},
        {"voice a sine 2\n", "line 1: a voice is"},
        {"voice a sine 0.5 0.1\n", "line 1: a voice's attack"},
        {"voice a sine 0.5\nb C4\n", "line 2: 'b' is neither"},
        {"voice a sine 0.5\na H4\n", "line 2: 'H4' is no note"},
        {"voice a sine 0.5\na C4:0\n", "line 2: 'C4:0' is held"},
        {"tempo 10\nvoice a sine 0.5\na C4:64 C4:64\n", "line 3: the score runs past 600 seconds"},
        {"# nothing\n", "the score plays no note"},
    };
    for (const auto& c : cases)
    {
        testsupport::writeText(folder.path("bad.txt"), c.score);
        std::string error;
        const std::string text = "file a\nobject 1 AudioClip\n  score " + folder.path("bad.txt") + " 8000 1 wav\n";
        EXPECT_FALSE(WriteDescribedPlayerData(folder, text, error)) << c.score;
        EXPECT_NE(error.find("line 3: AudioClip field 'score'"), std::string::npos) << c.score << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.score << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(WriteDescribedPlayerData(folder, "file a\nobject 1 AudioClip\n  score " + folder.path("none.txt") + " 8000 1 wav\n", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}
} // namespace
