#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "Classes/UI/Keyboard.h"

// Text from the window system is whatever bytes arrive: any of it is either
// taken or refused, and editing it never reads outside the text.
TEST(KeyboardFuzz, ArbitraryTextInputIsHandledSafely)
{
    long runs = 400;
    if (const char* env = std::getenv("VR_HOST_TEXT_FUZZ_RUNS"))
        runs = std::max(1L, std::atol(env));
    std::mt19937 random(20261216);
    KeyboardDelegate::Destroy();
    for (long run = 0; run < runs; ++run)
    {
        KeyboardSetParams(int(random() % 8), int(random() % 2), random() % 2 == 0, false, 0, "", "");
        KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
        int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            std::string bytes(random() % 12, '\0');
            for (char& c : bytes)
                c = char(random() % 4 == 0 ? 0x80 + random() % 0x40 : random() % 256);
            bool emoji = TextContainsEmoji(bytes);
            std::string before = keyboard.getText();
            bool taken = keyboard.insertText(bytes);
            if (emoji)
            {
                EXPECT_FALSE(taken);
                EXPECT_EQ(keyboard.getText(), before);
            }
            if (random() % 3 == 0)
                keyboard.deleteBackward();
            int32_t location = -1, length = -1;
            keyboard.querySelection(&location, &length);
            EXPECT_GE(location, 0);
            EXPECT_LE(size_t(location), keyboard.getText().size());
        }
        // Deleting as often as there are bytes always empties the text.
        for (size_t n = keyboard.getText().size(); n > 0; --n)
            keyboard.deleteBackward();
        EXPECT_EQ(keyboard.getText(), "");
    }
    KeyboardDelegate::Destroy();
}
