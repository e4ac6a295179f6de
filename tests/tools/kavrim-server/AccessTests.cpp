// Whose is what: a player's token reaches that player's cloud slots, items,
// records, score and place in a room only (a stored file also by the
// download address the server handed out, which is its capability); a token
// is refused once the lifetime the program was started with has passed; and
// the program killed with SIGKILL in the middle of 50 concurrent uploads
// keeps every upload it acknowledged.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace access_tests
{
const std::string kForm = "application/x-www-form-urlencoded";
constexpr double kGuardSeconds = 60; // failure guards only

// This is the status written inside the JSON body, which is separate from the HTTP status of the
// response. It gives -1 when there was no response or the body has no such member. The first match
// in the body counts, and the 9 steps over the nine characters of the searched text, so a body
// starting {"status":404 matches at 1 and atoi reads 404 from 10, stopping at the first non-digit.
int EnvelopeStatus(const httplib::Result& r)
{
    if (!r) return -1;
    const size_t at = r->body.find("\"status\":");
    return at == std::string::npos ? -1 : std::atoi(r->body.c_str() + at + 9);
}

// With a method given, the request still goes out as a POST and the X-Http-Method header names the
// verb meant. The slot calls below use it for PUT, which changes a slot, and PATCH, which reads
// one.
httplib::Headers Bearer(const std::string& token, const char* method = nullptr)
{
    httplib::Headers h = {{"Authorization", "Bearer " + token}};
    if (method) h.emplace("X-Http-Method", method);
    return h;
}

// The password follows from the name, so signing in twice under one name sends the same
// credentials; the upload test relies on that after its restart. Any failure gives an empty
// string, which the callers catch by asserting the token's 64 characters.
std::string TokenOf(httplib::Client& client, const std::string& name)
{
    auto r = client.Post("/account/signin", "first=" + name + "&second=pw-" + name, kForm);
    return r && r->status == 200 ? servertest::DataMember(r->body, "token") : std::string();
}

// The path of an address the server handed out (its base cut off).
std::string PathOf(const std::string& url)
{
    const size_t at = url.find('/', url.find("://") + 3);
    return at == std::string::npos ? url : url.substr(at);
}

// The order matters: Alice stores everything first, Bob then tries the very ids she got, and her
// slot is read again afterwards, so that a refusal which still changed something would show.
TEST(Access, AnotherPlayersSlotsItemsScoresAndPlacesAreOutOfReach)
{
    servertest::LocalServices services;
    ASSERT_TRUE(services.Running()) << services.Error();
    httplib::Client client("127.0.0.1", services.Port());
    const std::string alice = TokenOf(client, "alice"), bob = TokenOf(client, "bob"), carol = TokenOf(client, "carol");
    ASSERT_EQ(alice.size(), 64u);
    ASSERT_EQ(bob.size(), 64u);
    ASSERT_EQ(carol.size(), 64u);

    // Alice's cloud slot with its file in, her record and an item.
    auto made = client.Post("/data/saves", Bearer(alice), "platform=1&language=en&marked=False", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string slot = servertest::DataMember(made->body, "id");
    auto lookup = client.Get(("/data/saves/" + slot).c_str(), Bearer(alice));
    ASSERT_TRUE(lookup && lookup->status == 200) << (lookup ? lookup->body : "");
    // No Authorization header goes with this request: the storage key from the lookup, made with
    // Alice's token, is what goes with the file. That is why Bob being refused the lookup further
    // down matters.
    auto stored = client.Post("/data/storage", httplib::MultipartFormDataItems{{"id", slot, "", ""},
                                                                              {"key", servertest::DataMember(lookup->body, "key"), "", ""},
                                                                              {"file", "alice's slot", slot, "application/octet-stream"}});
    ASSERT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "");
    // The digest "da" set here is the mark checked at the end of Bob's attempts. The "stored"
    // compared is the slot's own status in the answer's data, not the envelope's number.
    auto put = client.Post(("/data/saves/" + slot).c_str(), Bearer(alice, "PUT"),
                           "id=" + slot + "&digest=da&slot=0&time=1&platform=1&language=en&marked=False", kForm);
    ASSERT_TRUE(put && put->status == 200 && servertest::DataMember(put->body, "status") == "stored") << (put ? put->body : "");
    auto listed = client.Get("/data/saves", Bearer(alice));
    ASSERT_TRUE(listed && listed->status == 200);
    const std::string fileUrl = servertest::DataMember(listed->body, "url");
    ASSERT_FALSE(fileUrl.empty()) << listed->body;
    auto record = client.Post("/data/owners", Bearer(alice), "owner=kavrim-owner", kForm);
    ASSERT_TRUE(record && record->status == 200);
    const std::string recordId = servertest::DataMember(record->body, "id");
    auto item = client.Post("/data/uploads", Bearer(alice),
                            httplib::MultipartFormDataItems{{"key", "item-alice", "", ""}, {"file", "alice's item", "item.bin", "application/octet-stream"}});
    ASSERT_TRUE(item && item->status == 200) << (item ? item->body : "");

    // Bob, by the ids: nothing of hers.
    auto bobsList = client.Get("/data/saves", Bearer(bob));
    ASSERT_TRUE(bobsList && bobsList->status == 200);
    // The list request itself succeeds for Bob, so the check is on its content: Alice's slot id
    // may appear nowhere in it.
    EXPECT_EQ(bobsList->body.find(slot), std::string::npos) << bobsList->body;
    EXPECT_EQ(EnvelopeStatus(client.Get(("/data/saves/" + slot).c_str(), Bearer(bob))), 404) << "no storage key for her slot";
    // Bob's digest is "db" and his time 2, where Alice sent "da" and 1. Had his change gone
    // through in spite of the 404, the later read of her digest would give it away.
    EXPECT_EQ(EnvelopeStatus(client.Post(("/data/saves/" + slot).c_str(), Bearer(bob, "PUT"),
                                         "id=" + slot + "&digest=db&slot=0&time=2&platform=1&language=en&marked=False", kForm)),
              404)
        << "no change to her slot";
    EXPECT_EQ(EnvelopeStatus(client.Post(("/data/saves/" + slot).c_str(), Bearer(bob, "PATCH"), "key=" + slot, kForm)), 404) << "no read of her slot";
    EXPECT_EQ(EnvelopeStatus(client.Get(("/data/files/" + slot).c_str())), 404) << "a slot's id is no file's address";
    EXPECT_EQ(EnvelopeStatus(client.Get(("/data/records/" + recordId).c_str(), Bearer(bob))), 404) << "her record";
    EXPECT_EQ(EnvelopeStatus(client.Get("/data/items/item-alice", Bearer(bob))), 404) << "her item";
    EXPECT_EQ(EnvelopeStatus(client.Post("/data/uploads/key", Bearer(bob), "record=" + recordId, kForm)), 404) << "an upload key for her record";
    // Her slot is as she left it.
    auto hers = client.Post(("/data/saves/" + slot).c_str(), Bearer(alice, "PATCH"), "key=" + slot, kForm);
    // This read is the same request Bob was refused, with only the token changed, which shows that
    // his 404 came from whose token it was and not from a malformed request.
    ASSERT_TRUE(hers && hers->status == 200);
    EXPECT_EQ(servertest::DataMember(hers->body, "digest"), "da");
    // The download address she was handed is the file's capability: it reads with no token.
    auto file = client.Get(PathOf(fileUrl).c_str());
    ASSERT_TRUE(file && file->status == 200);
    EXPECT_EQ(file->body, "alice's slot");

    // Scores: each token posts its own player's only.
    ASSERT_EQ(EnvelopeStatus(client.Post("/data/scores", Bearer(alice), "leaderboard=main&score=100", kForm)), 200);
    // Bob names Alice's record as the player and sends a higher score. The post is accepted, but
    // it has to count for him: the board read with Alice's token must still give 100 as hers.
    ASSERT_EQ(EnvelopeStatus(client.Post("/data/scores", Bearer(bob), "leaderboard=main&score=999&player=" + recordId, kForm)), 200);
    auto board = client.Get("/data/scores?leaderboard=main", Bearer(alice));
    ASSERT_TRUE(board && board->status == 200);
    // The search for her score starts at this position, so a 100 listed earlier in the body can't
    // satisfy it.
    const size_t mine = board->body.find("\"mine\":");
    ASSERT_NE(mine, std::string::npos) << board->body;
    EXPECT_NE(board->body.find("\"score\":100", mine), std::string::npos) << board->body;
    // Both searches landing on one position means that the first total in the body starts with a
    // 2: one entry for Alice and one for Bob, with none added by the player he named.
    EXPECT_EQ(board->body.find("\"total\":2"), board->body.find("\"total\":")) << board->body;

    // Rooms: the code lets one player in; a third is refused, and nobody takes another's place.
    auto room = client.Post("/lobby/create", Bearer(alice), "first=kavrim&second=7", kForm);
    ASSERT_TRUE(room && room->status == 200);
    const std::string code = servertest::DataMember(room->body, "code"), aliceSeat = servertest::DataMember(room->body, "room");
    auto joined = client.Post("/lobby/join", Bearer(bob), "first=kavrim&second=7&third=" + code, kForm);
    ASSERT_TRUE(joined && joined->status == 200) << joined->body;
    const std::string bobSeat = servertest::DataMember(joined->body, "room");
    EXPECT_EQ(EnvelopeStatus(client.Post("/lobby/join", Bearer(carol), "first=kavrim&second=7&third=" + code, kForm)), 409) << "the room is full";
    auto bobAgain = client.Post("/lobby/join", Bearer(bob), "first=kavrim&second=7&third=" + code, kForm);
    ASSERT_TRUE(bobAgain && bobAgain->status == 200);
    std::string pair, text;
    // The seat starts at -1 and the checks below expect 1, then 0, then 1. Each differs from the
    // value before it, so a call that left the variable untouched would fail its check.
    int seat = -1;
    EXPECT_TRUE(services.Data().SessionOfToken(aliceSeat, pair, text)) << "bob's return left alice's place hers";
    // Bob's first ticket still holds his place: his return takes it only while it is free on the wire.
    EXPECT_TRUE(services.Data().SessionOfToken(bobSeat, pair, text, seat)) << "bob's first ticket is kept";
    EXPECT_EQ(seat, 1);
    EXPECT_TRUE(services.Data().SessionOfToken(servertest::DataMember(bobAgain->body, "room"), pair, text));
    // Each keeps its place in the room, the host the first: a game wire started again seats them so.
    EXPECT_TRUE(services.Data().SessionOfToken(aliceSeat, pair, text, seat));
    EXPECT_EQ(seat, 0);
    EXPECT_TRUE(services.Data().SessionOfToken(servertest::DataMember(bobAgain->body, "room"), pair, text, seat));
    EXPECT_EQ(seat, 1);
}

// The program on a data folder, its web port read from what it prints.
struct Program
{
    // Runs given the same folder share its "data" directory, which is how a second program finds
    // what the first one stored; the name gives each run a path of its own beside it. Both ports
    // are passed as 0, and the real web port is learnt from the output.
    Program(const testsupport::TempFolder& folder, const std::string& name, std::vector<std::string> more = {})
        : process(VR_KAVRIM_SERVER, [&] {
              std::vector<std::string> args{"--data", folder.path("data"), "--port", "0", "--web-port", "0", "--rate", "100000"};
              args.insert(args.end(), more.begin(), more.end());
              return args;
          }(),
                  folder.path(name))
    {
        // A fatal gtest assertion can't be used in a constructor, so a start that never prints its
        // address just leaves the port at 0. Each test asserts a port above 0 before using it and
        // prints the program's output if that fails.
        if (!process.WaitForText("web services on http://127.0.0.1:", kGuardSeconds)) return;
        port = std::atoi(servertest::LineAfter(process.Output(), "web services on http://127.0.0.1:").c_str());
    }
    servertest::ChildGroup process;
    int port = 0;
};

// Milliseconds since the epoch, or -1 if the text doesn't fit the format to its last character.
// timegm reads the fields as UTC, where mktime would shift them by the machine's time zone.
// "1970-01-01T00:01:00Z" gives 60000.
int64_t TimeOf(const std::string& text)
{
    std::tm utc{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return end && !*end ? int64_t(timegm(&utc)) * 1000 : -1;
}

TEST(Access, ATokenIsRefusedOnceTheLifetimeTheProgramWasGivenHasPassed)
{
    testsupport::TempFolder folder("lifetime");
    Program server(folder, "server.txt", {"--token-lifetime", "2"});
    ASSERT_GT(server.port, 0) << server.process.Output();
    httplib::Client client("127.0.0.1", server.port);
    auto signIn = client.Post("/account/signin", "first=brief&second=pw-brief", kForm);
    ASSERT_TRUE(signIn && signIn->status == 200);
    const std::string token = servertest::DataMember(signIn->body, "token");
    const int64_t expires = TimeOf(servertest::DataMember(signIn->body, "expires"));
    // The clock is read after the answer has come, so a two-second lifetime can't end later than
    // two seconds from here. Signed in at 10.4 s, the token lasts until 12.4 and the answer says
    // 12; read at 10.41, the upper bound is 12.41. The lower bound also catches the -1 of an
    // unreadable time.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_GT(expires, now - 1000) << signIn->body;
    ASSERT_LE(expires, now + 2000) << "the lifetime given: " << signIn->body;
    EXPECT_EQ(EnvelopeStatus(client.Get("/data/saves", Bearer(token))), 200) << "within its lifetime";
    // The answer's expiry is in whole seconds, the token's own up to one later.
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::milliseconds(expires + 1100)));
    auto late = client.Get("/data/saves", Bearer(token));
    ASSERT_TRUE(late);
    // Here the HTTP status itself must be 401, while the next check reads the number in the
    // envelope of another address.
    EXPECT_EQ(late->status, 401) << late->body;
    EXPECT_EQ(EnvelopeStatus(client.Get("/account/me", Bearer(token))), 401);
    EXPECT_EQ(server.process.Stop(SIGTERM, kGuardSeconds), 0);
}

