// The WWW download's script half, WWWForm bodies (URL-encoded or multipart
// with a random boundary) and WWWTranscoder's byte escaping.
#include <algorithm>
#include <cstring>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace VororEngine
{
using ScriptRuntime::Array;
using ScriptRuntime::EncodingObject;
using ScriptRuntime::String;

// The printable characters to escape in a URL-encoded body. It must hold '%' and '+', which
// decoding reads as the escape sign and a space, and '&' and '=', which separate the fields in
// get_data. Bytes below 32 or above 126 need no entry, since EncodeBytes escapes them anyway.
const std::string_view WWWTranscoder::kUrlForbidden = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
// '"' ends a quoted multipart parameter, so an encoded word never carries it raw.
const std::string_view WWWTranscoder::kQForbidden = "=_?\"";

namespace
{
const char kBoundaryName[] = "boundary";
// The key of the status line among the parsed headers. Header names are stored in upper case, so a
// header called Status lands on the same key and is joined to it with a comma.
const char kStatusKey[] = "STATUS";
const char kLowerDigits[] = "0123456789abcdef";
const char kUpperDigits[] = "0123456789ABCDEF";
// MIME allows a boundary at most 70 characters.
constexpr int32_t kBoundaryLength = 40;
const uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

ScriptRuntime::Class* ByteClass() { return ScriptRuntime::FindCorlibClass("System", "Byte"); }
ScriptRuntime::Class* StringClass() { return ScriptRuntime::FindCorlibClass("System", "String"); }

// Gives a view into the array's own storage, not a copy, so it is good only while that array
// lives. A null array raises NullReferenceException; an empty one gives an empty view.
std::string_view BytesOf(Array* a)
{
    if (a == nullptr)
        ScriptRuntime::ThrowNullReference();
    return {static_cast<const char*>(ScriptRuntime::ArrayData(a)), size_t(ScriptRuntime::GetArrayLength(a))};
}

Array* NewBytes(std::string_view bytes)
{
    Array* a = ScriptRuntime::NewArray(ByteClass(), intptr_t(bytes.size()));
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(ScriptRuntime::ArrayData(a), bytes.data(), bytes.size());
    return a;
}

std::string Utf8Bytes(String* s)
{
    // AddField stores a null field name as it is, so it is first reported here, when get_data
    // builds the body.
    if (s == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("s"));
    return ScriptRuntime::EncodeText(ScriptRuntime::Utf8Encoding(), ScriptRuntime::StringView(s));
}

[[noreturn]] void ThrowVororException(const char* message)
{
    ScriptRuntime::Throw(ScriptRuntime::NewException(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "VororException", message));
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

// The list gives the address of the element's slot, so the reference is read through one more
// pointer. The index must be below the list's count.
String* ListString(ScriptRuntime::ListObject* list, int32_t i) { return *static_cast<String**>(ScriptRuntime::ListElementAddress(list, i)); }
Array* ListBytes(ScriptRuntime::ListObject* list, int32_t i) { return *static_cast<Array**>(ScriptRuntime::ListElementAddress(list, i)); }

void Write(ScriptRuntime::MemoryStreamObject* stream, std::string_view bytes) { ScriptRuntime::MemoryStreamWrite(stream, bytes.data(), bytes.size()); }

// A multipart parameter value: as it is, or an RFC 2047 encoded word when it
// is not plain ASCII, could be read as an encoded word, or holds a quote or
// a line break.
std::string MultipartName(String* name)
{
    const std::string bytes = Utf8Bytes(name);
    // A space counts as plain, so my file stays as it is, while a"b becomes =?utf-8?Q?a=22b?= and
    // an e with an acute accent becomes =C3=A9 inside such a word.
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 32 && uint8_t(c) <= 126 && c != '"'; });
    if (plain && bytes.find("=?") == std::string::npos)
        return bytes;
    std::string encoded;
    WWWTranscoder::EncodeBytes(bytes, '=', '_', WWWTranscoder::kQForbidden, true, encoded);
    return "=?utf-8?Q?" + encoded + "?=";
}

// Draws a fresh boundary of letters and digits only, so it can stand in the quoted header
// parameter without escaping. Chance alone does not keep it out of the data; Append checks that.
Array* NewBoundary()
{
    Array* boundary = ScriptRuntime::NewArray(ByteClass(), kBoundaryLength);
    for (int32_t i = 0; i < kBoundaryLength; ++i)
        ScriptRuntime::ArrayAt<uint8_t>(boundary, i) = WWWForm::BoundaryCharacter(Random::Range(48, 110));
    return boundary;
}

bool DataContains(std::string_view data, std::string_view part) { return data.find(part) != std::string_view::npos; }

// Trims both ends and changes nothing else: letter case stays as it was, so a caller must not
// count on a lower-case result.
String* LowerTrimmed(std::u16string_view s, bool trimQuotes)
{
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    auto trim = [&](auto pred) {
        while (!s.empty() && pred(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && pred(s.back()))
            s.remove_suffix(1);
    };
    // The order matters: blanks outside the quotes go first, or they would shield the quotes from
    // the next pass, and the last pass takes the blanks that stood inside them.
    trim(isSpace);
    if (trimQuotes)
    {
        trim([](char16_t c) { return c == u'\'' || c == u'"'; });
        trim(isSpace);
    }
    return ScriptRuntime::NewStringUtf16(s.data(), s.size());
}
} // namespace

// ---- WWWTranscoder ------------------------------------------------------------------

void WWWTranscoder::EncodeBytes(std::string_view input, char escapeChar, char space, std::string_view forbidden, bool uppercase, std::string& out)
{
    const char* digits = uppercase ? kUpperDigits : kLowerDigits;
    // A table indexed by byte value keeps the test equally quick however long the forbidden list
    // is. The casts to uint8_t are needed because char may be signed, and a byte above 127 would
    // then index below zero.
    bool isForbidden[256] = {};
    for (char c : forbidden)
        isForbidden[uint8_t(c)] = true;
    // The result replaces what out held, which lets get_data use one string for field after field.
    // The input must therefore not be a view of out.
    out.clear();
    // Only a first estimate: input that is escaped throughout takes three times its size, and the
    // string then grows.
    out.reserve(input.size() * 2);
    for (char c : input)
    {
        const uint8_t b = uint8_t(c);
        // The space is tested first, so it is never escaped, even if forbidden lists it. A literal
        // '+' or '_' stays distinct from it only because the forbidden list holds that sign: with
        // the URL settings, a b+c becomes a+b%2bc.
        if (b == 32)
            out += space;
        else if (b < 32 || b > 126 || isForbidden[b])
        {
            out += escapeChar;
            // The high half goes first: byte 233 is 14 * 16 + 9, written e9 with the lower-case
            // digits.
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        else
            out += c;
    }
}

uint8_t WWWTranscoder::Hex2Byte(const uint8_t* bytes, size_t length, int64_t offset)
{
    // 2147483645 is the largest offset that still fits 32 bits after adding 2. The sign is tested
    // before the cast to size_t, which would turn a negative offset into a huge one. This overload
    // answers 0 whenever the pair does not lie within the bytes.
    if (offset > 2147483645 || offset < 0 || size_t(offset) + 2 > length)
        return 0;
    uint8_t value = 0;
    for (int64_t i = offset; i < offset + 2; ++i)
    {
        const uint8_t b = bytes[i];
        // The value so far moves up one digit before the next is added: 4 and f give 4, then 4 *
        // 16 + 15 = 79.
        value = uint8_t(value * 16);
        // Digits of either case are read. Another byte of 16 or more makes the whole result 63,
        // while a byte below 16 counts as a digit of that value.
        if (b >= '0' && b <= '9')
            value = uint8_t(value + b - '0');
        else if (b >= 'A' && b <= 'F')
            value = uint8_t(value + b - 'A' + 10);
        else if (b >= 'a' && b <= 'f')
            value = uint8_t(value + b - 'a' + 10);
        else if (b >= 16)
            return 63;
        else
            value = uint8_t(value + b);
    }
    return value;
}

void WWWTranscoder::DecodeBytes(std::string_view input, char escapeChar, char space, std::string& out)
{
    out.clear();
    out.reserve(input.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t i = 0; i < input.size(); ++i)
    {
        const char c = input[i];
        // The space sign wins if both signs are the same. An escape sign counts only with two
        // bytes after it, otherwise it is copied: %41 gives A, but 50% and %4 stay as they are.
        if (c == space)
            out += ' ';
        else if (c == escapeChar && i + 2 < input.size())
        {
            out += char(Hex2Byte(bytes, input.size(), int64_t(i + 1)));
            // Skips the two digits; the loop's own step passes the escape sign. They are consumed
            // even when they are not hexadecimal, so %zz becomes the single byte 63.
            i += 2;
        }
        else
            out += c;
    }
}

Array* WWWTranscoder::URLEncode(Array* toEncode)
{
    std::string out;
    EncodeBytes(BytesOf(toEncode), '%', '+', kUrlForbidden, false, out);
    return NewBytes(out);
}

String* WWWTranscoder::QPEncode(String* toEncode, EncodingObject* e)
{
    if (toEncode == nullptr)
        ScriptRuntime::ThrowNullReference();
    std::string out;
    EncodeBytes(ScriptRuntime::EncodeText(e, ScriptRuntime::StringView(toEncode)), '=', '_', kQForbidden, true, out);
    // Every byte outside 32 to 126 has been replaced by now, so reading the result as ASCII loses
    // nothing.
    return ScriptRuntime::DecodeText(ScriptRuntime::AsciiEncoding(), reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

// For Decode to give the input back, forbidden must hold both escapeChar and the space sign if
// these are printable. A null input or forbidden array raises NullReferenceException.
Array* WWWTranscoder::Encode(Array* input, uint8_t escapeChar, uint8_t space, Array* forbidden, bool uppercase)
{
    std::string out;
    EncodeBytes(BytesOf(input), char(escapeChar), char(space), BytesOf(forbidden), uppercase, out);
    return NewBytes(out);
}

String* WWWTranscoder::URLDecode(String* toEncode, EncodingObject* e)
{
    if (toEncode == nullptr)
        ScriptRuntime::ThrowNullReference();
    std::string out;
    // Unescaping works on bytes, and e is applied only afterwards, because one character may span
    // several escapes: %c3%a9 becomes two bytes and then, in UTF-8, one letter.
    DecodeBytes(ScriptRuntime::EncodeText(ScriptRuntime::AsciiEncoding(), ScriptRuntime::StringView(toEncode)), '%', '+', out);
    return ScriptRuntime::DecodeText(e, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

Array* WWWTranscoder::Decode(Array* input, uint8_t escapeChar, uint8_t space)
{
    std::string out;
    DecodeBytes(BytesOf(input), char(escapeChar), char(space), out);
    return NewBytes(out);
}

uint8_t WWWTranscoder::Hex2Byte(Array* b, int32_t offset)
{
    const std::string_view bytes = BytesOf(b);
    // The order of the tests decides the outcome: an offset too large to add 2 to gives 0, while a
    // negative one or one too near the end raises. The byte-pointer overload called last therefore
    // never meets its own range case.
    if (offset > 2147483645)
        return 0;
    if (offset < 0 || size_t(offset) + 2 > bytes.size())
        ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    return Hex2Byte(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset);
}

Array* WWWTranscoder::Byte2Hex(uint8_t b, Array* hexChars)
{
    const std::string_view digits = BytesOf(hexChars);
    // All sixteen digits are required, whatever b is; extra ones are ignored. For b = 171 the pair
    // is digits 10 and 11.
    if (digits.size() < 16)
        ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    const char pair[2] = {digits[b >> 4], digits[b & 15]};
    return NewBytes(std::string_view(pair, 2));
}

bool WWWTranscoder::ByteArrayContains(Array* array, uint8_t b) { return BytesOf(array).find(char(b)) != std::string_view::npos; }

// Tests for bytes 32 to 126 only, so tabs and line breaks give false although they are seven-bit.
// An empty array gives true.
bool WWWTranscoder::SevenBitClean(Array* input)
{
    const std::string_view bytes = BytesOf(input);
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 32 && uint8_t(c) <= 126; });
}

bool WWWTranscoder::SevenBitClean(String* s, EncodingObject* e)
{
    if (s == nullptr)
        ScriptRuntime::ThrowNullReference();
    // The test is made on the encoded bytes, so the answer depends on e: plain letters pass in
    // UTF-8 but fail in UTF-16, which puts a zero byte beside each.
    const std::string bytes = ScriptRuntime::EncodeText(e, ScriptRuntime::StringView(s));
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 32 && uint8_t(c) <= 126; });
}

// ---- WWWForm -------------------------------------------------------------------------------

uint8_t WWWForm::BoundaryCharacter(int32_t r)
{
    // Closes the gaps that ASCII leaves between digits, capitals and small letters. 57 stays '9',
    // 58 becomes 65 'A', 83 becomes 90 'Z', 84 becomes 91 and then 97 'a', and 109 becomes 122
    // 'z'. Draws from 48 to 109 thus give each of the 62 characters once.
    if (r >= 58)
        r += 7;
    // Tests the value already shifted above, so the two steps cannot change places.
    if (r > 90)
        r += 6;
    return uint8_t(r);
}

void WWWForm::Construct()
{
    ScriptRuntime::Class* bytesClass = ScriptRuntime::GetArrayClass(ByteClass(), 1);
    // The four lists run in parallel: the entries at one index together describe one field.
    formData = ScriptRuntime::NewList(bytesClass);
    fieldNames = ScriptRuntime::NewList(StringClass());
    fileNames = ScriptRuntime::NewList(StringClass());
    types = ScriptRuntime::NewList(StringClass());
    boundary = NewBoundary();
    containsFiles = false;
}

// Every list gets an entry, nulls included, or the indexes would fall out of step. A null fileName
// is what marks a plain field, for which get_data writes no filename parameter.
void WWWForm::Append(String* name, String* fileName, Array* data, String* type)
{
    ScriptRuntime::ListAdd(fieldNames, &name);
    ScriptRuntime::ListAdd(fileNames, &fileName);
    ScriptRuntime::ListAdd(formData, &data);
    ScriptRuntime::ListAdd(types, &type);
    // Data that holds the boundary would end its part early: draw another
    // one that no field's data holds.
    if (data == nullptr || !DataContains(BytesOf(data), BytesOf(boundary)))
        return;
    // Earlier fields were checked against the old boundary only, so each new one is tested against
    // all the data, the latest field included. One clash is enough to draw again, and the loop
    // ends with a boundary found in none of them. Null data is passed over.
    for (bool clash = true; clash;)
    {
        boundary = NewBoundary();
        clash = false;
        for (int32_t i = 0; i < ScriptRuntime::ListCount(formData) && !clash; ++i)
            if (Array* field = ListBytes(formData, i))
                clash = DataContains(BytesOf(field), BytesOf(boundary));
    }
}

void WWWForm::AddField(String* fieldName, String* value) { AddField(fieldName, value, ScriptRuntime::Utf8Encoding()); }

void WWWForm::AddField(String* fieldName, String* value, EncodingObject* e)
{
    // Tested before anything is stored, so a null encoding leaves the form as it was.
    if (e == nullptr)
        ScriptRuntime::ThrowNullReference();
    Array* data = e->GetBytes(value);
    // For UTF-8 this reads text/plain; charset="utf-8". It is sent only in a multipart body; the
    // URL-encoded one carries no types.
    const std::string type = "text/plain; charset=\"" + ScriptRuntime::StringToUtf8(e->webName) + "\"";
    Append(fieldName, nullptr, data, ScriptRuntime::NewString(type.c_str()));
}

// Sends the number as decimal text, so -5 goes out as the two characters -5.
void WWWForm::AddField(String* fieldName, int32_t i) { AddField(fieldName, ScriptRuntime::NewString(std::to_string(i).c_str())); }

void WWWForm::AddBinaryData(String* fieldName, Array* contents, String* fileName, String* mimeType)
{
    // Nothing but Construct clears this again: one binary field turns the whole form into
    // multipart, including text fields added before it.
    containsFiles = true;
    const std::string_view bytes = BytesOf(contents);
    // Eight bytes that are only the signature do not count as a picture; at least one more must
    // follow.
    const bool png = bytes.size() > 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
    // Only a null name is replaced, an empty one is kept. Without a name, the field shot becomes
    // shot.png for PNG contents and shot.dat for anything else.
    if (fileName == nullptr)
        fileName = ScriptRuntime::NewString((ScriptRuntime::StringToUtf8(fieldName) + (png ? ".png" : ".dat")).c_str());
    if (mimeType == nullptr)
        mimeType = ScriptRuntime::NewString(png ? "image/png" : "application/octet-stream");
    Append(fieldName, fileName, contents, mimeType);
}

ScriptRuntime::DictionaryObject* WWWForm::get_headers()
{
    ScriptRuntime::DictionaryObject* headers = ScriptRuntime::NewDictionary(StringClass(), StringClass());
    String* key = ScriptRuntime::NewString("Content-Type");
    String* value = nullptr;
    if (containsFiles)
    {
        // Names the boundary in force now. Append may draw another, so headers and data fit
        // together only if no field is added between reading the two.
        const std::string text = "multipart/form-data; " + std::string(kBoundaryName) + "=\"" + std::string(BytesOf(boundary)) + "\"";
        value = ScriptRuntime::NewString(text.c_str());
    }
    else
        value = ScriptRuntime::NewString("application/x-www-form-urlencoded");
    ScriptRuntime::DictionarySet(headers, &key, &value);
    return headers;
}

Array* WWWForm::get_data()
{
    ScriptRuntime::MemoryStreamObject* stream = ScriptRuntime::NewMemoryStream(1024);
    const int32_t count = ScriptRuntime::ListCount(formData);
    std::string encoded;
    // Without files the fields become name=value pairs joined by '&': a holding 1 2 and b holding
    // x&y give a=1+2&b=x%26y. A form without fields gives an empty array.
    if (!containsFiles)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                Write(stream, "&");
            // Names are kept as strings and go out as UTF-8, while the values were already turned
            // into bytes by AddField, in the encoding its caller chose.
            WWWTranscoder::EncodeBytes(Utf8Bytes(ListString(fieldNames, i)), '%', '+', WWWTranscoder::kUrlForbidden, false, encoded);
            Write(stream, encoded);
            Write(stream, "=");
            WWWTranscoder::EncodeBytes(BytesOf(ListBytes(formData, i)), '%', '+', WWWTranscoder::kUrlForbidden, false, encoded);
            Write(stream, encoded);
        }
        return stream->ToArray();
    }
    // This view serves the whole loop, since nothing in it replaces the boundary array.
    const std::string_view dashBoundary = BytesOf(boundary);
    for (int32_t i = 0; i < count; ++i)
    {
        // The line break belongs to the delimiter and not to the data before it, so each field's
        // bytes go out unchanged. The first part is preceded by a break too.
        Write(stream, "\r\n--");
        Write(stream, dashBoundary);
        Write(stream, "\r\nContent-Type: ");
        Write(stream, Utf8Bytes(ListString(types, i)));
        Write(stream, "\r\nContent-disposition: form-data; name=\"");
        Write(stream, MultipartName(ListString(fieldNames, i)));
        Write(stream, "\"");
        if (String* fileName = ListString(fileNames, i))
        {
            Write(stream, "; filename=\"");
            Write(stream, MultipartName(fileName));
            Write(stream, "\"");
        }
        // The empty line ends the part's headers. No length is given, so the receiver finds the
        // end of the data by the next boundary, which is why Append must keep the boundary out of
        // it.
        Write(stream, "\r\n\r\n");
        Write(stream, BytesOf(ListBytes(formData, i)));
    }
    Write(stream, "\r\n--");
    Write(stream, dashBoundary);
    // Two more dashes after the boundary mark the end of the last part.
    Write(stream, "--\r\n");
    return stream->ToArray();
}

