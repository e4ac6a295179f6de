// The script side of web requests over doubles of their pending engine calls:
// form bodies, the transcoder, response headers and text, the URL helpers
// (RedirectTo over the RFC 3986 examples) and the request's disposal order.
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptText.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/DamagedBytes.h"

using namespace VororEngine;
using ScriptRuntime::Array;
using ScriptRuntime::String;

namespace
{
// What the doubles saw and answer.
struct Engine
{
    // Calls in the order they arrived; tests compare the whole list, so an extra or missing call
    // fails too.
    std::vector<std::string> calls;
    std::string sentUrl, sentBody;
    std::vector<std::string> sentHeaders;
    // The download state that WWWIsDone reports; tests switch it to move from the "not ready"
    // errors to the results.
    bool done = false;
    std::string bytes, headers;
    // Counts log calls without keeping their texts.
    int logs = 0;
    // Set by the first begin. It belongs to the whole test and not to one request.
    bool begun = false;
    // The handler last set on a request, handed back when the request asks for its download
    // handler.
    ScriptRuntime::Object* download = nullptr;
} g;

std::string WebText(String* s) { return ScriptRuntime::StringToUtf8(s); }
// Takes the length from the array instead of looking for a terminator, so zero bytes inside a body
// are kept.
std::string Bytes(Array* a) { return std::string(static_cast<const char*>(ScriptRuntime::ArrayData(a)), size_t(ScriptRuntime::GetArrayLength(a))); }
Array* NewBytes(const std::string& s)
{
    // The length is fixed at creation, so the copy that follows fills the array exactly.
    Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(s.size()));
    std::copy(s.begin(), s.end(), static_cast<char*>(ScriptRuntime::ArrayData(a)));
    return a;
}

// Stands for the call that starts a download and keeps the arguments of the latest one, so that
// tests can see what would have been sent.
void InitWWW(ScriptRuntime::Object*, String* url, Array* data, Array* headers)
{
    g.sentUrl = WebText(url);
    // A request without a body is recorded as an empty text.
    g.sentBody = data != nullptr ? Bytes(data) : "";
    // Without this, the headers of an earlier call would stay in front of the new ones.
    g.sentHeaders.clear();
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(headers); ++i)
        g.sentHeaders.push_back(WebText(static_cast<String*>(ScriptRuntime::ArrayGetRef(headers, i))));
}
bool WWWIsDone(ScriptRuntime::Object*) { return g.done; }
Array* WWWBytes(ScriptRuntime::Object*) { return NewBytes(g.bytes); }
// NewString reads a C string, so header text ends at its first zero byte.
String* WWWHeaders(ScriptRuntime::Object*) { return ScriptRuntime::NewString(g.headers.c_str()); }
void Log(int32_t, String*, ScriptRuntime::Object*) { ++g.logs; }
void CachedWWW(ScriptRuntime::Object*, String* url, VororEngine::Hash128* hash, uint32_t crc)
{
    // Writes the hash as its four words in order, so a test can see which word holds the version.
    g.calls.push_back("cached " + WebText(url) + " " + std::to_string(hash->u32_0) + "." + std::to_string(hash->u32_1) + "." +
                      std::to_string(hash->u32_2) + "." + std::to_string(hash->u32_3) + " crc " + std::to_string(crc));
}
// Keeps the flag apart in the log, as disposing and finalizing pass different values.
void DestroyWWW(ScriptRuntime::Object*, bool cancel) { g.calls.push_back(cancel ? "destroy cancel" : "destroy keep"); }

