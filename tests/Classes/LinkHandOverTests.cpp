// Links handed from a later start to the running player: which texts count
// as links, a round trip over the home's socket, a second listener refused,
// what a peer sends that is no link, and peers that are slow, silent or many,
// which never hold the frame.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/LinkHandOver.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
TEST(LinkHandOver, OnlyABoundedPrintableTextWithASchemeIsALink)
{
    const struct
    {
        std::string text;
        bool link;
    } cases[] = {
        {"kavrim://join?code=QX7P", true},
        {"kavrim://join?code=QX7P&from=mail", true},
        {"a://", true},
        {"kavrim://" + std::string(kMaxHandedLinkLength - 9, 'x'), true},
        {"kavrim://" + std::string(kMaxHandedLinkLength - 8, 'x'), false}, // one byte over
        {"", false},
        {"://join?code=QX7P", false},          // no scheme
        {"kavrim:join?code=QX7P", true},       // the app tells it is no join link
        {"join?code=QX7P", false},             // no scheme
        {"7kavrim:join?code=QX7P", false},     // a scheme starts with a letter
        {"kav_rim:join?code=QX7P", false},     // a sign no scheme has
        {"kavrim://join?code=QX 7P", false},   // a blank
        {"kavrim://join?code=QX7P\n", false},  // a line break
        {"kavrim://join?code=\x01QX7P", false}, // a control character
        // Raw UTF-8, as a link pasted or typed past ASCII comes: well formed, printable, no blank.
        {"kavrim://join?code=\xc3\xa9", true},
        {"kavrim://join?code=\xef\xbc\xb1\xef\xbc\xb8\xef\xbc\x97\xef\xbc\xb0", true}, // full-width QX7P
        {"kavrim://join?code=\xf0\x9f\x98\x80", true},
        {"kavrim://join?code=\xc3", false},             // cut short
        {"kavrim://join?code=\xc0\xaf", false},         // an overlong form
        {"kavrim://join?code=\xed\xa0\x80", false},     // half of a pair
        {"kavrim://join?code=\xc2\x85", false},         // a control character past ASCII
        {"kavrim://join?code=QX\xe3\x80\x80" "7P", false}, // an ideographic blank
        {"kavrim://join?code=\xff", false},
        {"/tmp/x; rm -rf ~", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHandableLink(c.text), c.link) << c.text;
}

// The name is the home's: the same for every build of the player (their
// folders play no part) and the same home however it is spelled; another
// home has another.
TEST(LinkHandOver, TheNameIsTheHomesAlone)
{
    testsupport::TempFolder folder("links-home");
    std::filesystem::create_directories(folder.path("config"));
    std::filesystem::create_symlink(folder.path("config"), folder.path("linked"));
    struct Case
    {
        const char* xdg; // under the test's folder; null: HOME/.config
        bool same;
    };
    std::string first;
    {
        testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
        first = LinkHandOverName();
    }
    const Case cases[] = {{"config", true}, {"config/", true}, {"linked", true}, {"other", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xdg);
        testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path(c.xdg));
        EXPECT_EQ(LinkHandOverName() == first, c.same);
    }
    testsupport::ScopedEnvironment noXdg("XDG_CONFIG_HOME", "");
    testsupport::ScopedEnvironment home("HOME", folder.path(""));
    EXPECT_NE(LinkHandOverName(), first) << "HOME/.config is another folder";
    std::filesystem::create_symlink(folder.path("config"), folder.path(".config"));
    EXPECT_EQ(LinkHandOverName(), first) << "HOME/.config is the config folder";
}

TEST(LinkHandOver, ALinkOfASecondStartReachesTheRunningPlayerOnce)
{
    testsupport::TempFolder folder("links");
    testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
    const std::string name = LinkHandOverName();

    std::string error;
    EXPECT_FALSE(LinkHandOver::HandOver(name, "kavrim://join?code=QX7P", &error)) << "nothing runs yet";
    LinkHandOver running;
    ASSERT_TRUE(running.Listen(name, &error)) << error;
    LinkHandOver second;
    EXPECT_FALSE(second.Listen(name, &error)) << "one player per home and data";
    EXPECT_TRUE(running.Take().empty());

    // The second start is another process: here a thread, waiting for the answer.
    bool handed = false;
    std::string handError;
    std::thread start([&] { handed = LinkHandOver::HandOver(name, "kavrim://join?code=QX7P", &handError); });
    std::vector<std::string> taken;
    ASSERT_TRUE(testsupport::Eventually([&] {
        for (std::string& link : running.Take()) taken.push_back(std::move(link));
        return !taken.empty();
    }));
    start.join();
    EXPECT_TRUE(handed) << handError;
    EXPECT_EQ(taken, std::vector<std::string>{"kavrim://join?code=QX7P"});
    EXPECT_TRUE(running.Take().empty());
    EXPECT_FALSE(LinkHandOver::HandOver(name, "kavrim://join?code=QX 7P", &error)) << "a text that is no link is not sent";
    EXPECT_TRUE(running.Take().empty());

    // A peer that sends no link, or too much, is refused and gets no answer.
    for (const std::string& sent : {std::string("not a link\n"), "kavrim://" + std::string(2000, 'x') + "\n", std::string("a://b\nc://d\n")})
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())), 0);
        ASSERT_EQ(send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), ssize_t(sent.size()));
        EXPECT_TRUE(running.Take().empty()) << sent.substr(0, 40);
        char answer[16];
        EXPECT_LE(read(fd, answer, sizeof answer), 0) << sent.substr(0, 40);
        close(fd);
    }
}