// One upload as its own client would send it, from a loopback address of its
// own (127.0.0.N: each a player of its own machine); the answer, or "".
std::string Upload(int port, int number, const std::string& token, const std::string& key, const std::string& bytes)
{
    // The boundary "up" has to match the one in the request's header. The item's bytes are letters
    // and digits only, so they can't contain it and end the part early.
    const std::string body = "--up\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + key +
                             "\r\n--up\r\nContent-Disposition: form-data; name=\"file\"; filename=\"item.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                             bytes + "\r\n--up--\r\n";
    // Content-Length counts the body alone. "Connection: close" has the server hang up after its
    // answer, and that is what ends the reading loop below.
    const std::string request = "POST /data/uploads HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                "\r\nContent-Type: multipart/form-data; boundary=up\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 10 + uint32_t(number));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    timeval limit{60, 0}; // a failure guard
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
    {
        size_t sent = 0;
        // send may take only part of the request, so the loop goes on from what was taken.
        // MSG_NOSIGNAL matters because the server is killed while uploads are running: without it,
        // writing to the broken connection would raise SIGPIPE and end the test program.
        for (ssize_t n; sent < request.size() && (n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL)) > 0;) sent += size_t(n);
        char buffer[4096];
        // Reading ends when the server closes, when the connection breaks or when the time limit
        // passes. Whatever arrived by then is returned, so an answer may be cut short and the
        // caller has to look for each part it needs.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    }
    close(fd);
    return answer;
}

