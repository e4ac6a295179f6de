// The class library's text and byte helpers that the script API's web classes
// build on: System.Text.Encoding (ASCII, UTF-8 and, by name, what glibc's
// iconv knows), System.IO.MemoryStream, System.Uri (RFC 3986 parsing,
// escaping and reference resolution) and System.Text.RegularExpressions.Regex
// (over the C++ standard library's ECMAScript grammar).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace ScriptRuntime
{
// ---- System.Text.Encoding -----------------------------------------------------

enum : int32_t
{
    kCodePageAscii = 20127,
    kCodePageUtf8 = 65001,
};

// One class for every encoding: ASCII and UTF-8 are ours, any other is the
// iconv converter of its web name (code page 0).
struct EncodingObject : Object
{
    int32_t codePage;
    String* webName;

    int32_t get_CodePage() const { return codePage; }
    String* get_WebName() const { return webName; }
    String* get_BodyName() const { return webName; }
    Array* GetBytes(String* s);
    String* GetString(Array* bytes);
    String* GetString(Array* bytes, int32_t index, int32_t count);

    static EncodingObject* get_UTF8();
    static EncodingObject* get_ASCII();
    // Names compare without case: "utf-8", "utf8", "us-ascii", "ascii", else
    // iconv's names. ArgumentNullException for null; ArgumentException for a
    // name neither we nor iconv know.
    static EncodingObject* GetEncoding(String* name);
};

// The shared instances (made once per domain; never collected).
EncodingObject* Utf8Encoding();
EncodingObject* AsciiEncoding();
// The text's bytes: ASCII writes '?' for characters above 127, UTF-8 writes
// U+FFFD for a lone surrogate.
std::string EncodeText(const EncodingObject* encoding, std::u16string_view text);
// The bytes as text: ASCII gives '?' for bytes above 127, UTF-8 and iconv
// give U+FFFD for malformed sequences.
String* DecodeText(const EncodingObject* encoding, const uint8_t* bytes, size_t count);

// ---- System.IO.MemoryStream ----------------------------------------------------

// A growable stream of bytes over a Byte[]; writes past the end extend it.
struct MemoryStreamObject : Object
{
    Array* buffer; // Byte[], null until the first write of an empty stream
    int32_t length;
    int32_t position;

    void Construct() {}
    void Construct(int32_t capacity); // ArgumentOutOfRangeException when negative
    void WriteByte(uint8_t value);
    // ArgumentNullException, ArgumentOutOfRangeException, ArgumentException as the class library raises them.
    void Write(Array* bytes, int32_t offset, int32_t count);
    int32_t Read(Array* bytes, int32_t offset, int32_t count);
    int32_t ReadByte(); // -1 at the end
    Array* ToArray();   // a new array of the bytes written
    Array* GetBuffer(); // the buffer itself (its capacity may exceed the length)
    int64_t get_Length() const { return length; }
    int64_t get_Position() const { return position; }
    void set_Position(int64_t value);
    int32_t get_Capacity() const { return GetArrayLength(buffer); }
};

// Appends raw bytes at the position (for script code writing fixed pieces).
void MemoryStreamWrite(MemoryStreamObject* stream, const void* data, size_t count);
MemoryStreamObject* NewMemoryStream(int32_t capacity);

// ---- System.Uri ------------------------------------------------------------------

enum UriKind : int32_t
{
    kUriRelativeOrAbsolute = 0,
    kUriAbsolute = 1,
    kUriRelative = 2,
};

struct UriObject : Object
{
    String* originalString;
    String* absoluteUri; // canonical, escaped; null for a relative reference
    String* display;     // canonical without new escapes; the reference itself when relative
    String* scheme;
    String* host;
    int32_t port; // -1 when the scheme has no default and none is given
    bool isAbsolute;

    void Construct(String* text) { Construct(text, kUriAbsolute); }
    // UriFormatException when the text cannot be a URI of that kind.
    void Construct(String* text, int32_t kind);
    // The reference resolved against the absolute base (RFC 3986 section 5.2).
    void Construct(UriObject* baseUri, String* relative);
    void Construct(UriObject* baseUri, UriObject* relative);

    bool get_IsAbsoluteUri() const { return isAbsolute; }
    // InvalidOperationException on a relative reference (as the members below).
    String* get_AbsoluteUri();
    String* get_Scheme();
    String* get_Host();
    int32_t get_Port();
    String* get_OriginalString() const { return originalString; }
    String* ToString() const { return display; }
    // Percent-escapes every byte of the UTF-8 text outside the unreserved set.
    static String* EscapeDataString(String* text);
};

UriObject* NewUri(String* text, int32_t kind);
UriObject* NewUri(UriObject* baseUri, UriObject* relative);

// The text forms the class works with, for code outside scripts: the
// canonical escaped form of an absolute URI, or false with the format error.
bool CanonicalAbsoluteUri(std::string_view text, std::string& out, std::string& error);
// The target reference resolved against an absolute base, canonical; false with the error.
bool ResolveUriReference(std::string_view base, std::string_view reference, std::string& out, std::string& error);

// ---- System.Text.RegularExpressions.Regex -------------------------------------------

enum : int32_t
{
    kRegexIgnoreCase = 1,
    kRegexMultiline = 2,
};

struct RegexObject : Object
{
    String* pattern;
    int32_t options;
    void* compiled; // the native expression, freed by the finaliser

    void Construct(String* text) { Construct(text, 0); }
    // ArgumentNullException for null; ArgumentException for a malformed pattern.
    void Construct(String* text, int32_t regexOptions);
    bool IsMatch(String* input); // anywhere in the input
    static bool IsMatch(String* input, String* text);
    String* ToString() const { return pattern; }
    void Finalize();
};

RegexObject* NewRegex(const char* pattern, int32_t options);
} // namespace ScriptRuntime