int ConnectTo(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// What the player said to a peer: "taken\n", "" once it closed without a word, "waiting" while it holds it.
std::string Answer(int fd)
{
    char answer[16];
    const ssize_t n = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return "waiting";
    return n > 0 ? std::string(answer, size_t(n)) : std::string();
}

// Each frame reads what has come and goes on: a peer that drips its link, one
// that says nothing, one that stops halfway and a crowd of silent ones are
// dropped by their deadline, on a clock moved by hand, and a link sent whole
// among them is taken in the frame it came.
TEST(LinkHandOver, SlowSilentAndManyPeersNeverHoldTheFrame)
{
    testsupport::TempFolder folder("links-slow");
    testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
    const std::string name = LinkHandOverName();
    const std::string link = "kavrim://join?code=QX7P\n";
    struct Case
    {
        const char* what;
        size_t peers;        // connections made
        size_t dripped;      // bytes of the link each sends before the frames
        bool wholeLinkAfter; // a good link comes after them
    };
    const Case cases[] = {
        {"one silent peer", 1, 0, true},
        {"a peer that drips", 1, 5, true},
        {"a peer that stops one byte short", 1, link.size() - 1, true},
        {"thirty silent peers", 30, 0, true},
        {"as many silent peers as are held", kMaxHeldLinkPeers, 0, false},
    };
    for (const Case& c : cases)
    {
        LinkHandOver running;
        std::string error;
        ASSERT_TRUE(running.Listen(name, &error)) << error;
        auto now = std::chrono::steady_clock::now();
        std::vector<int> peers;
        std::vector<std::string> taken;
        for (size_t i = 0; i < c.peers; ++i)
        {
            // Past the queue's bound a connection waits until a frame takes one in.
            int fd = ConnectTo(name);
            for (int frame = 0; fd < 0 && frame < 100; ++frame)
            {
                for (std::string& l : running.Take(now)) taken.push_back(l);
                fd = ConnectTo(name);
            }
            ASSERT_GE(fd, 0) << c.what;
            if (c.dripped > 0)
            {
                ASSERT_EQ(send(fd, link.data(), c.dripped, MSG_NOSIGNAL), ssize_t(c.dripped));
            }
            peers.push_back(fd);
        }
        for (std::string& l : running.Take(now)) taken.push_back(l);
        EXPECT_LE(running.HeldPeers(), kMaxHeldLinkPeers) << c.what;
        EXPECT_TRUE(taken.empty()) << c.what;
        int good = -1;
        if (c.wholeLinkAfter)
        {
            good = ConnectTo(name);
            ASSERT_GE(good, 0) << c.what;
            ASSERT_EQ(send(good, link.data(), link.size(), MSG_NOSIGNAL), ssize_t(link.size()));
            for (std::string& l : running.Take(now)) taken.push_back(l);
            EXPECT_EQ(taken, std::vector<std::string>{"kavrim://join?code=QX7P"}) << c.what;
            EXPECT_EQ(Answer(good), "taken\n") << c.what;
        }
        // The newest peers wait for their lines until the deadline, and not past it.
        EXPECT_EQ(Answer(peers.back()), "waiting") << c.what;
        running.Take(now + kHandedLineDeadline - std::chrono::milliseconds(1));
        EXPECT_EQ(Answer(peers.back()), "waiting") << c.what;
        now += kHandedLineDeadline;
        running.Take(now);
        EXPECT_EQ(running.HeldPeers(), 0u) << c.what;
        for (int fd : peers)
        {
            EXPECT_EQ(Answer(fd), "") << c.what << ": dropped without an answer";
            close(fd);
        }
        if (good >= 0) close(good);
    }
}

// A later start waits a bounded time for a player that does not take its link, and says why.
TEST(LinkHandOver, AHandOverToAPlayerThatDoesNotTakeItEndsInItsTime)
{
    testsupport::TempFolder folder("links-stuck");
    testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
    const std::string name = LinkHandOverName();
    std::string error;
    bool listening = true;
    EXPECT_FALSE(LinkHandOver::HandOver(name, "kavrim://join?code=QX7P", &error, &listening, std::chrono::milliseconds(50)));
    EXPECT_FALSE(listening);
    EXPECT_EQ(error, "no player of this home runs");
    LinkHandOver stuck; // listens, and its frames never come
    ASSERT_TRUE(stuck.Listen(name, &error)) << error;
    EXPECT_FALSE(LinkHandOver::HandOver(name, "kavrim://join?code=QX7P", &error, &listening, std::chrono::milliseconds(50)));
    EXPECT_TRUE(listening);
    EXPECT_EQ(error, "the running player did not take it");
}
} // namespace
