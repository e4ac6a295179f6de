// The clip's and the player's stored forms: round trips in both byte orders
// and through the type tree, and damaged copies read without harm.
#include "tests/Runtime/Video/Playback/PlayerTestSupport.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace playertest;

namespace
{
// Writes clips and players to bytes, reads them into other objects and compares the fields. A kind
// picks the way back: 0 reads the bytes as written, 1 reads them in swapped byte order and 2 goes
// through the type tree recorded while writing. Writing and reading must be given the same flags,
// or the bytes are misread. FillClip supplies a clip with distinct values and ExpectSameClip
// compares two clips; the last test damages the bytes and asks only that reading survives.
void FillClip(VideoClip& clip)
{
    clip.SetName("intro");
    clip.m_OriginalPath = "Assets/intro.webm";
    clip.m_ProxyWidth = 32;
    clip.m_ProxyHeight = 18;
    clip.Width = 1920;
    clip.Height = 1080;
    clip.m_FrameRate = 29.97;
    // Needs more than 32 bits: cut to 32 it would read back as 2. The resource offset below is
    // chosen the same way.
    clip.m_FrameCount = 0x100000002ull;
    clip.m_Format = 4;
    // The three tracks differ in channels, rate and language, so entries that were swapped or
    // repeated show up.
    for (uint16_t channels : { 2, 6, 1 })
        clip.m_AudioChannelCount.push_back(channels);
    for (uint32_t rate : { 44100u, 48000u, 22050u })
        clip.m_AudioSampleRate.push_back(rate);
    for (const char* language : { "eng", "fra", "" })
        clip.m_AudioLanguage.push_back(core::string(language));
    clip.m_ExternalResources.m_Source = "sharedassets0.resource";
    clip.m_ExternalResources.m_Offset = 0x123456789ull;
    clip.m_ExternalResources.m_Size = 4096;
    clip.m_HasSplitAlpha = true;
}

void ExpectSameClip(const VideoClip& a, const VideoClip& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.m_OriginalPath, b.m_OriginalPath);
    EXPECT_EQ(a.m_ProxyWidth, b.m_ProxyWidth);
    EXPECT_EQ(a.m_ProxyHeight, b.m_ProxyHeight);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    // Exact comparison is right here, since storing a double must keep its bits.
    EXPECT_EQ(a.m_FrameRate, b.m_FrameRate);
    EXPECT_EQ(a.m_FrameCount, b.m_FrameCount);
    EXPECT_EQ(a.m_Format, b.m_Format);
    // Has to stop the function: the loop indexes b with a's length.
    ASSERT_EQ(a.GetAudioTrackCount(), b.GetAudioTrackCount());
    for (size_t i = 0; i < a.m_AudioChannelCount.size(); ++i)
    {
        EXPECT_EQ(a.m_AudioChannelCount[i], b.m_AudioChannelCount[i]);
        EXPECT_EQ(a.m_AudioSampleRate[i], b.m_AudioSampleRate[i]);
        EXPECT_EQ(a.m_AudioLanguage[i], b.m_AudioLanguage[i]);
    }
    EXPECT_TRUE(a.m_ExternalResources == b.m_ExternalResources);
    EXPECT_EQ(a.m_HasSplitAlpha, b.m_HasSplitAlpha);
}
} // namespace