// As the engine's: the request's native pointer is set while it lives.
void RequestCreate(ScriptRuntime::Object* self)
{
    g.calls.push_back("create");
    static_cast<VororWebRequest*>(self)->m_Ptr = &g;
}
void RequestDestroy(ScriptRuntime::Object* self)
{
    g.calls.push_back("destroy request");
    // A null pointer marks the request as released.
    static_cast<VororWebRequest*>(self)->m_Ptr = nullptr;
}
void RequestSetUrl(ScriptRuntime::Object*, String* url) { g.calls.push_back("url " + WebText(url)); }
ScriptRuntime::Object* RequestBegin(ScriptRuntime::Object*)
{
    // Raises the refusal from inside the engine call, so the test also shows that it passes
    // through the script-side Send.
    if (g.begun)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "VororWebRequest has already been sent; cannot begin sending the request again");
    g.begun = true;
    g.calls.push_back("begin");
    // No operation object is made; the tests do not use what Send returns.
    return nullptr;
}
ScriptRuntime::Object* RequestDownload(ScriptRuntime::Object*) { return g.download; }
// The requests here have no upload handler, so disposing one has just the download handler to
// release.
ScriptRuntime::Object* RequestUpload(ScriptRuntime::Object*) { return nullptr; }
void RequestSetDownload(ScriptRuntime::Object*, ScriptRuntime::Object* handler) { g.download = handler; }
void HandlerCreateScript(ScriptRuntime::Object*) { g.calls.push_back("create handler"); }
void HandlerDestroy(ScriptRuntime::Object*) { g.calls.push_back("destroy handler"); }
// Logs the length, which is enough to tell that the array arrived.
void HandlerSetBuffer(ScriptRuntime::Object*, Array* buffer) { g.calls.push_back("buffer " + std::to_string(ScriptRuntime::GetArrayLength(buffer))); }
// Bound to two calls, the local player and the player's own index, so both report player 0.
int32_t LocalPlayer() { return 0; }
String* LocalIP() { return ScriptRuntime::NewString("192.168.1.5"); }
// Builds the address from the index, so a test can tell which player was asked for.
String* PlayerIP(int32_t index) { return ScriptRuntime::NewString(("10.0.0." + std::to_string(index)).c_str()); }

// A download handler that overrides nothing.
struct PlainHandler : DownloadHandler
{
};

void DefineWebTests(ScriptRuntime::ModuleBuilder& m)
{
    // The parent class lives in the engine module, so this module has to reference it.
    m.Reference("VororEngine.dll");
    // Names the parent and defines no methods, so virtual lookups on this class end in the base
    // implementations.
    m.DefineClass<PlainHandler>("WebTests", "PlainHandler").Parent<DownloadHandler>();
}

class WebScriptTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // Clears the log, the flags and the handler of the previous test before a double can be
        // called.
        g = Engine();
        ScriptRuntime::RegisterModule("WebTests.dll", &DefineWebTests);
        EngineApiTest::SetUp();
        // After the registrar, which binds the engine's own web request calls.
        BindEngineCallDoubles({
            {"VororEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])", EngineDouble::Double<&InitWWW>()},
            {"VororEngine.WWW::get_isDone()", EngineDouble::Double<&WWWIsDone>()},
            {"VororEngine.WWW::INTERNAL_CALL_WWW(VororEngine.WWW,System.String,VororEngine.Hash128&,System.UInt32)", EngineDouble::Double<&CachedWWW>()},
            {"VororEngine.WWW::DestroyWWW(System.Boolean)", EngineDouble::Double<&DestroyWWW>()},
            {"VororEngine.WWW::get_bytes()", EngineDouble::Double<&WWWBytes>()},
            {"VororEngine.WWW::get_responseHeadersString()", EngineDouble::Double<&WWWHeaders>()},
            {"VororEngine.DebugLogHandler::Internal_Log(VororEngine.LogType,System.String,VororEngine.Object)", EngineDouble::Double<&Log>()},
            {"VororEngine.Networking.VororWebRequest::InternalCreate()", EngineDouble::Double<&RequestCreate>()},
            {"VororEngine.Networking.VororWebRequest::InternalDestroy()", EngineDouble::Double<&RequestDestroy>()},
            {"VororEngine.Networking.VororWebRequest::InternalSetUrl(System.String)", EngineDouble::Double<&RequestSetUrl>()},
            {"VororEngine.Networking.VororWebRequest::InternalBegin()", EngineDouble::Double<&RequestBegin>()},
            {"VororEngine.Networking.VororWebRequest::GetDownloadHandler()", EngineDouble::Double<&RequestDownload>()},
            {"VororEngine.Networking.VororWebRequest::GetUploadHandler()", EngineDouble::Double<&RequestUpload>()},
            {"VororEngine.Networking.VororWebRequest::set_downloadHandler(VororEngine.Networking.DownloadHandler)", EngineDouble::Double<&RequestSetDownload>()},
            {"VororEngine.Networking.DownloadHandler::InternalCreateScript()", EngineDouble::Double<&HandlerCreateScript>()},
            {"VororEngine.Networking.DownloadHandler::InternalDestroy()", EngineDouble::Double<&HandlerDestroy>()},
            {"VororEngine.Networking.DownloadHandlerScript::InternalSetPreallocatedBuffer(System.Byte[])", EngineDouble::Double<&HandlerSetBuffer>()},
            {"VororEngine.Network::Internal_GetPlayer()", EngineDouble::Double<&LocalPlayer>()},
            {"VororEngine.NetworkPlayer::Internal_GetPlayerIndex()", EngineDouble::Double<&LocalPlayer>()},
            {"VororEngine.NetworkPlayer::Internal_GetLocalIP()", EngineDouble::Double<&LocalIP>()},
            {"VororEngine.NetworkPlayer::Internal_GetIPAddress(System.Int32)", EngineDouble::Double<&PlayerIP>()},
        });
        // The module must open here, because a later test looks its image up among the loaded
        // ones.
        ASSERT_NE(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "WebTests.dll"), nullptr);
    }

    // Allocates an engine object by name. No constructor runs; a test calls Construct itself,
    // often to see it raise.
    template <class T> T* New(const char* nameSpace, const char* name)
    {
        return static_cast<T*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Image, nameSpace, name)));
    }
    WWWForm* NewForm()
    {
        auto* form = New<WWWForm>("VororEngine", "WWWForm");
        // Construct also draws the boundary, which tests read straight from the new form.
        form->Construct();
        return form;
    }
    static String* S(const char* text) { return ScriptRuntime::NewString(text); }
    // Looks a header up and gives "(none)" for a missing key, which keeps it apart from a header
    // with an empty value.
    static std::string Header(ScriptRuntime::DictionaryObject* headers, const char* key)
    {
        String* k = S(key);
        // The key is passed by the address of its reference, and the result points at the value's
        // slot in the dictionary, hence the extra dereference below.
        void* found = ScriptRuntime::DictionaryFind(headers, &k);
        return found != nullptr ? WebText(*static_cast<String**>(found)) : "(none)";
    }
};

