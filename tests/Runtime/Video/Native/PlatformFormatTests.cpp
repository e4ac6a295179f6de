// The platform's formats through the kit: MP4 and MOV movies that mp4-make
// encoded at build time (H.264, HEVC, MPEG-4 part 2, ProRes or Motion JPEG
// pictures; an AAC, MP3, ALAC or PCM tone), their tracks, every picture in
// order, and the native loader on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Video/VideoDataProvider.h"
#include "shims/MediaFramework/MediaDecoder.h"
#include "tests/Runtime/Video/Native/NativeTestSupport.h"

using namespace nativetest;

namespace
{
namespace platform_formats
{
// A fixture by its name; without an extension, the MP4 one.
std::string Movie(const std::string& name)
{
    return std::string(VR_WEBM_FIXTURES) + "/" + name + (name.find('.') == std::string::npos ? ".mp4" : "");
}

// mp4-make's picture: red rises from left to right, blue from top to
// bottom, green is 20 + 8 per picture.
struct Expected
{
    int red, green, blue;
};
Expected PictureAt(uint32_t x, uint32_t y, uint32_t width, uint32_t height, int frame)
{
    return {int(x * 255 / (width - 1)), 20 + 8 * frame, int(y * 255 / (height - 1))};
}

struct MovieCase
{
    const char* name;
    uint32_t subType;
    uint32_t soundSubType; // 0: no sound
    uint32_t channels;
};
const MovieCase kMovies[] = {
    {"h264", media::FourCC('a', 'v', 'c', '1'), media::FourCC('m', 'p', '4', 'a'), 2},
    {"mpeg4", media::FourCC('m', 'p', '4', 'v'), 0, 0},
    {"hevc", media::FourCC('h', 'v', 'c', '1'), media::FourCC('.', 'm', 'p', '3'), 2},
    // ProRes says its flavour in the track's tag: the encoder's default is 422 HQ.
    {"prores.mov", media::FourCC('a', 'p', 'c', 'h'), media::FourCC('l', 'p', 'c', 'm'), 2},
    {"mjpeg.mov", media::FourCC('j', 'p', 'e', 'g'), media::FourCC('a', 'l', 'a', 'c'), 1},
};

std::shared_ptr<media::Asset> LoadedAsset(const std::string& path)
{
    std::shared_ptr<media::Asset> asset = media::Asset::Create(path, true);
    asset->LoadValuesAsync({"tracks"}, nullptr);
    media::DrainQueue(media::kQueueLoad);
    return asset;
}
} // namespace platform_formats
} // namespace

using namespace platform_formats;

TEST(PlatformFormats, TheMoviesTracksAndEveryPictureInOrder)
{
    for (const MovieCase& c : kMovies)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<media::Asset> asset = LoadedAsset(Movie(c.name));
        ASSERT_EQ(asset->StatusOfValue("tracks"), media::kKeyLoaded);
        ASSERT_TRUE(asset->IsPlayable());
        const std::vector<media::AssetTrack> video = asset->Tracks(media::kMediaVideo);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].naturalWidth, 64.0);
        EXPECT_EQ(video[0].naturalHeight, 48.0);
        EXPECT_FLOAT_EQ(video[0].nominalFrameRate, 25.0f);
        EXPECT_NEAR(video[0].durationSeconds, 1.0, 1e-3);
        ASSERT_EQ(video[0].formatDescriptions.size(), 1u);
        EXPECT_EQ(video[0].formatDescriptions[0].mediaSubType, c.subType);
        const std::vector<media::AssetTrack> audio = asset->Tracks(media::kMediaAudio);
        ASSERT_EQ(audio.size(), c.soundSubType ? 1u : 0u);
        if (c.soundSubType)
        {
            EXPECT_EQ(audio[0].formatDescriptions[0].mediaSubType, c.soundSubType);
            EXPECT_EQ(audio[0].formatDescriptions[0].channelsPerFrame, c.channels);
            EXPECT_EQ(audio[0].formatDescriptions[0].sampleRate, 44100.0);
        }

        std::unique_ptr<media::AssetReader> reader = media::AssetReader::Create(asset);
        ASSERT_TRUE(reader->StartReading());
        int frame = 0;
        media::Time at;
        while (media::PixelBufferRef picture = reader->CopyNextSampleBuffer(&at))
        {
            SCOPED_TRACE(frame);
            ASSERT_EQ(picture->width, 64u);
            ASSERT_EQ(picture->height, 48u);
            EXPECT_NEAR(at.Seconds(), frame / 25.0, 1e-6);
            // Lossy pictures: each sample point near what was encoded.
            for (uint32_t y : {8u, 24u, 40u})
                for (uint32_t x : {8u, 32u, 56u})
                {
                    const uint8_t* bgra = picture->bgra.data() + y * picture->bytesPerRow + x * 4;
                    const Expected e = PictureAt(x, y, 64, 48, frame);
                    EXPECT_NEAR(bgra[2], e.red, 14) << x << "," << y;
                    EXPECT_NEAR(bgra[1], e.green, 14) << x << "," << y;
                    EXPECT_NEAR(bgra[0], e.blue, 14) << x << "," << y;
                }
            ++frame;
        }
        EXPECT_EQ(frame, 25);
    }
}