// The content can be built again from the number alone, for comparison after the restart. Uploads
// 1 and 27 both fill with 'b', and the number at the end tells them apart.
std::string ItemBytes(int i) { return std::string(size_t(300000), char('a' + i % 26)) + std::to_string(i); }

TEST(Access, EveryAcknowledgedUploadOutlivesAKillInTheMiddleOfFiftyAtOnce)
{
    constexpr int kUploads = 50;
    testsupport::TempFolder folder("uploads");
    // vector<bool> packs its elements into shared words, so threads writing different indexes
    // would still race. Each write is therefore made under the mutex, and the reads are made under
    // it or after the threads are joined.
    std::vector<bool> acknowledged(kUploads, false);
    {
        Program server(folder, "first.txt");
        ASSERT_GT(server.port, 0) << server.process.Output();
        httplib::Client client("127.0.0.1", server.port);
        const std::string token = TokenOf(client, "uploader");
        ASSERT_EQ(token.size(), 64u);
        std::mutex mutex;
        std::condition_variable changed;
        int answered = 0;
        std::vector<std::thread> uploads;
        for (int i = 0; i < kUploads; ++i)
            uploads.emplace_back([&, i] {
                // The upload runs before the lock is taken; holding the mutex during it would send
                // the fifty one after another.
                const std::string answer = Upload(server.port, i, token, "item-" + std::to_string(i), ItemBytes(i));
                std::lock_guard<std::mutex> lock(mutex);
                // Acknowledged: the answer's status 200 with the item's download address.
                acknowledged[size_t(i)] = answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find("\"status\":200") != std::string::npos &&
                                          answer.find("/data/files/") != std::string::npos;
                ++answered;
                changed.notify_all();
            });
        {
            // The kill once a few are in and most are still on their way.
            std::unique_lock<std::mutex> lock(mutex);
            // If five never arrive in time, the wait simply ends and the test goes on to the kill;
            // the check on the kept count then reports it.
            changed.wait_for(lock, std::chrono::duration<double>(kGuardSeconds), [&] { return std::count(acknowledged.begin(), acknowledged.end(), true) >= 5; });
        }
        server.process.Signal(SIGKILL);
        // The expected value follows the shell's convention for death by a signal: 128 + 9 = 137.
        EXPECT_EQ(server.process.Wait(kGuardSeconds), 128 + SIGKILL);
        // The threads use locals of this block by reference, so they must be joined before it
        // ends. The kill breaks their connections, which ends their send and receive loops.
        for (std::thread& t : uploads) t.join();
        EXPECT_EQ(answered, kUploads);
    }
    // Counted only now, since more uploads may have been acknowledged between the fifth and the
    // kill, and those must be kept too.
    const int kept = int(std::count(acknowledged.begin(), acknowledged.end(), true));
    EXPECT_GE(kept, 5);
    std::printf("%d of %d uploads acknowledged before the kill\n", kept, kUploads);

    Program again(folder, "second.txt");
    ASSERT_GT(again.port, 0) << again.process.Output();
    httplib::Client client("127.0.0.1", again.port);
    const std::string token = TokenOf(client, "uploader");
    ASSERT_EQ(token.size(), 64u);
    for (int i = 0; i < kUploads; ++i)
    {
        auto found = client.Get(("/data/items/item-" + std::to_string(i)).c_str(), Bearer(token));
        ASSERT_TRUE(found);
        // A request cut off by the kill may have been stored without its answer getting out, so
        // neither outcome is an error here. The lookup above must still get a response for every
        // item.
        if (!acknowledged[size_t(i)]) continue; // in or not: never acknowledged
        ASSERT_EQ(EnvelopeStatus(found), 200) << "acknowledged upload " << i << ": " << found->body;
        auto bytes = client.Get(PathOf(servertest::DataMember(found->body, "url")).c_str());
        ASSERT_TRUE(bytes && bytes->status == 200) << i;
        // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both of them,
        // some 300,000 characters each, on a mismatch.
        EXPECT_TRUE(bytes->body == ItemBytes(i)) << "upload " << i << " came back other than it went";
    }
    EXPECT_EQ(again.process.Stop(SIGTERM, kGuardSeconds), 0);
}
} // namespace access_tests
} // namespace
