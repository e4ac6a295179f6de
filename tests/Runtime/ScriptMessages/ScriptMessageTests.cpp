/*
 * Checks how a message from native code keeps its names and argument, and how queued messages
 * reach a handler. The value tests build arguments by hand and read a copy after its source is
 * gone. The queue test installs a delivery hook and a print hook, queues from two threads,
 * delivers in one call and compares the recorded order and printed errors. Both hooks stay set
 * until reset, so the test clears them before its local state goes away.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
TEST(MessageText, NullEmptyAndCopies)
{
    MessageText none(nullptr, -1);
    EXPECT_EQ(0u, none.length);
    EXPECT_EQ(nullptr, none.chars);
    MessageText empty("", -1);
    EXPECT_EQ(0u, empty.length);
    ASSERT_NE(nullptr, empty.chars);
    EXPECT_EQ(0, empty.chars[0]);
    MessageText copy(empty);
    // A copy of a zero-length text gets no buffer, although its source had one, so length and not
    // chars tells whether a text is empty.
    EXPECT_EQ(nullptr, copy.chars);
    MessageText part("abcdef", 3);
    EXPECT_STREQ("abc", part.c_str());
}

TEST(NativeToScriptMessage, NamesFromNullOrEmpty)
{
    MessageArgument argument;
    NativeToScriptMessage a(nullptr, "Method", argument);
    NativeToScriptMessage b("", "Method", argument);
    EXPECT_EQ(0u, a.objectName.length);
    EXPECT_EQ(0u, b.objectName.length);
    EXPECT_EQ(kMessageArgumentNone, a.argument.kind);
}

MessageArgument TextArgument(const char* text)
{
    MessageArgument a;
    a.kind = kMessageArgumentText;
    a.text = MessageText(text, -1);
    return a;
}

TEST(NativeToScriptMessage, CopiesListsOfListsDeeply)
{
    MessageArgument inner;
    inner.kind = kMessageArgumentList;
    inner.elements = MessageArgumentArray(2);
    inner.elements.items[0] = TextArgument("deep");
    inner.elements.items[1].kind = kMessageArgumentInt;
    inner.elements.items[1].intValue = 42;
    MessageArgument outer;
    outer.kind = kMessageArgumentList;
    outer.elements = MessageArgumentArray(2);
    outer.elements.items[0] = TextArgument("top");
    outer.elements.items[1] = inner;

    auto* source = new NativeToScriptMessage("Player", "OnEvent", outer);
    auto* copy = new NativeToScriptMessage(*source);
    EXPECT_NE(source->argument.elements.items, copy->argument.elements.items);
    // Deleting the source before the reads means a list shared at either level would be read after
    // it was freed.
    delete source;
    const MessageArgument& deep = copy->argument.elements.items[1];
    ASSERT_EQ(2, deep.elements.count);
    EXPECT_STREQ("deep", deep.elements.items[0].text.c_str());
    EXPECT_EQ(42, deep.elements.items[1].intValue);
    NativeToScriptMessage second(*copy);
    delete copy;
    EXPECT_STREQ("top", second.argument.elements.items[0].text.c_str());
}

std::vector<std::string> gPrinted;

bool CapturePrint(int, const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    gPrinted.push_back(buffer);
    return false;
}

struct Delivery
{
    std::vector<std::string> seen;
    // True for the first delivery only: the handler clears it before it queues, so the late
    // message does not queue yet another.
    bool queueMore = true;
};

SendMessageResult RecordDelivery(const NativeToScriptMessage& m, void* userData)
{
    Delivery* d = static_cast<Delivery*>(userData);
    d->seen.push_back(std::string(m.objectName.c_str()) + "." + m.methodName.c_str() + "(" + m.argument.text.c_str() + ")");
    // A handler may queue more while a delivery runs.
    if (d->queueMore)
    {
        d->queueMore = false;
        QueueNativeToScriptMessage("Late", "Run", "x");
    }
    // The returned result picks the line printed: Ghost gives the object error, Missing the
    // receiver error, and a delivered message prints nothing.
    if (std::strcmp(m.objectName.c_str(), "Ghost") == 0)
        return kSendMessageObjectNotFound;
    if (std::strcmp(m.methodName.c_str(), "Missing") == 0)
        return kSendMessageNoReceiver;
    return kSendMessageDelivered;
}

TEST(NativeToScriptQueue, DeliversInOrderIncludingMessagesQueuedMeanwhile)
{
    Delivery delivery;
    SetNativeToScriptDeliveryHook(&RecordDelivery, &delivery);
    SetConsolePrintHook(&CapturePrint);
    gPrinted.clear();
    std::thread other([] { QueueNativeToScriptMessage("Player", "Jump", "high"); });
    // Joining before the next queue call fixes Player.Jump as the first message.
    other.join();
    QueueNativeToScriptMessage("Ghost", "Jump", "");
    QueueNativeToScriptMessage("Player", "Missing", "t");
    DeliverNativeToScriptMessages();
    SetConsolePrintHook(nullptr);
    SetNativeToScriptDeliveryHook(nullptr, nullptr);

    // Late.Run is queued while Player.Jump is handled, yet comes last, behind the two messages
    // already waiting, and still within the same delivery call.
    const std::vector<std::string> expected = {"Player.Jump(high)", "Ghost.Jump()", "Player.Missing(t)", "Late.Run(x)"};
    EXPECT_EQ(expected, delivery.seen);
    EXPECT_EQ(0, GetQueuedNativeToScriptMessageCount());
    const std::vector<std::string> printed = {
        "SendMessage: object Ghost not found!\n",
        "SendMessage: object Player does not have receiver for function Missing!\n",
    };
    EXPECT_EQ(printed, gPrinted);
}

TEST(SharedFrameStats, OneZeroRecord)
{
    SharedFrameStats* stats = GetSharedFrameStats();
    EXPECT_EQ(stats, GetSharedFrameStats());
    // The zeros hold only while nothing in the process has written to this shared record.
    for (uint64_t v : stats->values)
        EXPECT_EQ(0u, v);
    EXPECT_EQ(0, stats->count);
}
}
