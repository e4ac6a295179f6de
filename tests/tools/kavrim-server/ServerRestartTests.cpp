// The reference server as its program: two cloud slots acknowledged, a third
// upload cut off by SIGKILL in the middle of its body; started again on the
// same data folder, the two acknowledged slots are there with their bytes
// and digests and the cut one holds no file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <memory>
#include <string>

#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"

namespace
{
namespace restart_tests
{
constexpr double kStartSeconds = 60; // failure guards only
const std::string kForm = "application/x-www-form-urlencoded";

// The program on a data folder; its web port from its second line.
struct RunningServer
{
    // Both ports are 0, so each run gets free ones and the web port is read back from the output.
    // If the line does not come in time, port stays 0, which the test checks first; a file name
    // per run keeps the two outputs apart.
    RunningServer(const testsupport::TempFolder& folder, const std::string& name)
        : process(VR_KAVRIM_SERVER, {"--data", folder.path("data"), "--port", "0", "--web-port", "0", "--rate", "100000"}, folder.path(name))
    {
        if (!process.WaitForText("web services on http://127.0.0.1:", kStartSeconds)) return;
        const std::string base = servertest::LineAfter(process.Output(), "web services on http://127.0.0.1:");
        port = std::atoi(base.c_str());
    }
    servertest::ChildGroup process;
    int port = 0;
};

// Finds a string member by plain text search, with no JSON parsing: in {"id":"7","key":"ab"} the
// name key gives ab. The first match counts; a missing member or one whose value is not quoted
// gives an empty string, and a value ends at its first quote, escaped or not.
std::string Member(const std::string& body, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    const size_t at = body.find(key);
    return at == std::string::npos ? std::string() : body.substr(at + key.size(), body.find('"', at + key.size()) - at - key.size());
}

// Seed 1 gives 140620 times B and then "1", 140621 bytes in all: the content differs by slot, so
// files swapped between slots would show.
std::string SlotBytes(int seed) { return std::string(140620, char('A' + seed)) + std::to_string(seed); }

httplib::MultipartFormDataItems StorageForm(const std::string& lookup, const std::string& bytes)
{
    const std::string id = Member(lookup, "id");
    return {{"id", id, "", ""}, {"key", Member(lookup, "key"), "", ""}, {"file", bytes, id, "application/octet-stream"}};
}

TEST(ServerRestart, AcknowledgedSlotsOutliveAKillInTheMiddleOfAnUpload)
{
    testsupport::TempFolder folder("restart");
    std::string ids[3];
    {
        RunningServer server(folder, "first.txt");
        ASSERT_GT(server.port, 0) << server.process.Output();
        httplib::Client client("127.0.0.1", server.port);
        auto signIn = client.Post("/account/signin", "first=keeper&second=pw-keeper", kForm);
        ASSERT_TRUE(signIn && signIn->status == 200);
        const httplib::Headers auth = {{"Authorization", "Bearer " + Member(signIn->body, "token")}};
        // The three records exist before the first upload, so at the kill the third one is a
        // record without a stored file.
        for (std::string& id : ids)
        {
            auto made = client.Post("/data/saves", auth, "platform=1&language=en&marked=False", kForm);
            ASSERT_TRUE(made && made->status == 200);
            id = Member(made->body, "id");
        }
        for (int slot = 0; slot < 2; ++slot)
        {
            auto lookup = client.Get(("/data/saves/" + ids[slot]).c_str(), auth);
            ASSERT_TRUE(lookup && lookup->status == 200);
            auto stored = client.Post("/data/storage", StorageForm(lookup->body, SlotBytes(slot)));
            ASSERT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "no answer");
            httplib::Headers put = auth;
            put.emplace("X-Http-Method", "PUT");
            auto updated = client.Post(("/data/saves/" + ids[slot]).c_str(), put,
                                       "id=" + ids[slot] + "&digest=d" + std::to_string(slot) + "&slot=0&time=1&platform=1&language=en&marked=False", kForm);
            ASSERT_TRUE(updated && updated->status == 200);
            // This answer is the acknowledgement: from here on the slot has to outlive the kill.
            ASSERT_EQ(Member(updated->body, "status"), "stored") << "acknowledged";
        }
        // The third upload's body is cut off: half of it is in when the server dies.
        auto lookup = client.Get(("/data/saves/" + ids[2]).c_str(), auth);
        ASSERT_TRUE(lookup && lookup->status == 200);
        // Sent over a raw socket, this request can stop halfway, while Content-Length names the
        // full size and so leaves the server waiting for the rest. About 140 KB of the body are
        // file bytes after a few short headers, so half of it ends well inside the file part, past
        // the id and the key.
        const std::string body = "--cut\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n" + ids[2] +
                                 "\r\n--cut\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + Member(lookup->body, "key") +
                                 "\r\n--cut\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + ids[2] + "\"\r\n\r\n" + SlotBytes(2) + "\r\n--cut--\r\n";
        const std::string head = "POST /data/storage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=cut\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n";
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(server.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string half = head + body.substr(0, body.size() / 2);
        ASSERT_EQ(send(fd, half.data(), half.size(), MSG_NOSIGNAL), ssize_t(half.size()));
        // SIGKILL cannot be caught, so no shutdown code runs; Wait reports it as 128 + 9 = 137.
        // The socket is closed after that, so the server does not see the upload end as a dropped
        // connection.
        server.process.Signal(SIGKILL);
        EXPECT_EQ(server.process.Wait(kStartSeconds), 128 + SIGKILL);
        close(fd);
    }
    RunningServer again(folder, "second.txt");
    ASSERT_GT(again.port, 0) << again.process.Output();
    httplib::Client client("127.0.0.1", again.port);
    // The ids from the first run are looked for under the same sign-in, so the account has to have
    // survived along with its slots.
    auto signIn = client.Post("/account/signin", "first=keeper&second=pw-keeper", kForm);
    ASSERT_TRUE(signIn && signIn->status == 200) << (signIn ? signIn->body : "no answer");
    auto list = client.Get("/data/saves", {{"Authorization", "Bearer " + Member(signIn->body, "token")}});
    ASSERT_TRUE(list && list->status == 200);
    for (int slot = 0; slot < 3; ++slot)
    {
        const size_t at = list->body.find("\"id\":\"" + ids[slot] + "\"");
        if (slot == 2)
        {
            EXPECT_EQ(at, std::string::npos) << "the cut upload stored nothing, and its record is no save: " << list->body;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << slot << ": " << list->body;
        // The entry is cut from its id to the next closing brace, so url and digest are found if
        // they follow id in a flat object.
        const std::string entry = list->body.substr(at, list->body.find('}', at) - at);
        const std::string url = Member(entry, "url");
        EXPECT_EQ(Member(entry, "digest"), "d" + std::to_string(slot));
        // The file address has to carry the port of this run, not the one in use when the slot was
        // stored.
        const std::string prefix = "http://127.0.0.1:" + std::to_string(again.port);
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        auto file = client.Get(url.substr(prefix.size()).c_str());
        ASSERT_TRUE(file && file->status == 200);
        EXPECT_EQ(file->body, SlotBytes(slot)) << slot;
    }
    // Unlike the first run, this one ends on SIGTERM and has to exit with 0.
    EXPECT_EQ(again.process.Stop(SIGTERM, kStartSeconds), 0);
}
} // namespace restart_tests
} // namespace
