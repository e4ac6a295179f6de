// System.Text.Encoding: ASCII and UTF-8 written here, any other encoding by
// name through glibc's iconv, converting to and from UTF-16.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace ScriptRuntime
{
namespace
{
// Converts between script strings and byte arrays for System.Text.Encoding. An EncodingObject is
// just a code page and a name: EncodeText and DecodeText choose the UTF-8 or ASCII path by code
// page and otherwise pass the name to Iconv. UTF-8 and ASCII objects are shared through strong
// handles, while GetEncoding makes a new object for another name after checking that iconv accepts
// it. The script-facing methods check their arguments and then call the same two functions, and
// DefineEncoding registers them for DefineCorlib.
Class* ByteClass() { return FindCorlibClass("System", "Byte"); }

EncodingObject* NewEncoding(int32_t codePage, const char* webName)
{
    auto* e = static_cast<EncodingObject*>(NewObject(FindCorlibClass("System.Text", "Encoding")));
    e->codePage = codePage;
    e->webName = NewString(webName);
    return e;
}

// One shared instance per domain, held by a strong handle.
struct SharedEncoding
{
    std::mutex mutex;
    uint32_t generation = 0;
    uint32_t handle = 0;
};

// Creates the object on first use and again whenever the generation has changed. The handle number
// counts only together with its generation: ResetHeap starts handle numbers afresh, so an old
// number could name some other object. The lock keeps two threads from each creating one.
EncodingObject* Shared(SharedEncoding& shared, int32_t codePage, const char* webName)
{
    std::lock_guard<std::mutex> lock(shared.mutex);
    const uint32_t generation = Internal::Generation();
    // Handle 0 means not made yet, since NewGCHandle returns an index plus one.
    if (shared.generation != generation || shared.handle == 0)
    {
        shared.handle = NewGCHandle(NewEncoding(codePage, webName), kHandleStrong);
        shared.generation = generation;
    }
    return static_cast<EncodingObject*>(GetGCHandleTarget(shared.handle));
}

// Names handed to iconv: a server's charset ends up here, so only plain
// encoding names pass (no paths, no conversion suffixes).
bool IsPlainEncodingName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':'))
            return false;
    return true;
}

// Changes ASCII letters only and ignores the locale, so names compare alike on each machine; bytes
// above 127 pass through.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Converts through iconv; an unconvertible unit becomes `replacement` and the
// input moves on by `step` bytes.
std::string Iconv(const char* to, const char* from, const char* data, size_t size, const char* replacement, size_t replacementSize, size_t step)
{
    std::string out;
    iconv_t cd = iconv_open(to, from);
    // An encoding iconv does not know gives an empty result, not an error; GetEncoding probes the
    // name beforehand for that reason.
    if (cd == iconv_t(-1))
        return out;
    char* in = const_cast<char*>(data);
    size_t left = size;
    char buffer[4096];
    while (left > 0)
    {
        char* o = buffer;
        size_t room = sizeof buffer;
        // iconv moves in and left past what it has converted and o past what it has written, so
        // each round resumes where the last one stopped.
        const size_t r = iconv(cd, &in, &left, &o, &room);
        out.append(buffer, size_t(o - buffer));
        // E2BIG only means the 4096-byte buffer is full; its content has been appended and the
        // loop goes on. Other errors, including a sequence cut off at the end of the input,
        // produce one replacement.
        if (r == size_t(-1) && errno != E2BIG)
        {
            out.append(replacement, replacementSize);
            // Never skips more than is left, so left cannot wrap below zero.
            const size_t skip = left < step ? left : step;
            in += skip;
            left -= skip;
        }
    }
    char* o = buffer;
    size_t room = sizeof buffer;
    // A call without input makes iconv write what a stateful encoding still owes, such as the
    // sequence returning to its initial shift state.
    iconv(cd, nullptr, nullptr, &o, &room);
    out.append(buffer, size_t(o - buffer));
    iconv_close(cd);
    return out;
}
} // namespace

EncodingObject* Utf8Encoding()
{
    static SharedEncoding s_Utf8;
    return Shared(s_Utf8, kCodePageUtf8, "utf-8");
}

EncodingObject* AsciiEncoding()
{
    static SharedEncoding s_Ascii;
    return Shared(s_Ascii, kCodePageAscii, "us-ascii");
}

std::string EncodeText(const EncodingObject* encoding, std::u16string_view text)
{
    if (encoding == nullptr)
        ThrowNullReference();
    if (encoding->codePage == kCodePageUtf8)
        return Internal::Utf16ToUtf8(text);
    if (encoding->codePage == kCodePageAscii)
    {
        // Starts as all question marks and overwrites the ASCII ones, so the output has one byte
        // per UTF-16 unit; a character made of two units becomes two question marks.
        std::string out(text.size(), '?');
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] < 0x80)
                out[i] = char(text[i]);
        return out;
    }
    const std::string name = StringToUtf8(encoding->webName);
    // iconv counts bytes, so five UTF-16 units are passed as size 10, and an unconvertible unit is
    // skipped 2 bytes at a time.
    return Iconv(name.c_str(), "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, "?", 1, 2);
}