TEST_F(PlayerTest, AFreshClipIsFormatSixWithoutSizeOrTracks)
{
    VideoClip& clip = MakeClip(6, "");
    // Produced directly, because MakeClip takes the format as an argument and would hide the
    // default one.
    VideoClip& fresh = *static_cast<VideoClip*>(Object::Produce(TypeOf<VideoClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Puts the clip on the fixture's list along with those from MakeClip.
    clips.push_back(&fresh);
    EXPECT_EQ(fresh.m_Format, 6);
    EXPECT_EQ(fresh.Width, 0u);
    EXPECT_EQ(fresh.Height, 0u);
    EXPECT_EQ(fresh.GetAudioTrackCount(), 0u);
    (void)clip;
}

TEST_F(PlayerTest, ClipsReadBackInEveryByteOrderAndThroughTheTypeTree)
{
    VideoClip& written = MakeClip(4, "");
    FillClip(written);
    // Kind 1 is the one that swaps bytes, for both the write and the read.
    const struct
    {
        int kind;
        uint32_t flags;
    } ways[] = { { 0, 0u }, { 1, uint32_t(kSwapEndianess) }, { 2, 0u } };
    for (const auto& way : ways)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        testsupport::WriteObjectBytes(written, tree, bytes, way.flags);
        // Starts as format 6 with nothing from FillClip in it, so matching values can only have
        // come from the bytes.
        VideoClip& read = MakeClip(6, "");
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, way.kind, tree, way.flags)) << way.kind;
        ExpectSameClip(written, read);
        EXPECT_EQ(read.m_FrameRate, 29.97) << way.kind;
    }
}

TEST_F(PlayerTest, ClipStoredFormIsLaidOutAsRecorded)
{
    VideoClip& clip = MakeClip(4, "");
    clip.SetName("a");
    clip.m_OriginalPath = "xy";
    // 2.5 is exact in binary, so the check at the end can use plain equality.
    clip.m_FrameRate = 2.5;
    clip.m_AudioChannelCount.push_back(2);
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    // The parts listed below add up to 89 bytes; the odd total shows that the end is not padded.
    testsupport::WriteObjectBytes(clip, tree, bytes);
    // name (4 + 1 + 3 padding), original path (4 + 2 + 2), four sizes, the
    // rate at offset 32 with no padding before it, count, format, one
    // channel count (4 + 2 + 2), no rates, no languages, the resource
    // (4 + 0, offset, size), split alpha, no padding after.
    ASSERT_EQ(bytes.size(), 8u + 8 + 16 + 8 + 8 + 4 + 8 + 4 + 4 + 4 + 16 + 1);
    // Offset 32 is 8 for the name, 8 for the path and 16 for the four sizes. Copying the bytes out
    // avoids reading a double through a byte pointer.
    double rate = 0;
    std::memcpy(&rate, bytes.data() + 32, 8);
    EXPECT_EQ(rate, 2.5);
}