// ---- forms ----------------------------------------------------------------------------

TEST_F(WebScriptTest, AFormWithoutFilesIsUrlEncoded)
{
    WWWForm* form = NewForm();
    form->AddField(S("a"), 1);
    form->AddField(S("b"), S("x y"));
    // Names are escaped as well as values. The accented letter is two UTF-8 bytes and gives two
    // escapes, %c3%a9, with lower-case digits.
    form->AddField(S("c&d"), S("=%+\xC3\xA9"));
    EXPECT_EQ(Bytes(form->get_data()), "a=1&b=x+y&c%26d=%3d%25%2b%c3%a9");
    EXPECT_EQ(Header(form->get_headers(), "Content-Type"), "application/x-www-form-urlencoded");
    // Building the body must not use up the fields.
    EXPECT_EQ(Bytes(form->get_data()), Bytes(form->get_data())) << "read twice, the same body";
}

TEST_F(WebScriptTest, TheBoundaryMapsEveryDrawOntoDigitsAndLetters)
{
    std::string seen;
    // The 62 draws from 48 to 109 cover three runs: 48 to 57 give '0' to '9', 58 to 83 give 'A' to
    // 'Z', and 84 to 109 give 'a' to 'z'.
    for (int32_t r = 48; r < 110; ++r)
        seen += char(WWWForm::BoundaryCharacter(r));
    EXPECT_EQ(seen, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

    const std::string boundary = Bytes(NewForm()->boundary);
    ASSERT_EQ(boundary.size(), 40u);
    // seen holds the full alphabet at this point, so it also serves to check a boundary that was
    // really drawn.
    EXPECT_EQ(boundary.find_first_not_of(seen), std::string::npos) << boundary;
}

TEST_F(WebScriptTest, AFormWithAFileIsMultipartWithItsBoundaryQuoted)
{
    WWWForm* form = NewForm();
    form->AddField(S("a"), S("1"));
    form->AddBinaryData(S("f"), NewBytes("xyz"), S("f.bin"), S("application/x-test"));
    // Read after the last part is added, since adding data can draw a new boundary.
    const std::string boundary = Bytes(form->boundary);
    EXPECT_EQ(Header(form->get_headers(), "Content-Type"), "multipart/form-data; boundary=\"" + boundary + "\"");
    // Each part opens with a line break, two dashes and the boundary; the closing line has two
    // more dashes. One file turns the plain field into a part as well, with its own content type
    // but no filename.
    EXPECT_EQ(Bytes(form->get_data()), "\r\n--" + boundary +
                                           "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\nContent-disposition: form-data; name=\"a\"\r\n\r\n1"
                                           "\r\n--" + boundary +
                                           "\r\nContent-Type: application/x-test\r\nContent-disposition: form-data; name=\"f\"; filename=\"f.bin\"\r\n\r\nxyz"
                                           "\r\n--" + boundary + "--\r\n");
}

TEST_F(WebScriptTest, NamesThatAreNotPlainBecomeEncodedWords)
{
    // A name is written as it is when it is plain ASCII without quotes or line breaks and does not
    // look like an encoded word. Otherwise it goes out in the Q form, where a space becomes "_"
    // and "=" becomes "=3D". The encoded line break keeps "X: y" inside the name instead of
    // starting a header line.
    const struct
    {
        const char* name;
        const char* written;
    } kCases[] = {
        {"plain name", "plain name"},
        {"caf\xC3\xA9 au lait", "=?utf-8?Q?caf=C3=A9_au_lait?="},
        {"=?x?Q?y?=", "=?utf-8?Q?=3D=3Fx=3FQ=3Fy=3F=3D?="},
        {"a\"b", "=?utf-8?Q?a=22b?="},
        {"a\r\nX: y", "=?utf-8?Q?a=0D=0AX:_y?="},
    };
    for (const auto& c : kCases)
    {
        WWWForm* form = NewForm();
        form->AddBinaryData(S("field"), NewBytes("1"), S(c.name));
        const std::string body = Bytes(form->get_data());
        // The search includes the closing quote and the line break, so text left over after the
        // name would not match.
        EXPECT_NE(body.find(std::string("filename=\"") + c.written + "\"\r\n"), std::string::npos) << c.name << "\n" << body;
    }
}

TEST_F(WebScriptTest, BinaryDataIsPngOnlyWhenLongerThanItsSignature)
{
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The first case has 9 bytes, signature included. The second is the bare signature of 8 bytes,
    // which is not enough, and the third has 9 bytes but not the signature.
    const struct
    {
        std::string data;
        const char* fileName;
        const char* type;
    } kCases[] = {
        {signature + "x", "pic.png", "image/png"},
        {signature, "pic.dat", "application/octet-stream"},
        {"123456789", "pic.dat", "application/octet-stream"},
    };
    for (const auto& c : kCases)
    {
        WWWForm* form = NewForm();
        // With no file name given, one is made from the field name "pic" and an extension that
        // follows the detected type.
        form->AddBinaryData(S("pic"), NewBytes(c.data), nullptr);
        // fileNames and types are parallel lists: entry 0 of both describes the same part.
        EXPECT_EQ(WebText(static_cast<String*>(*static_cast<String**>(ScriptRuntime::ListElementAddress(form->fileNames, 0)))), c.fileName);
        EXPECT_EQ(WebText(*static_cast<String**>(ScriptRuntime::ListElementAddress(form->types, 0))), c.type);
    }
}

TEST_F(WebScriptTest, DataHoldingTheBoundaryDrawsANewOne)
{
    WWWForm* form = NewForm();
    const std::string first = Bytes(form->boundary);
    // The data holds a complete closing delimiter, which would end the body early if the boundary
    // stayed the same.
    form->AddBinaryData(S("f"), NewBytes("x\r\n--" + first + "--\r\n"), S("f"));
    const std::string boundary = Bytes(form->boundary);
    EXPECT_NE(boundary, first);
    // The header must name the new boundary, or the receiver could not split the body.
    EXPECT_EQ(Header(form->get_headers(), "Content-Type"), "multipart/form-data; boundary=\"" + boundary + "\"");
    const std::string body = Bytes(form->get_data());
    // The closing delimiter is the boundary plus 8 characters: a line break, two dashes, two
    // dashes and a line break. Its last occurrence must therefore end the body.
    EXPECT_EQ(body.rfind("\r\n--" + boundary + "--\r\n"), body.size() - boundary.size() - 8);
}

// ---- transcoder --------------------------------------------------------------------------

TEST_F(WebScriptTest, DecodingKeepsShortEscapesAndMarksBadDigits)
{
    // An escape cut short by the end of the input is kept as text, as in "x%2". One with both
    // digits present but a bad one, such as "%4G", gives "?". Digits may be in either case.
    const struct
    {
        const char* input;
        const char* decoded;
    } kCases[] = {
        {"%4", "%4"}, {"%4G", "?"}, {"a+b", "a b"}, {"%41%62", "Ab"}, {"%", "%"}, {"x%2", "x%2"}, {"%2f", "/"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Bytes(WWWTranscoder::Decode(NewBytes(c.input), '%', '+')), c.decoded) << c.input;
    EXPECT_EQ(WWWTranscoder::Hex2Byte(NewBytes("\x01\x02"), 0), 0x12) << "bytes below 16 count as their value";
    // The offset lies far outside the array and so near the int32 limit that adding 2 would
    // overflow; the answer is 0 rather than a read.
    EXPECT_EQ(WWWTranscoder::Hex2Byte(NewBytes("41"), 2147483646), 0);
    // Bytes below 16 keep a leading zero, as in %01.
    EXPECT_EQ(Bytes(WWWTranscoder::URLEncode(NewBytes("a b&\x01\xFF"))), "a+b%26%01%ff");
    // The quoted-printable form differs from the URL form: "=" leads the escape, digits are upper
    // case and a space becomes "_".
    EXPECT_EQ(WebText(WWWTranscoder::QPEncode(S("a b=\xC3\xA9"), ScriptRuntime::Utf8Encoding())), "a_b=3D=C3=A9");
}

TEST_F(WebScriptTest, UnEscapingWithNothingToDecodeGivesTheSameString)
{
    String* plain = S("nothing/to-decode");
    // Compares references, not texts: with nothing to change, no new string is made.
    EXPECT_EQ(WWW::UnEscapeURL(plain), plain);
    EXPECT_EQ(WWW::UnEscapeURL(nullptr), nullptr);
    EXPECT_EQ(WebText(WWW::UnEscapeURL(S("a+b%C3%A9"))), "a b\xC3\xA9");
}

// ---- WWW ------------------------------------------------------------------------------------

TEST_F(WebScriptTest, RepeatedResponseHeadersJoinUnderOneUpperCaseKey)
{
    // Mixes both line endings and two spellings of one name. The status line gets the key STATUS
    // and the line without a colon is dropped, which leaves three entries.
    ScriptRuntime::DictionaryObject* headers =
        WWW::ParseResponseHeaderString(S("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie: b=2\nContent-Type: text/plain\r\nno separator\r\n"));
    EXPECT_EQ(ScriptRuntime::HashedCount(headers), 3);
    // Values of a repeated header are joined with a comma in the order they came.
    EXPECT_EQ(Header(headers, "SET-COOKIE"), "a=1,b=2");
    EXPECT_EQ(Header(headers, "STATUS"), "HTTP/1.1 200 OK");
    EXPECT_EQ(Header(headers, "CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(RaisedBy([] { WWW::ParseResponseHeaderString(nullptr); }), "System.ArgumentException: The response header text is null");
}

TEST_F(WebScriptTest, DamagedResponsesGiveHeadersTextOrOneError)
{
    const std::string seed = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\nSet-Cookie: a=1\r\n\r\n";
    auto* www = New<WWW>("VororEngine", "WWW");
    www->Construct(S("http://127.0.0.1/x"));
    g.done = true;
    // The lone byte E9 is not valid UTF-8, and the text also holds a bad and a cut-off escape, so
    // decoding is put to the test along with the headers.
    g.bytes = "caf\xE9 %4G+%";
    testsupport::ForEachDamagedText(seed, ":;=\"' \r\n\xC3", "VR_FUZZ_WWW_HEADER_RUNS", 300, 93, [&](const std::string& damaged) {
        g.headers = damaged;
        // Called without a catcher: damaged header text has to parse without raising, or the test
        // would fail here.
        WWW::ParseResponseHeaderString(S(damaged.c_str()));
        // RaisedBy gives an empty text when nothing is raised, so any charset found in the damaged
        // headers must still lead to a result.
        EXPECT_EQ(RaisedBy([&] { www->get_text(); }), "") << damaged;
        WWW::UnEscapeURL(S(damaged.c_str()));
    });
}

TEST_F(WebScriptTest, TextIsDecodedWithTheResponsesCharset)
{
    auto* www = New<WWW>("VororEngine", "WWW");
    www->Construct(S("http://127.0.0.1/x"));
    // The text and the headers each check that the download is done, and their messages differ.
    EXPECT_EQ(RaisedBy([&] { www->get_text(); }), "VororEngine.VororException: WWW is not ready downloading yet");
    EXPECT_EQ(RaisedBy([&] { www->get_responseHeaders(); }), "VororEngine.VororException: WWW is not finished downloading yet");

    g.done = true;
    // The charset is found whatever the case of its name, the quotes around its value, the spaces
    // near "=" or a trailing semicolon. An unknown one falls back to UTF-8 and logs once; a
    // missing one falls back without a log.
    const struct
    {
        const char* contentType;
        std::string bytes;
        const char* text;
        int logs;
    } kCases[] = {
        {"text/plain; charset='utf-8';", "caf\xC3\xA9", "caf\xC3\xA9", 0},
        {"text/plain; CHARSET = \"ISO-8859-1\"", "caf\xE9", "caf\xC3\xA9", 0},
        {"text/plain; charset=no-such-thing", "caf\xC3\xA9", "caf\xC3\xA9", 1},
        {"text/plain", "caf\xC3\xA9", "caf\xC3\xA9", 0},
    };
    for (const auto& c : kCases)
    {
        g.headers = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.contentType + "\r\n";
        g.bytes = c.bytes;
        // Reset per case, so the count covers this case's decoding alone.
        g.logs = 0;
        EXPECT_EQ(WebText(www->get_text()), c.text) << c.contentType;
        EXPECT_EQ(g.logs, c.logs) << c.contentType;
    }
}

TEST_F(WebScriptTest, CachedDownloadsPassTheirVersionAsAHash)
{
    WWW::LoadFromCacheOrDownload(S("http://127.0.0.1/b"), 7);
    WWW::LoadFromCacheOrDownload(S("http://127.0.0.1/b"), 7, 99u);
    WWW* www = WWW::LoadFromCacheOrDownload(S("http://127.0.0.1/b"), VororEngine::Hash128{1, 2, 3, 4});
    // Dispose destroys the download with cancelling; Finalize passes false for the same call.
    www->Dispose();
    www->Finalize();
    EXPECT_EQ(g.calls, (std::vector<std::string>{"cached http://127.0.0.1/b 0.0.0.7 crc 0", "cached http://127.0.0.1/b 0.0.0.7 crc 99",
                                                 "cached http://127.0.0.1/b 1.2.3.4 crc 0", "destroy cancel", "destroy keep"}));
}

TEST_F(WebScriptTest, AFormPostCarriesItsBodyAndFlattenedHeaders)
{
    WWWForm* form = NewForm();
    form->AddField(S("a"), 1);
    form->AddField(S("b"), S("x y"));
    auto* www = New<WWW>("VororEngine", "WWW");
    www->Construct(S("http://127.0.0.1/post"), form);
    EXPECT_EQ(g.sentUrl, "http://127.0.0.1/post");
    EXPECT_EQ(g.sentBody, "a=1&b=x+y");
    // The header dictionary is sent as one flat array in which each name is followed by its value.
    EXPECT_EQ(g.sentHeaders, (std::vector<std::string>{"Content-Type", "application/x-www-form-urlencoded"}));
}

TEST_F(WebScriptTest, HeadersWithLineBreaksAreRefusedBeforeSending)
{
    // Covers a break in the name, a lone line feed in the value and a lone carriage return at its
    // end; either character alone is enough to be refused.
    for (const auto& [key, value] : {std::pair{"X-A\r\nX-B", "1"}, std::pair{"X-A", "1\nX-B: 2"}, std::pair{"X-A", "1\r"}})
    {
        ScriptRuntime::DictionaryObject* headers = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"),
                                                                                ScriptRuntime::FindCorlibClass("System", "String"));
        String* k = S(key);
        String* v = S(value);
        ScriptRuntime::DictionarySet(headers, &k, &v);
        // Emptied before each try, so that an empty text afterwards proves InitWWW was not called.
        g.sentUrl.clear();
        auto* www = New<WWW>("VororEngine", "WWW");
        EXPECT_EQ(RaisedBy([&] { www->Construct(S("http://127.0.0.1/"), NewBytes("x"), headers); }),
                  "System.ArgumentException: A request header name or value holds a carriage return or line feed");
        EXPECT_EQ(g.sentUrl, "") << "nothing was sent";
    }
}

// ---- URLs ---------------------------------------------------------------------------------------

TEST_F(WebScriptTest, RedirectsResolveAgainstTheRequestedUrl)
{
    const struct
    {
        const char* location;
        const char* target;
    } kCases[] = {
        {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},
        {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"}, {";x", "http://a/b/c/;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {".", "http://a/b/c/"},
        {"..", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"}, {"https://other/x y", "https://other/x%20y"},
    };
    ScriptRuntime::Class* utils = ScriptRuntime::FindClass(m_Image, "VororEngineInternal", "WebRequestUtils");
    // Looked up and invoked by name with two parameters, so a change of the name or the parameter
    // count fails here.
    const ScriptRuntime::Method* redirectTo = ScriptRuntime::FindMethod(utils, "RedirectTo", 2);
    ASSERT_NE(redirectTo, nullptr) << "the native web code finds it by name";
    for (const auto& c : kCases)
    {
        void* args[] = {S("http://a/b/c/d;p?q"), S(c.location)};
        ScriptRuntime::ExceptionObject* exception = nullptr;
        ScriptRuntime::Object* result = ScriptRuntime::Invoke(redirectTo, nullptr, args, &exception);
        ASSERT_EQ(exception, nullptr) << c.location << ": " << ScriptRuntime::DescribeException(exception);
        EXPECT_EQ(WebText(static_cast<String*>(result)), c.target) << c.location;
    }
}

TEST_F(WebScriptTest, RedirectsWithoutAWebTargetAreRefused)
{
    // "g:h" reads as a scheme named "g", not as a relative path. An empty location and a null one
    // raise the same error.
    const struct
    {
        const char* location;
        const char* raised;
    } kCases[] = {
        {"", "System.ArgumentException: The redirect location is empty"},
        {"g:h", "System.ArgumentException: Redirect refused: the scheme 'g' is not http or https"},
        {"file:///etc/passwd", "System.ArgumentException: Redirect refused: the scheme 'file' is not http or https"},
        {"http://bad host/", "System.UriFormatException: Invalid URI: The hostname could not be parsed."},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(RaisedBy([&] { WebRequestUtils::RedirectTo(S("http://a/b"), S(c.location)); }), c.raised) << c.location;
    EXPECT_EQ(RaisedBy([] { WebRequestUtils::RedirectTo(S("http://a/b"), nullptr); }), "System.ArgumentException: The redirect location is empty");
}

TEST_F(WebScriptTest, InitialUrlsAreCompletedWithTheLocalSchemeAndHost)
{
    // "//host/p" lacks a scheme, "/a/b" lacks scheme and host, and both take them from the local
    // URL. "host:8080" is a host with a port, not a scheme. "rel path" replaces the last segment
    // of the local URL. A URL that already holds an escape is left alone, so the space in "a%20b
    // c" stays.
    const struct
    {
        const char* target;
        const char* url;
    } kCases[] = {
        {"//host/p", "http://host/p"},
        {"/a/b", "http://local/a/b"},
        {"host/p", "http://host/p"},
        {"host:8080", "http://host:8080"},
        {"https://x/y", "https://x/y"},
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/a%20b c", "http://h/a%20b c"},
        {"rel path", "http://local/base/rel%20path"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(WebText(WebRequestUtils::MakeInitialUrl(S(c.target), S("http://local/base/x"))), c.url) << c.target;
    EXPECT_EQ(RaisedBy([] { WebRequestUtils::MakeInitialUrl(nullptr, S("http://local/")); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
    // A port has 16 bits, so 99999 is beyond the highest one, 65535.
    EXPECT_EQ(RaisedBy([] { WebRequestUtils::MakeInitialUrl(S("http://h:99999/"), S("http://local/")); }),
              "System.UriFormatException: Invalid URI: Invalid port specified.");
}

// ---- requests -------------------------------------------------------------------------------------

TEST_F(WebScriptTest, AScriptHandlerNeedsABuffer)
{
    auto* handler = New<DownloadHandlerScript>("VororEngine.Networking", "DownloadHandlerScript");
    const std::string refused =
        "System.ArgumentException: Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array";
    // The array is checked before the native handler is made, which the empty call log below
    // confirms.
    EXPECT_EQ(RaisedBy([&] { handler->Construct(nullptr); }), refused);
    EXPECT_EQ(RaisedBy([&] { handler->Construct(NewBytes("")); }), refused);
    EXPECT_TRUE(g.calls.empty()) << "nothing native was made";
    handler->Construct(NewBytes("x"));
    // The handler has to exist before a buffer can be attached to it.
    EXPECT_EQ(g.calls, (std::vector<std::string>{"create handler", "buffer 1"}));
}

TEST_F(WebScriptTest, DisposingARequestReleasesItsHandlerFirstUnlessToldNot)
{
    auto* handler = New<DownloadHandlerScript>("VororEngine.Networking", "DownloadHandlerScript");
    handler->Construct(NewBytes("buffer"));
    // One handler serves both rounds; the request is new each time.
    for (bool disposeHandler : {true, false})
    {
        // Drops the entries from constructing the handler and from the round before, so the log
        // holds this request alone.
        g.calls.clear();
        auto* request = New<VororWebRequest>("VororEngine.Networking", "VororWebRequest");
        request->Construct(S("/path"));
        request->set_downloadHandler(handler);
        // Disposing the handler together with the request is the default.
        EXPECT_TRUE(request->get_disposeDownloadHandlerOnDispose());
        request->set_disposeDownloadHandlerOnDispose(disposeHandler);
        request->Dispose();
        // The handler goes first, while the request still exists; with the flag off, its destroy
        // call is missing.
        const std::vector<std::string> expected =
            disposeHandler ? std::vector<std::string>{"create", "url http://localhost/path", "destroy handler", "destroy request"}
                           : std::vector<std::string>{"create", "url http://localhost/path", "destroy request"};
        EXPECT_EQ(g.calls, expected);
    }
    const ScriptRuntime::Method* receive = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(handler), "ReceiveData", 2);
    int32_t length = 1;
    // An int argument is passed by its address, while an object reference is passed directly.
    void* args[] = {NewBytes("x"), &length};
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptRuntime::Object* accepted = ScriptRuntime::Invoke(receive, handler, args, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(accepted))) << "the kept handler still takes data";
}

TEST_F(WebScriptTest, ASecondSendIsRefused)
{
    auto* request = New<VororWebRequest>("VororEngine.Networking", "VororWebRequest");
    request->Construct(S("http://127.0.0.1/"));
    // The first send sets g.begun in the double, which makes the second one raise.
    request->Send();
    EXPECT_EQ(RaisedBy([&] { request->Send(); }),
              "System.InvalidOperationException: VororWebRequest has already been sent; cannot begin sending the request again");
}

TEST_F(WebScriptTest, AHandlerThatOverridesNothingTakesAllDataWithoutProgress)
{
    // The class comes from the test module, not the engine image, so New cannot make it.
    auto* handler = static_cast<DownloadHandler*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("WebTests.dll"), "WebTests", "PlainHandler")));
    ScriptRuntime::Class* base = ScriptRuntime::FindClass(m_Image, "VororEngine.Networking", "DownloadHandler");
    ScriptRuntime::ExceptionObject* exception = nullptr;
    // Resolves the base method against the object's own class, as a virtual call does; with no
    // override it ends in the base version.
    ScriptRuntime::Object* progress = ScriptRuntime::Invoke(ScriptRuntime::GetVirtualMethod(handler, ScriptRuntime::FindMethod(base, "GetProgress", 0)), handler, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<float*>(ScriptRuntime::Unbox(progress)), 0.f);
    int32_t length = 3;
    void* args[] = {NewBytes("abc"), &length};
    ScriptRuntime::Object* accepted = ScriptRuntime::Invoke(ScriptRuntime::GetVirtualMethod(handler, ScriptRuntime::FindMethod(base, "ReceiveData", 2)), handler, args, &exception);
    ASSERT_EQ(exception, nullptr);
    // The base version accepts the data. Its bool comes back boxed, so it is unboxed before the
    // check.
    EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(accepted)));
}

TEST_F(WebScriptTest, NetworkPlayersCompareOnlyWithNetworkPlayers)
{
    const NetworkPlayer local = Network::get_player();
    // Player 0 is the local one, so its address comes from the local IP call and not from the
    // index, which would give 10.0.0.0.
    EXPECT_EQ(WebText(local.get_ipAddress()), "192.168.1.5");
    EXPECT_EQ(WebText(NetworkPlayer{3}.get_ipAddress()), "10.0.0.3");
    ScriptRuntime::Object* boxedPlayer = ScriptRuntime::Box(EngineClass("NetworkPlayer"), &local);
    const int32_t zero = 0;
    // An Int32 with the same value as the local player's index: equality must look at the type
    // before the value.
    ScriptRuntime::Object* boxedInt = ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &zero);
    EXPECT_TRUE(local.Equals(boxedPlayer));
    EXPECT_FALSE(local.Equals(boxedInt));
    EXPECT_FALSE(local.Equals(nullptr));
    EXPECT_FALSE(NetworkPlayer{1}.Equals(boxedPlayer));
    // The text form is the index alone.
    EXPECT_EQ(WebText(NetworkPlayer{12}.ToString()), "12");
}
} // namespace
