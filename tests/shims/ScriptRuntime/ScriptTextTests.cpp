// The class library's text pieces: URI parsing, escaping and reference
// resolution, encodings by code page and by name, the memory stream and
// regular expressions.
#include "tests/shims/ScriptRuntime/TestModule.h"

#include "shims/ScriptRuntime/ScriptText.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/DamagedBytes.h"

#include <string>

using namespace ScriptRuntime;

namespace
{
// Folds result and error into one string. The "error: " prefix keeps a failure from passing as a
// result, and a failing row shows its reason.
std::string Resolve(const char* base, const char* reference)
{
    std::string out, error;
    return ResolveUriReference(base, reference, out, error) ? out : "error: " + error;
}

std::string Canonical(const char* text)
{
    std::string out, error;
    return CanonicalAbsoluteUri(text, out, error) ? out : "error: " + error;
}

using TextTest = ScriptRuntimeTest;

// RFC 3986 section 5.4: every normal and abnormal example.
TEST_F(TextTest, ReferencesResolveAsTheStandardsExamples)
{
    const char* base = "http://a/b/c/d;p?q";
    const struct
    {
        const char* reference;
        const char* expected;
    } kCases[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    // For "../g" the last segment "d;p" is dropped, leaving /b/c/, and ".." then removes c, which
    // gives /b/g. More ".." than there are segments stop at the root. Dots after '?' or '#' are
    // left alone, because only the path is reduced.
    for (const auto& c : kCases)
        EXPECT_EQ(Resolve(base, c.reference), c.expected) << c.reference;
}

TEST_F(TextTest, AbsoluteUrisAreMadeCanonicalAndEscaped)
{
    // A port is dropped only when it is the default of its scheme, so 80 goes and 8080 stays. A
    // valid escape such as %41 is kept as written, while the '%' of %zz is itself escaped to %25.
    // Ports have to be digits and fit 16 bits, which 99999 does not.
    const struct
    {
        const char* text;
        const char* expected;
    } kCases[] = {
        {"HTTP://Example.COM:80/a/./b/../c", "http://example.com/a/c"},
        {"https://h:443/x", "https://h/x"},
        {"http://h:8080/x", "http://h:8080/x"},
        {"http://h/a b?c d#e f", "http://h/a%20b?c%20d#e%20f"},
        {"http://h/%41%zz", "http://h/%41%25zz"},
        {"http://h/\xC3\xA9", "http://h/%C3%A9"},
        {"  http://h/x\r\n", "http://h/x"},
        {"http://u:p@h/", "http://u:p@h/"},
        {"http://[::1]:81/", "http://[::1]:81/"},
        {"mailto:someone", "mailto:someone"},
        {"", "error: Invalid URI: The URI is empty."},
        {"no scheme", "error: Invalid URI: The format of the URI could not be determined."},
        {"http://h:99999/", "error: Invalid URI: Invalid port specified."},
        {"http://h:8x/", "error: Invalid URI: Invalid port specified."},
        {"http:///x", "error: Invalid URI: The hostname could not be parsed."},
        {"http://a<b/", "error: Invalid URI: The hostname could not be parsed."},
        {"http://[::1/", "error: Invalid URI: The hostname could not be parsed."},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Canonical(c.text), c.expected) << c.text;
}

TEST_F(TextTest, UriObjectsFollowTheirKind)
{
    UriObject* absolute = NewUri(NewString("http://h/a b"), kUriAbsolute);
    EXPECT_TRUE(absolute->get_IsAbsoluteUri());
    EXPECT_EQ(StringToUtf8(absolute->get_AbsoluteUri()), "http://h/a%20b");
    // ToString gives the readable form with the space, while AbsoluteUri gives the escaped one.
    EXPECT_EQ(StringToUtf8(absolute->ToString()), "http://h/a b");
    EXPECT_EQ(StringToUtf8(absolute->get_Host()), "h");
    // The text names no port, so 80 comes from the http scheme.
    EXPECT_EQ(absolute->get_Port(), 80);

    UriObject* relative = NewUri(NewString("../x"), kUriRelativeOrAbsolute);
    EXPECT_FALSE(relative->get_IsAbsoluteUri());
    EXPECT_EQ(StringToUtf8(relative->ToString()), "../x");
    // A relative URI can be held and printed, but asking for its absolute form raises.
    EXPECT_EQ(RaisedBy([&] { relative->get_AbsoluteUri(); }), "System.InvalidOperationException: This operation is not supported for a relative URI.");
    // Against /a/b the segment b is dropped and ".." removes a, so "../x" ends up at /x.
    EXPECT_EQ(StringToUtf8(NewUri(NewUri(NewString("http://h/a/b"), kUriAbsolute), relative)->get_AbsoluteUri()), "http://h/x");

    EXPECT_EQ(RaisedBy([] { NewUri(NewString("http://h/"), kUriRelative); }),
              "System.UriFormatException: Invalid URI: A relative URI cannot be created because the 'uriString' parameter represents an absolute URI.");
    EXPECT_EQ(RaisedBy([] { NewUri(NewString("x"), kUriAbsolute); }), "System.UriFormatException: Invalid URI: The format of the URI could not be determined.");
    EXPECT_EQ(RaisedBy([] { NewUri(nullptr, kUriAbsolute); }), "System.ArgumentNullException: Value cannot be null.");
    // Data escaping also covers '/', which would otherwise act as a separator. The two UTF-8 bytes
    // of the accented letter are escaped one by one, and '~' stays.
    EXPECT_EQ(StringToUtf8(UriObject::EscapeDataString(NewString("a b/\xC3\xA9~"))), "a%20b%2F%C3%A9~");
}

TEST_F(TextTest, DamagedUriTextsGiveOneErrorOrAUri)
{
    const std::string seed = "http://user@host:8080/a/../b;p?q=1&r#frag";
    testsupport::ForEachDamagedText(seed, ":/?#[]@%.\x01 \xC3", "VR_FUZZ_URI_RUNS", 400, 93, [](const std::string& damaged) {
        std::string out, error;
        // Damaged text may still be a valid URI, so either outcome is accepted; a failure without
        // an error text is not.
        if (!CanonicalAbsoluteUri(damaged, out, error))
        {
            EXPECT_FALSE(error.empty());
        }
        // The result is left unchecked on purpose of the loop: what counts is that the call
        // returns for whatever reference it is given.
        ResolveUriReference("http://a/b/c", damaged, out, error);
    });
}

TEST_F(TextTest, EncodingsConvertBothWays)
{
    // The four characters need one, two, three and four bytes in UTF-8, so each sequence length is
    // covered.
    const std::u16string text = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(EncodeText(Utf8Encoding(), text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeText(AsciiEncoding(), u"a\u00e9"), "a?");
    EXPECT_EQ(EncodeText(Utf8Encoding(), std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");

    // A sequence that is merely cut short, such as E2 82, gives one U+FFFD. C0 can never begin a
    // character, and ED may not be followed by A0, so there each byte is replaced separately,
    // giving two and three.
    const struct
    {
        std::string bytes;
        std::u16string utf8;
    } kDecodes[] = {
        {"a\xC3\xA9", u"a\u00e9"},
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& d : kDecodes)
        EXPECT_EQ(std::u16string(StringView(DecodeText(Utf8Encoding(), reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size()))), d.utf8)
            << d.bytes;
    const uint8_t high[] = {'a', 0xE9};
    // ASCII replaces what it cannot represent with '?' in both directions, not with U+FFFD.
    EXPECT_EQ(std::u16string(StringView(DecodeText(AsciiEncoding(), high, 2))), u"a?");

    EXPECT_EQ(Utf8Encoding(), Utf8Encoding()) << "one shared instance";
    EXPECT_EQ(Utf8Encoding()->get_CodePage(), kCodePageUtf8);
    EXPECT_EQ(AsciiEncoding()->get_CodePage(), kCodePageAscii);
    // Looking an encoding up by name, here in capitals, returns the same shared object as the
    // direct accessor.
    EXPECT_EQ(EncodingObject::GetEncoding(NewString("UTF-8")), Utf8Encoding());
    EXPECT_EQ(EncodingObject::GetEncoding(NewString("us-ascii")), AsciiEncoding());
}

TEST_F(TextTest, OtherEncodingsComeFromIconvByName)
{
    EncodingObject* latin1 = EncodingObject::GetEncoding(NewString("ISO-8859-1"));
    EXPECT_EQ(StringToUtf8(latin1->get_WebName()), "iso-8859-1");
    const uint8_t bytes[] = {'c', 0xE9};
    EXPECT_EQ(std::u16string(StringView(DecodeText(latin1, bytes, 2))), u"c\u00e9");
    // The euro sign does not exist in ISO-8859-1 and becomes '?', while the accented letter is the
    // single byte E9.
    EXPECT_EQ(EncodeText(latin1, u"c\u00e9\u20ac"), "c\xE9?");

    // The list includes a path-like name and one with an iconv conversion suffix. Both must be
    // refused like an unknown name, with the requested text quoted in the message.
    for (const char* name : {"no-such-charset", "../../etc/x", "utf-8//TRANSLIT", ""})
        EXPECT_EQ(RaisedBy([&] { EncodingObject::GetEncoding(NewString(name)); }),
                  "System.ArgumentException: '" + std::string(name) + "' is not a supported encoding name.")
            << name;
}

TEST_F(TextTest, MemoryStreamsGrowAndReadBack)
{
    // The capacity of 2 is smaller than the first write of 6 bytes, so the buffer has to grow;
    // length follows what was written, not the capacity.
    MemoryStreamObject* s = NewMemoryStream(2);
    MemoryStreamWrite(s, "abcdef", 6);
    s->WriteByte('g');
    EXPECT_EQ(s->get_Length(), 7);
    Array* all = s->ToArray();
    EXPECT_EQ(std::string(static_cast<const char*>(ArrayData(all)), size_t(GetArrayLength(all))), "abcdefg");
    s->set_Position(1);
    Array* two = NewArray(FindCorlibClass("System", "Byte"), 2);
    // Reading starts at the position, so from 1 the two bytes are 'b' and 'c'.
    EXPECT_EQ(s->Read(two, 0, 2), 2);
    EXPECT_EQ(ArrayAt<uint8_t>(two, 1), 'c');
    // The position may lie past the end. The write at 9 then extends the length from 7 to 10, and
    // bytes 7 and 8 form the gap.
    s->set_Position(9);
    s->WriteByte('z');
    EXPECT_EQ(s->get_Length(), 10);
    EXPECT_EQ(ArrayAt<uint8_t>(s->ToArray(), 8), 0) << "the gap past the old end reads as zeros";
    // The last write left the position at the end, and -1 marks that there is no byte to read.
    EXPECT_EQ(s->ReadByte(), -1);
    // Offset 1 plus count 2 goes past the array's two elements. Comparing rfind at position 0 with
    // 0 is a prefix test, used because the rest of the message is not fixed here.
    EXPECT_EQ(RaisedBy([&] { s->Write(two, 1, 2); }).rfind("System.ArgumentException", 0), 0u);
    // The null check applies even when the count is zero.
    EXPECT_EQ(RaisedBy([&] { s->Write(nullptr, 0, 0); }), "System.ArgumentNullException: Value cannot be null.");
    EXPECT_EQ(RaisedBy([] { NewMemoryStream(-1); }), "System.ArgumentOutOfRangeException: Capacity must be non-negative.");
}

TEST_F(TextTest, RegularExpressionsMatchAnywhereWithTheirOptions)
{
    RegexObject* r = NewRegex("^ab+c", 0);
    EXPECT_TRUE(r->IsMatch(NewString("abbbc!")));
    EXPECT_FALSE(r->IsMatch(NewString("ABC")));
    EXPECT_TRUE(NewRegex("^ab+c", kRegexIgnoreCase)->IsMatch(NewString("ABC")));
    EXPECT_TRUE(NewRegex("\u00e9$", 0)->IsMatch(NewString("caf\xC3\xA9")));
    // The static form takes the input first and the pattern second.
    EXPECT_TRUE(RegexObject::IsMatch(NewString("x1"), NewString("[0-9]")));
    EXPECT_EQ(RaisedBy([] { NewRegex("(", 0); }).rfind("System.ArgumentException: parsing \"(\"", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { r->IsMatch(nullptr); }), "System.ArgumentNullException: Value cannot be null.");
    // The whole input does not fit the pattern because of the line break and the c; with the
    // multiline option '$' matches at the end of the first line.
    EXPECT_TRUE(NewRegex("^(a|b)+$", kRegexMultiline)->IsMatch(NewString("ab\nc")));
    EXPECT_TRUE(NewRegex("b$", 0)->IsMatch(NewString("ab\n"))) << "$ also matches before a final line break";
    const char16_t loneSurrogate[] = {u'x', 0xD800, u'y'};
    // The lone surrogate is not valid UTF-16, yet it must neither raise nor hide the y after it.
    EXPECT_TRUE(NewRegex("y", 0)->IsMatch(NewStringUtf16(loneSurrogate, 3)));
}

// A long input is matched without deep recursion, and an expression that
// would backtrack without end is stopped with an exception.
TEST_F(TextTest, RegularExpressionsMatchLongInputsWithinBounds)
{
    // Builds "abab..." with 'b' at the odd positions, so the alternation has to switch branch at
    // every one of the 100000 characters.
    std::string ab(100000, 'a');
    for (size_t i = 1; i < ab.size(); i += 2)
        ab[i] = 'b';
    RegexObject* alternation = NewRegex("^(a|b)*$", 0);
    EXPECT_TRUE(alternation->IsMatch(NewString(ab.c_str())));
    // The added c makes the match fail only at the very end, so the matcher also has to give up
    // its long chain of choices without running out of stack.
    EXPECT_FALSE(alternation->IsMatch(NewString((ab + "c").c_str())));
    EXPECT_TRUE(NewRegex("^[ab]+c$", 0)->IsMatch(NewString((ab + "c").c_str())));
    // The 40 letters can be divided among the repeated groups in 2^39 ways, and the final b makes
    // each of them fail.
    const std::string hostile = std::string(40, 'a') + "b";
    EXPECT_EQ(RaisedBy([&] { NewRegex("^(a+)+$", 0)->IsMatch(NewString(hostile.c_str())); })
                  .rfind("System.InvalidOperationException", 0),
              0u);
}
} // namespace