TEST(PlatformFormats, EachSoundCodecGivesTheToneItWasMadeOf)
{
    // mp4-make's tone: 440 Hz at a quarter of full scale in every channel,
    // for the movie's second. Decoded with the pictures, it must be that
    // tone again: its level and its 880 zero crossings.
    for (const MovieCase& c : kMovies)
    {
        if (!c.soundSubType) continue;
        SCOPED_TRACE(c.name);
        VideoDataProvider* provider = new (kMemVideo, 8, "tests", __LINE__) VideoDataFileProvider();
        ASSERT_TRUE(provider->Open(core::string(Movie(c.name).c_str()), 0, 0));
        std::unique_ptr<media::MediaDecoder> decoder = media::OpenPlatformDecoder(provider, "file://" + Movie(c.name));
        ASSERT_NE(decoder, nullptr);
        ASSERT_EQ(decoder->GetAudioTracks().size(), 1u);
        std::vector<float> sound;
        dynamic_array<float> taken;
        while (decoder->DecodeNextImage(nullptr, nullptr))
            if (decoder->TakeAudioSamples(0, taken)) sound.insert(sound.end(), taken.begin(), taken.end());
        ASSERT_TRUE(decoder->TakeAudioSamples(0, taken));
        sound.insert(sound.end(), taken.begin(), taken.end());
        const size_t channels = c.channels;
        // Codecs pad the start and the end by up to a few frames of samples.
        ASSERT_GE(sound.size() / channels, 40000u);
        float peak = 0.0f;
        int crossings = 0;
        for (size_t i = channels; i < sound.size(); i += channels)
        {
            peak = std::max(peak, std::fabs(sound[i]));
            if ((sound[i - channels] < 0.0f) != (sound[i] < 0.0f)) ++crossings;
        }
        EXPECT_NEAR(peak, 0.25f, 0.03f);
        EXPECT_NEAR(crossings, 880, 40);
    }
}

TEST(PlatformFormats, PicturesAskedByTimeAfterSeeksEitherWay)
{
    // The item's pictures by time: forwards, back to the start, then back
    // into the middle and past the second key frame (one each second, at 25).
    std::shared_ptr<media::Asset> asset = LoadedAsset(Movie("h264"));
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(asset);
    std::shared_ptr<media::VideoOutput> output = media::VideoOutput::Create({});
    item->AddOutput(output);
    media::DrainQueue(media::kQueueKit);
    ASSERT_EQ(item->GetStatus(), media::kItemReadyToPlay);
    for (int frame : {3, 17, 0, 9, 24, 1})
    {
        SCOPED_TRACE(frame);
        const media::Time at = media::Time::Make((frame + 0.5) / 25.0, 90000);
        ASSERT_TRUE(output->HasNewPixelBufferForItemTime(at));
        media::PixelBufferRef picture = output->CopyPixelBufferForItemTime(at, nullptr);
        ASSERT_NE(picture, nullptr);
        const uint8_t* centre = picture->bgra.data() + 24 * picture->bytesPerRow + 32 * 4;
        EXPECT_NEAR(centre[1], PictureAt(32, 24, 64, 48, frame).green, 3) << "that picture, not a neighbour";
    }
    item->RemoveOutput(output);
}

TEST(PlatformFormats, TheNativeLoaderPlaysAnMP4WithItsSound)
{
    Rig rig(Movie("h264"));
    ASSERT_TRUE(rig.WaitReady()) << (rig.events.errors.empty() ? "" : rig.events.errors[0]);
    EXPECT_EQ(rig.loader().GetWidth(), 64u);
    EXPECT_DOUBLE_EQ(rig.loader().GetFrameRate(), 25.0);
    EXPECT_NEAR(rig.loader().GetDuration(), 1.0, 1e-3);
    EXPECT_EQ(rig.loader().GetNumAudioTracks(), 1u);
    EXPECT_EQ(rig.loader().GetNumAudioChannels(0), 2u);
    EXPECT_TRUE(rig.events.errors.empty());
}

TEST(PlatformFormats, AMovieWhosePicturesDoNotDecodeFailsWithTheDecodingError)
{
    // The container is whole; the pictures' bytes are overwritten.
    std::string movie = ReadBytes(Movie("mpeg4"));
    ASSERT_FALSE(movie.empty());
    const size_t mdat = movie.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    for (size_t i = mdat + 4; i < movie.size() && i < mdat + 4 + 200000 && movie.compare(i, 4, "moov") != 0; ++i)
        movie[i] = char(0xFF);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "platform-formats-undecodable.mp4";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(movie.data(), std::streamsize(movie.size()));
    }
    Rig rig(path.string());
    ASSERT_TRUE(PumpUntil([&] { return !rig.events.errors.empty(); }));
    EXPECT_EQ(rig.events.errors, std::vector<std::string>{"Error decoding file://" + path.string() + "\nCannot Decode"});
    std::filesystem::remove(path);
}