// ---- WWW -------------------------------------------------------------------------------------

void WWW::Construct(String* url) { EngineCall::WWW_InitWWW(this, url, nullptr, nullptr); }

void WWW::Construct(String* url, WWWForm* form)
{
    RequireObject(form);
    // Headers and data are read one after the other with no field added in between, so both carry
    // the same boundary.
    Array* headers = FlattenedHeadersFrom(form->get_headers());
    Array* data = form->get_data();
    EngineCall::WWW_InitWWW(this, url, data, headers);
}

void WWW::Construct(String* url, Array* postData) { EngineCall::WWW_InitWWW(this, url, postData, nullptr); }

void WWW::Construct(String* url, Array* postData, ScriptRuntime::DictionaryObject* headers)
{
    // Null headers stay null when flattened, which makes this the same engine call as the
    // constructor without headers.
    EngineCall::WWW_InitWWW(this, url, postData, FlattenedHeadersFrom(headers));
}

void WWW::Construct(String* url, Hash128 hash, uint32_t crc) { EngineCall::WWW_INTERNAL_CALL_WWW(this, url, &hash, crc); }

WWW* WWW::LoadFromCacheOrDownload(String* url, int32_t version, uint32_t crc)
{
    // A version is a hash with the number in its last word: version 5 and the hash 0, 0, 0, 5 make
    // the same request. A negative version wraps round, -1 to 4294967295.
    return LoadFromCacheOrDownload(url, Hash128{0, 0, 0, uint32_t(version)}, crc);
}