String* DecodeText(const EncodingObject* encoding, const uint8_t* bytes, size_t count)
{
    if (encoding == nullptr)
        ThrowNullReference();
    std::u16string text;
    if (encoding->codePage == kCodePageUtf8)
        text = Internal::Utf8ToUtf16(reinterpret_cast<const char*>(bytes), count);
    else if (encoding->codePage == kCodePageAscii)
    {
        text.resize(count);
        for (size_t i = 0; i < count; ++i)
            text[i] = bytes[i] < 0x80 ? char16_t(bytes[i]) : u'?';
    }
    else
    {
        const std::string name = StringToUtf8(encoding->webName);
        // One UTF-16LE unit, low byte first, to match the output it is appended to.
        static const char kReplacement[] = {char(0xFD), char(0xFF)};
        // Steps by 1, so after an undecodable byte the next one is tried as the start of a
        // character.
        const std::string units = Iconv("UTF-16LE", name.c_str(), reinterpret_cast<const char*>(bytes), count, kReplacement, 2, 1);
        text.resize(units.size() / 2);
        std::memcpy(text.data(), units.data(), text.size() * 2);
    }
    return NewStringUtf16(text.data(), text.size());
}

Array* EncodingObject::GetBytes(String* s)
{
    if (s == nullptr)
        Throw(NewArgumentNullException("s"));
    const std::string bytes = EncodeText(this, StringView(s));
    // An empty string yields an array of length zero, not null.
    Array* a = NewArray(ByteClass(), intptr_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(ArrayData(a), bytes.data(), bytes.size());
    return a;
}

String* EncodingObject::GetString(Array* bytes)
{
    if (bytes == nullptr)
        Throw(NewArgumentNullException("bytes"));
    return DecodeText(this, static_cast<const uint8_t*>(ArrayData(bytes)), size_t(GetArrayLength(bytes)));
}

String* EncodingObject::GetString(Array* bytes, int32_t index, int32_t count)
{
    if (bytes == nullptr)
        Throw(NewArgumentNullException("bytes"));
    // With 10 bytes, index 8 and count 3 is refused because 8 is more than 7, while index 10 and
    // count 0 passes and gives an empty string.
    if (index < 0 || count < 0 || index > GetArrayLength(bytes) - count)
        ThrowSystemException("ArgumentOutOfRangeException", "Index and count must refer to a location within the buffer.");
    return DecodeText(this, static_cast<const uint8_t*>(ArrayData(bytes)) + index, size_t(count));
}

EncodingObject* EncodingObject::get_UTF8() { return Utf8Encoding(); }
EncodingObject* EncodingObject::get_ASCII() { return AsciiEncoding(); }

EncodingObject* EncodingObject::GetEncoding(String* name)
{
    if (name == nullptr)
        Throw(NewArgumentNullException("name"));
    const std::string text = Lower(StringToUtf8(name));
    if (text == "utf-8" || text == "utf8")
        return Utf8Encoding();
    if (text == "us-ascii" || text == "ascii")
        return AsciiEncoding();
    if (IsPlainEncodingName(text))
    {
        // Opened only to learn whether iconv knows the name, so that a wrong one raises here and
        // not during a later conversion.
        iconv_t probe = iconv_open("UTF-16LE", text.c_str());
        if (probe != iconv_t(-1))
        {
            iconv_close(probe);
            // Code page 0 leaves the stored lower-case name as what the conversions go by. Each
            // call makes a new object, unlike the shared UTF-8 and ASCII ones.
            return NewEncoding(0, text.c_str());
        }
    }
    const std::string message = "'" + StringToUtf8(name) + "' is not a supported encoding name.";
    ThrowSystemException("ArgumentException", message.c_str());
}

namespace Internal
{
void DefineEncoding(ModuleBuilder& m)
{
    using E = EncodingObject;
    // The webName entry also lets the collector see that reference. Array types are named as
    // strings because a C++ Array pointer does not tell the element type, and the casts pick one
    // of the two GetString overloads.
    m.DefineClass<E>("System.Text", "Encoding")
        .Field("codePage", &E::codePage, kFieldPrivate)
        .Field("webName", &E::webName, kFieldPrivate)
        .Method<&E::get_CodePage>("get_CodePage")
        .Method<&E::get_WebName>("get_WebName")
        .Method<&E::get_BodyName>("get_BodyName")
        .Method<&E::GetBytes>("GetBytes", {"s"}).ReturnType("System.Byte[]")
        .Method<static_cast<String* (E::*)(Array*)>(&E::GetString)>("GetString", {"bytes"}).ParamType(0, "System.Byte[]")
        .Method<static_cast<String* (E::*)(Array*, int32_t, int32_t)>(&E::GetString)>("GetString", {"bytes", "index", "count"}).ParamType(0, "System.Byte[]")
        .Method<&E::get_UTF8>("get_UTF8")
        .Method<&E::get_ASCII>("get_ASCII")
        .Method<&E::GetEncoding>("GetEncoding", {"name"});
}
} // namespace Internal
} // namespace ScriptRuntime
