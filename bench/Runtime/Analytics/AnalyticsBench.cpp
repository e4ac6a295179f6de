// The analytics delivery's two hot paths against plain baselines, round by
// round in one run ("ratio" is the middle of the per-round ratios):
// - a 300-event request body built in 512-byte blocks and joined, as the
//   dispatcher builds it, against appending the same texts to one std::string;
// - 10,000 events queued into the event store and their groups saved as
//   session folders, against writing the same lines with plain write calls;
// - a full deviceInfo's JSON line, against writing its members straight with
//   RapidJSON's writer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudJobScheduler.h"
#include "Runtime/Analytics/ConnectEvents.h"
#include "Runtime/Analytics/DataProducer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/ChunkedStringBuilder.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Files.h"

using namespace VororEngine::CloudWebService;
// Each benchmark here times two ways of doing the same work one after the other inside every
// iteration, divides the first time by the second, and reports the median of those quotients as a
// counter. Inputs are made before the clock starts, so building texts, events and folders is not
// measured. The time the library prints covers both sides together, so the counters are the result
// to read. Each timed side includes its own allocations, because the buffers are created between
// the two clock readings.
typedef std::chrono::steady_clock Clock;

namespace
{
// Makes texts that differ by index, so their lengths vary a little. Index 41 gives ts 1700000041
// and level 1 (41 % 40), while index 0 gives the shorter ts 170000000.
std::vector<std::string> EventTexts(int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back("{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":17000000" + std::to_string(i)
            + ",\"name\":\"level_done\",\"custom_params\":{\"level\":" + std::to_string(i % 40) + ",\"score\":12345}}}");
    return texts;
}

// Runs each job on the calling thread before ScheduleJob returns. Saving done through it therefore
// falls inside the timed span, with no worker thread to wait for. Every call reports success.
class InlineBenchScheduler : public ICloudJobScheduler
{
public:
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool ScheduleJob(CloudJobFunc function, void* userData) override
    {
        function(userData);
        return true;
    }
};

void BM_BodyInBlocksAgainstOneString(benchmark::State& state)
{
    // Must come before the first ChunkedStringBuilder, which draws its blocks from a memory label
    // of this manager.
    GetMemoryManager().InitializeIfNeeded(); // as in the player
    const std::vector<std::string> texts = EventTexts(300);
    const std::string header = "{\"appid\":\"0123456789abcdef\",\"userid\":\"fedcba9876543210\",\"sessionid\":\"42\"}";
    std::vector<double> ratios;
    for (auto _ : state)
    {
        // The inner block ends before the time is read, so freeing the builder and the joined
        // string counts towards a, just as freeing the std::string counts towards b.
        Clock::time_point start = Clock::now();
        {
            ChunkedStringBuilder body(512, kMemTempAlloc);
            body << "{\"header\":" << std::string_view(header) << ",\"events\":[";
            for (size_t i = 0; i < texts.size(); ++i)
            {
                // The comma goes before every event but the first, so 300 events get 299 commas
                // and the array has no trailing one. The baseline follows the same rule, which
                // keeps the two bodies equal.
                if (i != 0)
                    body << ",";
                body << std::string_view(texts[i]);
            }
            body << "]}";
            core::string joined = body.ToString();
            benchmark::DoNotOptimize(joined.c_str());
        }
        const double a = testsupport::SecondsSince(start);
        start = Clock::now();
        {
            // No reserve call, so the baseline also pays for growing, as the block builder pays
            // for its blocks and the final join.
            std::string body;
            body += "{\"header\":";
            body += header;
            body += ",\"events\":[";
            for (size_t i = 0; i < texts.size(); ++i)
            {
                if (i != 0)
                    body += ",";
                body += texts[i];
            }
            body += "]}";
            benchmark::DoNotOptimize(body.data());
        }
        const double b = testsupport::SecondsSince(start);
        // Above 1 means the first side was slower: 3 ms against 2 ms gives 1.5. Both times come
        // from the same iteration, so a slow spell of the machine tends to touch both.
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios); // target: within 2
}

void BM_QueueAndSaveAgainstPlainWrites(benchmark::State& state)
{
    // kPerGroup must divide kEvents, since the baseline writes kEvents / kPerGroup whole groups:
    // here 100 groups of 100.
    const int kEvents = 10000, kPerGroup = 100;
    const std::vector<std::string> texts = EventTexts(kEvents);
    std::vector<double> ratios;
    for (auto _ : state)
    {
        // Created anew in each iteration, so no round writes over the files of the one before. The
        // two directories are made before the clock starts.
        testsupport::TempFolder folder("analytics-bench");
        const std::string archive = folder.path("ArchivedEvents");
        const std::string plain = folder.path("plain");
        std::filesystem::create_directories(archive);
        std::filesystem::create_directories(plain);

        Clock::time_point start = Clock::now();
        {
            // Declared before the producer, so it is destroyed after it and is still there for any
            // job scheduled while the producer shuts down. The producer's destruction is timed
            // too.
            InlineBenchScheduler scheduler;
            DataProducer producer;
            producer.Initialize(archive.c_str(), &scheduler);
            // Passes the group size the baseline uses, so both sides split the events alike.
            producer.Start("{\"h\":1}", kPerGroup, 600);
            for (const std::string& text : texts)
            {
                CloudEventRecord* record = new CloudEventRecord();
                record->text.assign(text.data(), text.size());
                producer.QueueEvent(record);
                // Gives up the reference held by this loop. The record must not be touched here
                // afterwards.
                record->Release();
            }
        }
        const double a = testsupport::SecondsSince(start);
        start = Clock::now();
        for (int group = 0; group < kEvents / kPerGroup; ++group)
        {
            // Group 3 becomes plain/3/e and holds texts 300 to 399, one per line.
            const std::string dir = plain + "/" + std::to_string(group);
            std::filesystem::create_directory(dir);
            const int fd = ::open((dir + "/e").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (int i = group * kPerGroup; i < (group + 1) * kPerGroup; ++i)
            {
                // Text and newline go out in separate unbuffered calls, so a round makes 20,000
                // writes. DoNotOptimize also uses up the returned count.
                benchmark::DoNotOptimize(::write(fd, texts[size_t(i)].data(), texts[size_t(i)].size()));
                benchmark::DoNotOptimize(::write(fd, "\n", 1));
            }
            ::close(fd);
        }
        const double b = testsupport::SecondsSince(start);
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios); // target: within 3
}
// Passes the length along with the pointer, so RapidJSON doesn't search for the terminator and a
// zero byte inside the value wouldn't cut it short.
void WriteText(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, const core::string& value)
{
    w.Key(key);
    w.String(value.c_str(), rapidjson::SizeType(value.size()));
}

// The same members as the event writes, by hand.
void WriteDeviceInfoStraight(const VororEngine::Connect::DeviceInfoEvent& e, rapidjson::Writer<rapidjson::StringBuffer>& w)
{
    // Two objects are opened, the outer one with "type" and "msg" and the inner one with the
    // members, and both must be closed at the end. Each Key needs exactly one value after it, or
    // the writer's checks fail. Member names and order have to follow the event's own output for
    // the comparison to hold.
    w.StartObject();
    w.Key("type");
    w.String("analytics.deviceInfo.v1");
    w.Key("msg");
    w.StartObject();
    w.Key("ts");
    // A millisecond timestamp such as 1700000000000 doesn't fit in 32 bits, hence Uint64 where the
    // other unsigned members use Uint.
    w.Uint64(e.GetTimestamp());
    WriteText(w, "os_ver", e.osVersion);
    WriteText(w, "app_ver", e.appVersion);
    w.Key("rooted_jailbroken");
    w.Bool(e.rooted);
    w.Key("debug_build");
    w.Bool(e.debugBuild);
    w.Key("device_info_hash");
    w.Uint(e.deviceInfoHash);
    w.Key("make");
    w.String(VororEngine::Connect::kConnectPlatformName);
    WriteText(w, "model", e.model);
    WriteText(w, "device_name", e.deviceName);
    WriteText(w, "cpu", e.cpu);
    // cpu_freq is a literal 0 here, not a member of the event.
    const std::pair<const char*, uint32_t> numbers[] = {{"cpu_count", e.cpuCount}, {"cpu_freq", 0}, {"ram", e.ram}, {"vram", e.vram}};
    for (const auto& [key, value] : numbers)
    {
        w.Key(key);
        w.Uint(value);
    }
    WriteText(w, "screen", e.screen);
    w.Key("dpi");
    w.Uint(e.dpi);
    WriteText(w, "lang", e.language);
    w.Key("sensors");
    w.Uint(e.sensors);
    w.Key("flags");
    w.Uint(e.flags);
    WriteText(w, "app_name", e.appName);
    WriteText(w, "app_install_mode", e.appInstallMode);
    WriteText(w, "app_install_store", e.appInstallStore);
    WriteText(w, "app_build_ver", e.appBuildVersion);
    w.Key("gfx_device_id");
    // The signed members go through Int, so a negative id would be written with its minus sign and
    // not as a large unsigned number.
    w.Int(e.gfxDeviceId);
    w.Key("gfx_device_vendor_id");
    w.Int(e.gfxVendorId);
    WriteText(w, "gfx_name", e.gfxName);
    WriteText(w, "gfx_vendor", e.gfxVendor);
    WriteText(w, "gfx_ver", e.gfxVersion);
    WriteText(w, "gfx_driver", e.gfxDriver);
    const std::pair<const char*, uint32_t> gfx[] = {{"gfx_shader", e.gfxShader}, {"gfx_api", e.gfxApi}, {"gfx_tex", e.gfxTextureFormats},
        {"gfx_rt", e.gfxRenderTextureFormats}, {"gfx_flags", e.gfxFlags}};
    for (const auto& [key, value] : gfx)
    {
        w.Key(key);
        w.Uint(value);
    }
    w.Key("max_texture_size");
    w.Int(e.maxTextureSize);
    w.Key("copy_texture_support");
    w.Uint(e.copyTextureSupport);
    w.Key("max_cubemap_size");
    w.Int(e.maxCubemapSize);
    w.Key("render_target_count");
    w.Int(e.renderTargetCount);
    w.EndObject();
    w.EndObject();
}

void BM_DeviceInfoAgainstStraightRapidJson(benchmark::State& state)
{
    const int kPerRound = 2000;
    VororEngine::Connect::DeviceInfoEvent event("Linux 6.1.0-18-amd64", "1.2.3", false, false);
    // Done once, ahead of all timing, so the cost of asking the host for its facts is in neither
    // side. The fixed timestamp then gives every text the same ts.
    event.FillFromHost();
    event.SetTimestamp(1700000000000);
    std::vector<double> ratios;
    size_t sizes = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kPerRound; ++i)
        {
            // A fresh string for each text, matched by a fresh StringBuffer below, so neither side
            // profits from memory kept from the text before.
            core::string text;
            CloudServiceEvent::ToJson(event, text, 1, "analytics");
            // Adds the length here and subtracts the baseline's below. If the event's text were 3
            // bytes longer, 30 rounds of 2,000 would leave 180,000, so even a small mismatch
            // stands out.
            sizes += text.size();
            benchmark::DoNotOptimize(text.c_str());
        }
        const double a = testsupport::SecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kPerRound; ++i)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            WriteDeviceInfoStraight(event, writer);
            sizes -= buffer.GetSize();
            benchmark::DoNotOptimize(buffer.GetString());
        }
        const double b = testsupport::SecondsSince(start);
        ratios.push_back(a / b);
    }
    state.counters["size_difference"] = double(sizes); // 0: the two wrote texts of one length
    state.counters["ratio"] = testsupport::MedianOf(ratios); // target: within 2
}
} // namespace

// The iteration counts are fixed, so each median rests on a known number of ratios: 200, 15 and
// 30. The file-writing benchmark gets the fewest, as one of its rounds already handles 10,000
// events on each side.
BENCHMARK(BM_BodyInBlocksAgainstOneString)->Iterations(200);
BENCHMARK(BM_QueueAndSaveAgainstPlainWrites)->Iterations(15);
BENCHMARK(BM_DeviceInfoAgainstStraightRapidJson)->Iterations(30);