TEST_F(PlayerTest, PlayersReadBackTheirSettings)
{
    VideoPlayer& written = MakePlayer();
    VideoClip& clip = MakeClip(4, "x.resource");
    written.m_VideoClip = PPtr<VideoClip>(&clip);
    // This and the other fractions used here are exact in a float, so they compare equal after the
    // round trip.
    written.m_TargetCameraAlpha = 0.25f;
    written.m_TargetMaterialProperty = FastPropertyName::IdOfName("_VideoTex");
    written.m_RenderMode = 3;
    written.m_AspectRatio = 4;
    written.m_DataSource = 1;
    written.m_PlaybackSpeed = 1.5f;
    written.m_AudioOutputMode = 2;
    written.m_Url = "http://127.0.0.1/v.webm";
    written.m_ControlledAudioTrackCount = 2;
    // Emptied first so that the pushes below leave exactly two entries, matching the track count.
    written.m_EnabledAudioTracks.clear();
    written.m_DirectAudioVolumes.clear();
    written.m_DirectAudioMutes.clear();
    written.m_EnabledAudioTracks.push_back(true);
    written.m_EnabledAudioTracks.push_back(false);
    written.m_TargetAudioSources.resize_initialized(2, PPtr<AudioSource>(), true);
    written.m_DirectAudioVolumes.push_back(0.5f);
    written.m_DirectAudioVolumes.push_back(1.0f);
    written.m_DirectAudioMutes.push_back(false);
    written.m_DirectAudioMutes.push_back(true);
    written.m_Looping = true;
    written.m_SkipOnDrop = false;
    written.m_FrameReadyEventEnabled = true;
    for (int kind : { 0, 1, 2 })
    {
        // The owner link is left out for each kind: the player read into already belongs to its
        // own game object.
        const uint32_t flags = (kind == 1 ? uint32_t(kSwapEndianess) : 0u) | kSkipOwnerLinks;
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        testsupport::WriteObjectBytes(written, tree, bytes, flags);
        VideoPlayer& read = MakePlayer();
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree, flags)) << kind;
        EXPECT_EQ(read.m_VideoClip.GetInstanceID(), clip.GetInstanceID());
        EXPECT_EQ(read.m_TargetCameraAlpha, 0.25f);
        // Compared by name, since the id is just a number handed out for it.
        EXPECT_STREQ(FastPropertyName::NameOf(read.m_TargetMaterialProperty), "_VideoTex");
        EXPECT_EQ(read.m_RenderMode, 3);
        EXPECT_EQ(read.m_AspectRatio, 4);
        EXPECT_EQ(read.m_DataSource, 1);
        EXPECT_EQ(read.m_PlaybackSpeed, 1.5f);
        EXPECT_EQ(read.m_AudioOutputMode, 2);
        EXPECT_EQ(std::string(read.m_Url.c_str()), "http://127.0.0.1/v.webm");
        EXPECT_EQ(read.m_ControlledAudioTrackCount, 2u);
        ASSERT_EQ(read.m_EnabledAudioTracks.size(), 2u);
        // Track 1 was written disabled and muted, the opposite of a new track's defaults, so a
        // read that dropped the arrays would fail here.
        EXPECT_FALSE(read.m_EnabledAudioTracks[1]);
        ASSERT_EQ(read.m_DirectAudioMutes.size(), 2u);
        EXPECT_TRUE(read.m_DirectAudioMutes[1]);
        EXPECT_EQ(read.m_DirectAudioVolumes[0], 0.5f);
        EXPECT_TRUE(read.m_Looping);
        EXPECT_FALSE(read.m_SkipOnDrop);
        EXPECT_TRUE(read.m_FrameReadyEventEnabled);
        // Not set by this test: false is what MakePlayer gives.
        EXPECT_FALSE(read.m_PlayOnAwake);
    }
}

TEST_F(PlayerTest, DamagedClipsAndPlayersReadWithoutHarm)
{
    VideoClip& clip = MakeClip(4, "");
    FillClip(clip);
    VideoPlayer& player = MakePlayer();
    player.m_Url = "movie.webm";
    // Gives the player arrays with content, so that damage can hit their lengths as well as their
    // elements.
    player.m_EnabledAudioTracks.resize_initialized(3, true);
    player.m_DirectAudioVolumes.resize_initialized(3, 1.0f);
    for (Object* object : { static_cast<Object*>(&clip), static_cast<Object*>(&player) })
        for (int kind : { 0, 1, 2 })
        {
            // A component's owner link is the object model's business.
            const uint32_t flags = (kind == 1 ? uint32_t(kSwapEndianess) : 0u) | (object == &player ? uint32_t(kSkipOwnerLinks) : 0u);
            TypeTree tree;
            dynamic_array<uint8_t> bytes;
            testsupport::WriteObjectBytes(*object, tree, bytes, flags);
            // One object takes all damaged copies of a kind, so each read also meets whatever the
            // copy before it left behind.
            Object* into = object == &clip ? static_cast<Object*>(&MakeClip(6, "")) : static_cast<Object*>(&MakePlayer());
            testsupport::ForEachDamagedCopy(bytes, "VR_VIDEO_STORED_FUZZ_RUNS", 200, 0x71DEu + uint32_t(kind), [&](const dynamic_array<uint8_t>& damaged) {
                // The result is dropped on purpose: a damaged copy may be refused or accepted, and
                // the test asks only that neither does harm.
                testsupport::ReadObjectStoredBytes(*into, damaged, kind, tree, flags);
                // Null for the clip. A player goes on to CheckConsistency, which has to cope with
                // track counts and array sizes that no longer agree.
                if (VideoPlayer* read = dynamic_object_cast<VideoPlayer>(into))
                    read->CheckConsistency();
            });
        }
}
