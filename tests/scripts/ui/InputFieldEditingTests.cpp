/*
 * Checks the text editing core of the input field without any widget: which characters are
 * admitted, how text is cleaned and cut, how the caret moves, and what each key does. Editor
 * derives from TextEditor and acts as its own host, counting change reports and holding a
 * clipboard string. Positions are indexes into UTF-16 code units, so a surrogate pair takes two of
 * them. The selection runs from anchor to focus, and the two are equal when there is only a caret.
 */
#include <gtest/gtest.h>

#include <string>

#include "scripts/ui/widgets/InputFieldEditing.h"

namespace VororEngine::UI
{
namespace
{
// The host callbacks are lambdas without captures and find their editor through host.context. That
// pointer is set to this, so an Editor must not be copied or moved: the copy would report its
// changes to the old object.
struct Editor : TextEditor
{
    int changes = 0;
    std::u16string clipboard;

    explicit Editor(std::u16string text = u"", int32_t rule = NoRule)
    {
        // Set directly, so the starting text is neither filtered nor counted as a change.
        value = std::move(text);
        settings.rule = rule;
        host.context = this;
        host.valueChanged = [](void* c) { ++static_cast<Editor*>(c)->changes; };
        host.getClipboard = [](void* c) { return static_cast<Editor*>(c)->clipboard; };
        host.setClipboard = [](void* c, const std::u16string& t) { static_cast<Editor*>(c)->clipboard = t; };
    }
    // Sets both ends without clamping, so callers have to pass positions inside the text.
    void Select(int32_t a, int32_t f)
    {
        anchor = a;
        focus = f;
    }
    // Drops the cancelled flag; a test that needs it calls HandleKey itself.
    KeyOutcome Key(int32_t code, int32_t modifiers = 0, char16_t character = 0)
    {
        bool cancelled = false;
        return HandleKey(KeyPress{code, modifiers, character}, &cancelled);
    }
};

TEST(InputFieldRules, CharacterRulesAdmitAndChangeCharactersAsTheirTablesSay)
{
    struct Case
    {
        int32_t rule;
        std::u16string text;
        int32_t pos, anchor, focus;
        char16_t ch, expected;
    };
    // An expected 0 means that the character is refused; any other value is what gets inserted,
    // possibly with its case changed, as when u'j' becomes u'J' at the start of a name. With the
    // dash of "-12" selected, a 5 is admitted at position 0 because it would replace the dash.
    const Case cases[] = {
        {IntegerRule, u"12", 0, 0, 0, u'-', u'-'},
        {IntegerRule, u"-12", 1, 1, 1, u'-', 0},
        {IntegerRule, u"-12", 0, 0, 0, u'5', 0},  // before the dash
        {IntegerRule, u"-12", 0, 0, 1, u'5', u'5'}, // the dash is selected
        {IntegerRule, u"12", 2, 2, 2, u'x', 0},
        {DecimalRule, u"1.5", 3, 3, 3, u'.', 0},
        {DecimalRule, u"15", 2, 2, 2, u'.', u'.'},
        {DecimalRule, u"15", 2, 2, 2, u'e', 0},
        {AlphanumericRule, u"", 0, 0, 0, u'Q', u'Q'},
        {AlphanumericRule, u"", 0, 0, 0, u'-', 0},
        {NameRule, u"", 0, 0, 0, u'j', u'J'},
        {NameRule, u"an", 2, 2, 2, u'B', u'b'},
        {NameRule, u"an ", 3, 3, 3, u' ', 0},
        {NameRule, u"an ", 3, 3, 3, u'b', u'B'},
        {NameRule, u"o'", 2, 2, 2, u'\'', 0},
        {NameRule, u"an", 2, 2, 2, u'7', 0},
        {EmailRule, u"a@b", 3, 3, 3, u'@', 0},
        {EmailRule, u"a.", 2, 2, 2, u'.', 0},
        {EmailRule, u"a.b", 0, 0, 0, u'.', 0},
        {EmailRule, u"ab", 1, 1, 1, u'.', u'.'},
        {EmailRule, u"ab", 2, 2, 2, u'+', u'+'},
        {EmailRule, u"ab", 2, 2, 2, u' ', 0},
        {NoRule, u"", 0, 0, 0, u'%', u'%'},
    };
    for (const Case& c : cases)
    {
        Editor e(c.text, c.rule);
        e.Select(c.anchor, c.focus);
        // Cast to int so that a failure prints numbers, a refused character included.
        EXPECT_EQ(int(e.ApplyRule(c.text, c.pos, c.ch)), int(c.expected)) << "rule " << c.rule << " char " << char(c.ch) << " at " << c.pos;
    }
}

TEST(InputFieldRules, EntryKindsSetTheDetailedSettings)
{
    InputSettings s;
    // Starts from a multi-line mode to show that the whole number kind forces a single line.
    s.lineMode = ManyLinesNewline;
    s.entryKind = EntryWholeNumber;
    s.ApplyEntryKind();
    EXPECT_EQ(s.lineMode, OneLine);
    EXPECT_EQ(s.keyboardType, 4);
    EXPECT_EQ(s.rule, IntegerRule);
    s.lineMode = ManyLinesSubmit;
    s.entryKind = EntryPlainText;
    s.ApplyEntryKind();
    EXPECT_EQ(s.lineMode, ManyLinesSubmit) << "plain text keeps the line mode";
    EXPECT_EQ(s.rule, NoRule);
    // A negative limit is raised to 0.
    EXPECT_EQ(InputSettings::SanitizedLimit(-4), 0);
}

TEST(InputFieldText, AssigningCutsToTheLimitAndReportsOnlyRealChanges)
{
    Editor e;
    e.settings.characterLimit = 3;
    EXPECT_TRUE(e.AssignText(u"abcdef"));
    EXPECT_EQ(e.value, u"abc");
    EXPECT_EQ(e.changes, 1);
    // "abc" is already the value, so the call returns false and the change count stays at 1.
    EXPECT_FALSE(e.AssignText(u"abc"));
    EXPECT_EQ(e.changes, 1);
}

TEST(InputFieldText, AssigningDropsControlCharactersAndLoneHalvesOfPairs)
{
    struct Case
    {
        int32_t lineMode;
        std::u16string in, out;
    };
    // A single line loses both line breaks but keeps the tab; the multi-line mode drops only the
    // carriage return. Half of a surrogate pair is removed wherever its partner is missing, and a
    // complete pair stays.
    const Case cases[] = {
        {OneLine, u"a\nb\rc\td\x01", u"abc\td"},
        {ManyLinesNewline, u"a\nb\r\n", u"a\nb\n"},
        {OneLine, std::u16string(u"x") + char16_t(0xD83D) + u"y", u"xy"},
        {OneLine, std::u16string(u"x") + char16_t(0xDE00), u"x"},
        {OneLine, std::u16string(u"x") + char16_t(0xD83D) + char16_t(0xDE00), std::u16string(u"x") + char16_t(0xD83D) + char16_t(0xDE00)},
    };
    for (const Case& c : cases)
    {
        Editor e;
        e.settings.lineMode = c.lineMode;
        e.AssignText(c.in);
        EXPECT_EQ(e.value, c.out);
    }
    // A limit never splits a pair.
    Editor e;
    e.settings.characterLimit = 2;
    e.AssignText(std::u16string(u"x") + char16_t(0xD83D) + char16_t(0xDE00));
    // The text has three code units and the limit is 2. Cutting there would leave the first half
    // of the pair alone, so the whole pair goes and one unit remains.
    EXPECT_EQ(e.value, u"x");
}

TEST(InputFieldEditing, StepsCollapseRangesAndStopAtWordBreaks)
{
    Editor e(u"one two three");
    e.Select(2, 6);
    // The first flag extends the selection and the second moves by words. With neither set, a
    // range collapses to its left end at 2 and the caret does not move any further.
    e.StepLeft(false, false);
    EXPECT_EQ(e.anchor, 2);
    EXPECT_EQ(e.focus, 2);
    e.Select(10, 10);
    e.StepLeft(false, true);
    // In "one two three" the last word starts at 8, so a word step from 10 stops there.
    EXPECT_EQ(e.focus, 8) << "after the previous separator";
    e.Select(1, 1);
    e.StepLeft(false, true);
    EXPECT_EQ(e.focus, 0);
    e.Select(0, 0);
    e.StepRight(true, true);
    EXPECT_EQ(e.anchor, 0);
    // Stops at the start of "two", past the space at 3, while the anchor stays at 0 because the
    // step extends.
    EXPECT_EQ(e.focus, 4);
}

TEST(InputFieldEditing, DeletingAtTheEndsChangesNothingAndTypingReplacesTheSelection)
{
    Editor e(u"abc");
    e.Select(0, 0);
    e.DeleteBackward();
    e.Select(3, 3);
    e.DeleteForward();
    EXPECT_EQ(e.value, u"abc");
    // Deleting backward at 0 and forward at 3 finds nothing to remove, so no change is reported
    // either.
    EXPECT_EQ(e.changes, 0);
    e.Select(0, 2);
    // The selected "ab" is replaced by x, which leaves the caret at 1, just after it.
    e.AppendChar(u'x');
    EXPECT_EQ(e.value, u"xc");
    EXPECT_EQ(e.anchor, 1);
    e.settings.characterLimit = 2;
    e.Select(1, 1);
    e.AppendChar(u'y');
    EXPECT_EQ(e.value, u"xc") << "at the limit nothing is inserted";
}

TEST(InputFieldEditing, PairsAreTypedDeletedAndSteppedOverAsOneCharacter)
{
    Editor e(u"a");
    e.Select(1, 1);
    e.AppendChar(char16_t(0xD83D));
    EXPECT_EQ(e.value, u"a") << "the first half waits";
    // Completes the waiting half, and both are inserted together: one unit for a plus two for the
    // pair gives 3.
    e.AppendChar(char16_t(0xDE00));
    EXPECT_EQ(e.value.size(), 3u);
    EXPECT_EQ(e.focus, 3);
    e.StepLeft(false, false);
    // A single step from 3 lands on 1, because position 2 would be inside the pair.
    EXPECT_EQ(e.focus, 1);
    e.StepRight(false, false);
    EXPECT_EQ(e.focus, 3);
    e.DeleteBackward();
    EXPECT_EQ(e.value, u"a");
    e.AppendChar(char16_t(0xDE00));
    EXPECT_EQ(e.value, u"a") << "a second half alone is dropped";
}

TEST(InputFieldKeys, KeyTableOutcomes)
{
    struct Case
    {
        int32_t lineMode, textMode, os, key, modifiers;
        char16_t character;
        std::u16string value, clipboard;
        KeyOutcome outcome;
    };
    const Case cases[] = {
        {OneLine, TextPlain, 0, 13, 0, u'\r', u"ab", u"", KeyOutcome::FinishEditing},
        {ManyLinesNewline, TextPlain, 0, 13, 0, u'\r', u"ab\n", u"", KeyOutcome::KeepEditing},
        {OneLine, TextPlain, 0, 27, 0, 0, u"ab", u"", KeyOutcome::FinishEditing},
        {OneLine, TextHidden, 0, 99, 2, u'c', u"ab", u"", KeyOutcome::KeepEditing}, // copy of a hidden value is empty
        {OneLine, TextPlain, 0, 99, 2, u'c', u"ab", u"ab", KeyOutcome::KeepEditing},
        {OneLine, TextPlain, 1, 97, 2, u'a', u"aba", u"", KeyOutcome::KeepEditing}, // Control+A types on macOS
        {OneLine, TextPlain, 0, 9, 0, u'\t', u"ab", u"", KeyOutcome::KeepEditing},  // tab dropped in one line
        {OneLine, TextPlain, 0, 0, 0, char16_t(7), u"ab", u"", KeyOutcome::KeepEditing}, // bell never enters
    };
    for (const Case& c : cases)
    {
        Editor e(u"ab");
        e.settings.lineMode = c.lineMode;
        e.settings.textMode = c.textMode;
        e.operatingSystemFamily = c.os;
        e.clipboard = u"";
        // Selects all of "ab" so that the copy cases have something to copy.
        e.Select(2, 0);
        // The cases that may type a character need a bare caret at the end, otherwise the
        // character would replace the selected text.
        if (c.key == 13 || c.key == 9 || c.key == 0 || (c.key == 97 && c.os == 1))
            e.Select(2, 2);
        EXPECT_EQ(e.Key(c.key, c.modifiers, c.character), c.outcome) << c.key;
        EXPECT_EQ(e.value, c.value) << c.key;
        EXPECT_EQ(e.clipboard, c.clipboard) << c.key;
    }
    Editor e(u"ab");
    bool cancelled = false;
    e.HandleKey(KeyPress{27, 0, 0}, &cancelled);
    // Escape and Return both finish editing; this flag is what tells a cancelled edit from a
    // submitted one.
    EXPECT_TRUE(cancelled);
}
} // namespace
} // namespace VororEngine::UI
