#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "Runtime/ScriptMessages/PendingScriptCallback.h"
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
    other.join();
    QueueNativeToScriptMessage("Ghost", "Jump", "");
    QueueNativeToScriptMessage("Player", "Missing", "t");
    DeliverNativeToScriptMessages();
    SetConsolePrintHook(nullptr);
    SetNativeToScriptDeliveryHook(nullptr, nullptr);

    const std::vector<std::string> expected = {"Player.Jump(high)", "Ghost.Jump()", "Player.Missing(t)", "Late.Run(x)"};
    EXPECT_EQ(expected, delivery.seen);
    EXPECT_EQ(0, GetQueuedNativeToScriptMessageCount());
    const std::vector<std::string> printed = {
        "SendMessage: object Ghost not found!\n",
        "SendMessage: object Player does not have receiver for function Missing!\n",
    };
    EXPECT_EQ(printed, gPrinted);
}

class PendingCallbacks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ScriptRuntime::GetDomain())
            ScriptRuntime::CreateRootDomain("ScriptMessageTests");
    }
};

struct Invocations
{
    std::vector<std::string> methods;
    std::vector<int> firstInts;
    std::vector<int> argumentCounts;
};

void RecordInvocation(const char* methodName, ScriptingArguments& arguments, void* userData)
{
    Invocations* inv = static_cast<Invocations*>(userData);
    inv->methods.push_back(methodName);
    inv->argumentCounts.push_back(arguments.count);
    inv->firstInts.push_back(arguments.count > 0 && arguments.kinds[0] == ScriptingArguments::kInteger ? arguments.GetInt(0) : -1);
}

TEST_F(PendingCallbacks, AddStringOrNullAlwaysAddsAnArgument)
{
    ScriptingArguments args;
    args.AddInt(7);
    AddStringOrNull(args, nullptr);
    EXPECT_EQ(2, args.count);
    EXPECT_EQ(ScriptingArguments::kString, args.kinds[1]);
    EXPECT_EQ(nullptr, args.arguments[1]);
    AddStringOrNull(args, "named");
    ASSERT_NE(nullptr, args.arguments[2]);
    EXPECT_EQ(5, static_cast<ScriptRuntime::String*>(args.arguments[2])->length);

    // A copy holds its own value slots.
    ScriptingArguments copy(args);
    EXPECT_EQ(&copy.values[0], copy.arguments[0]);
    EXPECT_EQ(7, copy.GetInt(0));
}

TEST_F(PendingCallbacks, OnePerPassInProducerOrder)
{
    Invocations inv;
    SetPendingCallbackInvoker(&RecordInvocation, &inv);
    EXPECT_FALSE(DeliverPendingScriptCallback());

    auto produce = [](const char* method, int code) {
        PendingScriptCallback record;
        record.methodName = method;
        record.arguments.AddInt(code);
        AddStringOrNull(record.arguments, nullptr);
        QueuePendingScriptCallback(record);
    };
    std::thread a([&] { produce("AuthenticateCallbackWrapper", 1); });
    a.join();
    std::thread b([&] { produce("ProgressCallbackWrapper", 2); });
    b.join();

    // A strong handle on a live script object moves into the queue.
    PendingScriptCallback held;
    held.methodName = "ScoreCallbackWrapper";
    ScriptRuntime::String* target = ScriptRuntime::NewString("callback");
    Scripting::AcquireGCHandle(held.callbackHandle, target, ScriptingGCHandle::kStrong);
    uint32_t handle = static_cast<uint32_t>(held.callbackHandle.handle);
    EXPECT_EQ(target, ScriptRuntime::GetGCHandleTarget(handle));
    QueuePendingScriptCallback(held);

    EXPECT_TRUE(DeliverPendingScriptCallback());
    EXPECT_EQ(2, GetPendingScriptCallbackCount());
    EXPECT_TRUE(DeliverPendingScriptCallback());
    EXPECT_TRUE(DeliverPendingScriptCallback());
    EXPECT_FALSE(DeliverPendingScriptCallback());
    SetPendingCallbackInvoker(nullptr, nullptr);

    const std::vector<std::string> methods = {"AuthenticateCallbackWrapper", "ProgressCallbackWrapper", "ScoreCallbackWrapper"};
    EXPECT_EQ(methods, inv.methods);
    EXPECT_EQ((std::vector<int>{1, 2, -1}), inv.firstInts);
    EXPECT_EQ((std::vector<int>{2, 2, 0}), inv.argumentCounts);
}

TEST(SharedFrameStats, OneZeroRecord)
{
    SharedFrameStats* stats = GetSharedFrameStats();
    EXPECT_EQ(stats, GetSharedFrameStats());
    for (uint64_t v : stats->values)
        EXPECT_EQ(0u, v);
    EXPECT_EQ(0, stats->count);
}
}
