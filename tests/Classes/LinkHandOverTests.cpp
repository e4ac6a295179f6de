// Links handed from a later start to the running player: which texts count
// as links, a round trip over the home's socket, a second listener refused,
// and what a peer sends that is no link.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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
        {"://join?code=QX7P", false},          // the marker at the start
        {"kavrim:join?code=QX7P", false},      // no marker
        {"kavrim://join?code=QX 7P", false},   // a blank
        {"kavrim://join?code=QX7P\n", false},  // a line break
        {"kavrim://join?code=\x01QX7P", false}, // a control character
        {"kavrim://join?code=\xc3\xa9", false}, // not ASCII
        {"/tmp/x; rm -rf ~", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHandableLink(c.text), c.link) << c.text;
}

TEST(LinkHandOver, ALinkOfASecondStartReachesTheRunningPlayerOnce)
{
    testsupport::TempFolder folder("links");
    testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", folder.path("config"));
    const std::string name = LinkHandOverName(folder.path("Data"));
    EXPECT_NE(name, LinkHandOverName(folder.path("Other"))) << "another app's data is another player";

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
} // namespace