WWW* WWW::LoadFromCacheOrDownload(String* url, Hash128 hash, uint32_t crc)
{
    auto* www = static_cast<WWW*>(ScriptRuntime::NewObject(EngineApiClass("VororEngine", "WWW")));
    // NewObject is given only the class; the request itself is set up by this call.
    www->Construct(url, hash, crc);
    return www;
}

// The flag tells the engine who is calling: true for an explicit Dispose, false for the finalizer.
void WWW::Dispose() { EngineCall::WWW_DestroyWWW(this, true); }
void WWW::Finalize() { EngineCall::WWW_DestroyWWW(this, false); }

ScriptRuntime::DictionaryObject* WWW::get_responseHeaders()
{
    // Raises instead of waiting, so the caller must have seen get_isDone return true first.
    if (!get_isDone())
        ThrowVororException("WWW is not finished downloading yet");
    // The text is parsed anew on each call, so a caller that reads several headers should keep the
    // dictionary. Changes made to it do not reach this object.
    return ParseResponseHeaderString(get_responseHeadersString());
}

String* WWW::get_text()
{
    if (!get_isDone())
        ThrowVororException("WWW is not ready downloading yet");
    Array* bytes = get_bytes();
    // BytesOf raises on null, so a download without bytes is turned into empty text here.
    const std::string_view data = bytes != nullptr ? BytesOf(bytes) : std::string_view();
    return ScriptRuntime::DecodeText(GetTextEncoder(), reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

EncodingObject* WWW::GetTextEncoder()
{
    // In upper case because ParseResponseHeaderString stores header names that way.
    String* key = ScriptRuntime::NewString("CONTENT-TYPE");
    void* found = ScriptRuntime::DictionaryFind(get_responseHeaders(), &key);
    if (found == nullptr)
        return ScriptRuntime::Utf8Encoding();
    const std::u16string_view contentType = ScriptRuntime::StringView(*static_cast<String**>(found));
    // The lower-case copy serves only to find the word charset. It has the same length as the
    // original, so the position found holds there too, and the value is cut out with its own
    // letter case.
    std::u16string lower(contentType);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    const size_t name = lower.find(u"charset");
    if (name == std::u16string::npos)
        return ScriptRuntime::Utf8Encoding();
    // Searched from the word charset on, so the '=' of an earlier parameter is passed over, as in
    // text/html; a=b; charset=utf-8.
    const size_t equals = contentType.find(u'=', name);
    if (equals == std::u16string_view::npos)
        return ScriptRuntime::Utf8Encoding();
    // Cut at the parameter's end first, so that a quote before ';' is trimmed too.
    std::u16string_view value = contentType.substr(equals + 1);
    // Without a ';' find gives npos, which substr takes as up to the end.
    value = value.substr(0, value.find(u';'));
    String* charset = LowerTrimmed(value, true);
    // A name that GetEncoding rejects must not cost the caller the text: the script exception is
    // logged and UTF-8 used instead. Other C++ exceptions pass through.
    try
    {
        return EncodingObject::GetEncoding(charset);
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        const std::string message = "Unsupported encoding: '" + ScriptRuntime::StringToUtf8(charset) + "'";
        DebugApi::Log(ScriptRuntime::NewString(message.c_str()));
    }
    return ScriptRuntime::Utf8Encoding();
}

// Not the fallback of GetTextEncoder, which is UTF-8.
EncodingObject* WWW::get_DefaultEncoding() { return ScriptRuntime::AsciiEncoding(); }
Array* WWW::get_bytes() { return EngineCall::WWW_get_bytes(this); }
String* WWW::get_error() { return EngineCall::WWW_get_error(this); }
bool WWW::get_isDone() { return EngineCall::WWW_get_isDone(this); }
float WWW::get_progress() { return EngineCall::WWW_get_progress(this); }
void WWW::SetMaxBytes(int64_t bytes) { EngineCall::WWW_SetMaxBytes(this, bytes); }
ScriptRuntime::Object* WWW::get_assetBundle() { return EngineCall::WWW_get_assetBundle(this); }
String* WWW::get_responseHeadersString() { return EngineCall::WWW_get_responseHeadersString(this); }
ScriptRuntime::Object* WWW::GetTexture(bool markNonReadable) { return EngineCall::WWW_GetTexture(this, markNonReadable); }
void WWW::LoadImageIntoTexture(ScriptRuntime::Object* texture) { EngineCall::WWW_LoadImageIntoTexture(this, texture); }

String* WWW::UnEscapeURL(String* s) { return UnEscapeURL(s, ScriptRuntime::Utf8Encoding()); }

String* WWW::UnEscapeURL(String* s, EncodingObject* encoding)
{
    if (s == nullptr)
        return nullptr;
    const std::u16string_view text = ScriptRuntime::StringView(s);
    // Without either sign there is nothing to decode, and the same string object is returned. This
    // also spares such text the step through ASCII in URLDecode, where other characters would be
    // lost.
    if (text.find_first_of(u"%+") == std::u16string_view::npos)
        return s;
    return WWWTranscoder::URLDecode(s, encoding);
}

Array* WWW::FlattenedHeadersFrom(ScriptRuntime::DictionaryObject* headers)
{
    if (headers == nullptr)
        return nullptr;
    // Each header takes two places, name then value: A with 1 and B with 2 become A, 1, B, 2, in
    // the order of the dictionary's slots.
    Array* flat = ScriptRuntime::NewArray(StringClass(), intptr_t(ScriptRuntime::HashedCount(headers)) * 2);
    intptr_t n = 0;
    // The walk starts from -1 and ends when -1 comes back. A slot is a place in the key and value
    // arrays, not a running number, so n counts the output separately.
    for (int32_t slot = ScriptRuntime::HashedNextSlot(headers, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(headers, slot))
    {
        String* key = ScriptRuntime::ArrayAt<String*>(headers->keys, slot);
        String* value = ScriptRuntime::ArrayAt<String*>(headers->values, slot);
        // A line break would end the header and start another of the caller's making.
        if (HasLineBreak(ScriptRuntime::StringView(key)) || HasLineBreak(ScriptRuntime::StringView(value)))
            ThrowArgumentException("headers", "A request header name or value holds a carriage return or line feed");
        ScriptRuntime::ArraySetRef(flat, n++, key);
        ScriptRuntime::ArraySetRef(flat, n++, value);
    }
    return flat;
}

ScriptRuntime::DictionaryObject* WWW::ParseResponseHeaderString(String* input)
{
    // Null raises ArgumentException, while an empty text gives an empty dictionary.
    if (input == nullptr)
        ThrowArgumentException("input", "The response header text is null");
    ScriptRuntime::DictionaryObject* headers = ScriptRuntime::NewDictionary(StringClass(), StringClass());
    const std::u16string_view text = ScriptRuntime::StringView(input);
    size_t start = 0;
    bool first = true;
    while (start < text.size())
    {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos)
            end = text.size();
        const std::u16string_view line = text.substr(start, end - start);
        // Steps over CR LF as one line end and over a lone CR or LF as one. On the last line, end
        // is the text's size, so start passes it and the loop ends.
        start = end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? end + 2 : end + 1;
        // Only the very first line can be the status line, and it is kept whole: STATUS then
        // holds, say, HTTP/1.1 200 OK. An empty first line uses up the chance as well.
        if (first && line.substr(0, 5) == u"HTTP/")
        {
            String* key = ScriptRuntime::NewString(kStatusKey);
            String* value = ScriptRuntime::NewStringUtf16(line.data(), line.size());
            ScriptRuntime::DictionarySet(headers, &key, &value);
            first = false;
            continue;
        }
        first = false;
        // Splits at the first colon followed by a space, so the value may contain that pair again.
        // Lines without it, blank ones included, are passed over.
        const size_t colon = line.find(u": ");
        if (colon == std::u16string_view::npos)
            continue;
        // Header names do not depend on case, so Set-Cookie and set-cookie must meet under one
        // key. Only a to z are raised, and no locale plays a part.
        std::u16string name(line.substr(0, colon));
        for (char16_t& c : name)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - u'a' + u'A');
        String* key = ScriptRuntime::NewStringUtf16(name.data(), name.size());
        std::u16string joined(line.substr(colon + 2));
        // A repeated header is added to the earlier value in order of arrival: X-A with 1 and then
        // with 2 gives X-A with 1,2.
        if (void* present = ScriptRuntime::DictionaryFind(headers, &key))
            joined = std::u16string(ScriptRuntime::StringView(*static_cast<String**>(present))) + u"," + joined;
        String* value = ScriptRuntime::NewStringUtf16(joined.data(), joined.size());
        ScriptRuntime::DictionarySet(headers, &key, &value);
    }
    return headers;
}

void DefineWWW(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::DictionaryObject;
    const char* dictionary = "System.Collections.Generic.Dictionary`2[System.String,System.String]";
    // Overloaded members need the static_cast, because their bare name stands for the whole set.
    // ParamType and ReturnType supply the script type where the C++ one is too general: an Array
    // pointer does not say that it holds bytes.
    m.DefineClass<WWWForm>("VororEngine", "WWWForm")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("formData", &WWWForm::formData, "System.Collections.Generic.List`1[System.Byte[]]", ScriptRuntime::kFieldPrivate)
        .Field("fieldNames", &WWWForm::fieldNames, "System.Collections.Generic.List`1[System.String]", ScriptRuntime::kFieldPrivate)
        .Field("fileNames", &WWWForm::fileNames, "System.Collections.Generic.List`1[System.String]", ScriptRuntime::kFieldPrivate)
        .Field("types", &WWWForm::types, "System.Collections.Generic.List`1[System.String]", ScriptRuntime::kFieldPrivate)
        .Field("boundary", &WWWForm::boundary, "System.Byte[]", ScriptRuntime::kFieldPrivate)
        .Field("containsFiles", &WWWForm::containsFiles, ScriptRuntime::kFieldPrivate)
        .Method<static_cast<void (WWWForm::*)()>(&WWWForm::Construct)>(".ctor")
        .Method<static_cast<void (WWWForm::*)(String*, String*)>(&WWWForm::AddField)>("AddField", {"fieldName", "value"})
        .Method<static_cast<void (WWWForm::*)(String*, String*, EncodingObject*)>(&WWWForm::AddField)>("AddField", {"fieldName", "value", "e"})
        .ParamType(2, "System.Text.Encoding")
        .Method<static_cast<void (WWWForm::*)(String*, int32_t)>(&WWWForm::AddField)>("AddField", {"fieldName", "i"})
        .Method<static_cast<void (WWWForm::*)(String*, Array*, String*)>(&WWWForm::AddBinaryData)>("AddBinaryData", {"fieldName", "contents", "fileName"})
        .ParamType(1, "System.Byte[]")
        .Method<static_cast<void (WWWForm::*)(String*, Array*, String*, String*)>(&WWWForm::AddBinaryData)>("AddBinaryData", {"fieldName", "contents", "fileName", "mimeType"})
        .ParamType(1, "System.Byte[]")
        .Method<&WWWForm::get_headers>("get_headers").ReturnType(dictionary)
        .Method<&WWWForm::get_data>("get_data").ReturnType("System.Byte[]");

    using T = WWWTranscoder;
    // Registered over plain Object, because all its methods are static and it has no fields.
    // EncodeBytes and DecodeBytes, which work on native strings, are not offered to scripts.
    m.DefineClass<ScriptRuntime::Object>("VororEngine", "WWWTranscoder")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&T::URLEncode>("URLEncode", {"toEncode"}).ParamType(0, "System.Byte[]").ReturnType("System.Byte[]")
        .Method<&T::QPEncode>("QPEncode", {"toEncode", "e"}).ParamType(1, "System.Text.Encoding")
        .Method<static_cast<Array* (*)(Array*, uint8_t, uint8_t, Array*, bool)>(&T::Encode)>("Encode", {"input", "escapeChar", "space", "forbidden", "uppercase"})
        .ParamType(0, "System.Byte[]").ParamType(3, "System.Byte[]").ReturnType("System.Byte[]")
        .Method<&T::URLDecode>("URLDecode", {"toEncode", "e"}).ParamType(1, "System.Text.Encoding")
        .Method<&T::Decode>("Decode", {"input", "escapeChar", "space"}).ParamType(0, "System.Byte[]").ReturnType("System.Byte[]")
        .Method<static_cast<uint8_t (*)(Array*, int32_t)>(&T::Hex2Byte)>("Hex2Byte", {"b", "offset"}).ParamType(0, "System.Byte[]")
        .Method<&T::Byte2Hex>("Byte2Hex", {"b", "hexChars"}).ParamType(1, "System.Byte[]").ReturnType("System.Byte[]")
        .Method<&T::ByteArrayContains>("ByteArrayContains", {"array", "b"}).ParamType(0, "System.Byte[]")
        .Method<static_cast<bool (*)(Array*)>(&T::SevenBitClean)>("SevenBitClean", {"input"}).ParamType(0, "System.Byte[]")
        .Method<static_cast<bool (*)(String*, EncodingObject*)>(&T::SevenBitClean)>("SevenBitClean", {"s", "e"}).ParamType(1, "System.Text.Encoding");

    // The five constructors share the name .ctor and are told apart by their parameters. Picture
    // and bundle getters return a plain Object in C++, so ReturnType names the class that scripts
    // see. SetMaxBytes is not registered, which leaves it to native callers.
    m.DefineClass<WWW>("VororEngine", "WWW")
        .Flags(ScriptRuntime::kTypeSealed)
        .Implements("System.IDisposable")
        .Field("nativeWWW", &WWW::nativeWWW, ScriptRuntime::kFieldPrivate)
        .Method<static_cast<void (WWW::*)(String*)>(&WWW::Construct)>(".ctor", {"url"})
        .Method<static_cast<void (WWW::*)(String*, WWWForm*)>(&WWW::Construct)>(".ctor", {"url", "form"})
        .Method<static_cast<void (WWW::*)(String*, Array*)>(&WWW::Construct)>(".ctor", {"url", "postData"}).ParamType(1, "System.Byte[]")
        .Method<static_cast<void (WWW::*)(String*, Array*, DictionaryObject*)>(&WWW::Construct)>(".ctor", {"url", "postData", "headers"})
        .ParamType(1, "System.Byte[]").ParamType(2, dictionary)
        .Method<static_cast<void (WWW::*)(String*, Hash128, uint32_t)>(&WWW::Construct)>(".ctor", {"url", "hash", "crc"})
        .Method<static_cast<WWW* (*)(String*, int32_t)>(&WWW::LoadFromCacheOrDownload)>("LoadFromCacheOrDownload", {"url", "version"})
        .Method<static_cast<WWW* (*)(String*, int32_t, uint32_t)>(&WWW::LoadFromCacheOrDownload)>("LoadFromCacheOrDownload", {"url", "version", "crc"})
        .Method<static_cast<WWW* (*)(String*, Hash128)>(&WWW::LoadFromCacheOrDownload)>("LoadFromCacheOrDownload", {"url", "hash"})
        .Method<static_cast<WWW* (*)(String*, Hash128, uint32_t)>(&WWW::LoadFromCacheOrDownload)>("LoadFromCacheOrDownload", {"url", "hash", "crc"})
        .Method<&WWW::Dispose>("Dispose")
        .Method<&WWW::Finalize>("Finalize")
        .Method<&WWW::get_responseHeaders>("get_responseHeaders").ReturnType(dictionary)
        .Method<&WWW::get_text>("get_text")
        .Method<&WWW::GetTextEncoder>("GetTextEncoder").ReturnType("System.Text.Encoding")
        .Method<&WWW::get_DefaultEncoding>("get_DefaultEncoding").ReturnType("System.Text.Encoding")
        .Method<&WWW::get_bytes>("get_bytes").ReturnType("System.Byte[]")
        .Method<&WWW::get_error>("get_error")
        .Method<&WWW::get_isDone>("get_isDone")
        .Method<&WWW::get_progress>("get_progress")
        .Method<&WWW::get_assetBundle>("get_assetBundle").ReturnType("VororEngine.AssetBundle")
        .Method<&WWW::get_responseHeadersString>("get_responseHeadersString")
        .Method<&WWW::GetTexture>("GetTexture", {"markNonReadable"}).ReturnType("VororEngine.Texture2D")
        .Method<&WWW::get_texture>("get_texture").ReturnType("VororEngine.Texture2D")
        .Method<&WWW::LoadImageIntoTexture>("LoadImageIntoTexture", {"tex"}).ParamType(0, "VororEngine.Texture2D")
        .Method<static_cast<String* (*)(String*)>(&WWW::UnEscapeURL)>("UnEscapeURL", {"s"})
        .Method<static_cast<String* (*)(String*, EncodingObject*)>(&WWW::UnEscapeURL)>("UnEscapeURL", {"s", "e"}).ParamType(1, "System.Text.Encoding")
        .Method<&WWW::FlattenedHeadersFrom>("FlattenedHeadersFrom", {"headers"}).ParamType(0, dictionary).ReturnType("System.String[]")
        .Method<&WWW::ParseResponseHeaderString>("ParseResponseHeaderString", {"input"}).ReturnType(dictionary);
}
} // namespace VororEngine
