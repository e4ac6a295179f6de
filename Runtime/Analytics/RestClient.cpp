/*
 * Turns a finished WWW request into a status, a success or failure state and a header map, and
 * passes its bytes to a downloader. Send drops the previous outcome and creates the request;
 * Update waits for its end, reads the response, writes the body and calls OnSuccess or OnFailure,
 * which tell the listener last. The response is read once and kept in the client until Reset,
 * because the request is released before the listener hears of it.
 */
#include "Runtime/Analytics/RestClient.h"

#include <string_view>

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"

namespace VororEngine
{
namespace CloudWebService
{
void RestDownloader::OnSuccess()
{
    m_Done = true;
    m_Failed = false;
    // Both flags are set before the call, so a listener that asks HasFailed gets this outcome.
    // Reset clears only m_Done, so HasFailed means something only while IsDone is true.
    if (m_Listener != nullptr)
        m_Listener->OnDownloaderDone(*this);
}

void RestDownloader::OnFailure()
{
    m_Done = true;
    m_Failed = true;
    if (m_Listener != nullptr)
        m_Listener->OnDownloaderDone(*this);
}

RestFileDownloader::~RestFileDownloader()
{
    if (m_TargetCreated)
        CloseFile();
}

void RestFileDownloader::CloseFile()
{
    if (m_Accessor.IsOpen())
        m_Accessor.Close();
    m_OpenedForWriting = false;
}

bool RestFileDownloader::Open(const core::string& path)
{
    if (m_TargetCreated)
        CloseFile();
    m_TargetCreated = false;
    m_WriteFailed = false;
    m_TotalWritten = 0;
    m_Path = path;
    if (!CreateDirectoryRecursive(DeleteLastPathNameComponent(path)))
        return false;
    m_TargetCreated = CreateFileAtPath(path);
    return m_TargetCreated;
}

// After one failed open, later calls return 0 until Open is called again. The accessor stays open
// between calls, so a second write goes on behind the first; a length of 0 still opens the file
// but writes nothing.
uint64_t RestFileDownloader::Write(const void* bytes, uint64_t length)
{
    if (m_WriteFailed)
        return 0;
    if (!m_OpenedForWriting)
    {
        m_OpenedForWriting = m_Accessor.Open(FileSystemEntry(PathToAbsolutePath(m_Path).c_str()), kFileWrite, 0);
        if (!m_OpenedForWriting)
        {
            m_WriteFailed = true;
            return 0;
        }
    }
    uint64_t written = 0;
    if (length != 0)
        m_Accessor.Write(length, bytes, &written);
    m_TotalWritten += written;
    return written;
}

// Closing comes before the base call because that one tells the listener, which may want to read
// the finished file.
void RestFileDownloader::OnSuccess()
{
    if (m_TargetCreated)
        CloseFile();
    RestDownloader::OnSuccess();
}

void RestFileDownloader::OnFailure()
{
    if (m_TargetCreated)
        CloseFile();
    RestDownloader::OnFailure();
}

WWWRestClient::~WWWRestClient()
{
    Reset();
}

void WWWRestClient::Reset()
{
    m_Status = 0;
    m_ResponseState = 0;
    m_ResponseHeaders.clear();
    WWW::Release(m_Request);
    m_Request = nullptr;
    if (m_Downloader != nullptr)
        m_Downloader->Reset();
}

bool WWWRestClient::Send()
{
    Reset();
    m_Request = WWW::Create(m_Url.c_str(), m_Body, m_Body != nullptr ? int64_t(m_BodyLength) : 0, m_RequestHeaders, false, Hash128(), 0);
    return m_Request != nullptr;
}

namespace
{
// The decimal number at the start of the text; 0 without a digit there.
uint32_t LeadingNumber(const char* text, size_t length)
{
    // The sum is 64 bits wide so that leaving the 32-bit range is seen before anything wraps:
    // "4294967296" gives UINT32_MAX, "404 Not Found" gives 404.
    uint64_t value = 0;
    for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return uint32_t(value);
}

// The second of the parts between spaces of a status line ("HTTP/1.1 404 Not
// Found"); false when there is none.
bool ReadStatusLine(std::string_view line, uint32_t& status)
{
    size_t part = 0, i = 0;
    while (i < line.size())
    {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (++part == 2)
        {
            status = LeadingNumber(line.data() + start, i - start);
            return true;
        }
    }
    return false;
}

core::string UpperASCII(const char* text, size_t length)
{
    core::string out(text, length);
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = char(out[i] - 'a' + 'A');
    return out;
}
} // namespace

void WWWRestClient::ReadResponse(const core::string& headerText, const core::string& errorText, uint32_t& status, uint32_t& state,
                                 WWWRestHeaderMap& headers)
{
    bool headerRead = false;
    bool statusFound = false;
    const char* text = headerText.c_str();
    const char* end = text + headerText.size();
    while (text < end)
    {
        const char* lineEnd = text;
        while (lineEnd < end && *lineEnd != '\n')
            ++lineEnd;
        size_t length = size_t(lineEnd - text);
        if (length != 0 && text[length - 1] == '\r')
            --length;
        const std::string_view line(text, length);
        text = lineEnd < end ? lineEnd + 1 : end;
        if (line.empty())
            continue;
        // Until the first header line, several status lines may follow each other and the last one
        // counts; after it only a "Status" header can change the status.
        if (!headerRead && line.substr(0, 4) == "HTTP")
        {
            statusFound |= ReadStatusLine(line, status);
            headerRead = false;
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos)
            continue;
        core::string name = UpperASCII(line.data(), colon);
        const std::string_view value = line.substr(colon + 2);
        // The transport hands the status line over as a "Status" header, and
        // sorted among the others, so it counts wherever it stands.
        if (name == "STATUS" && value.substr(0, 4) == "HTTP")
            statusFound |= ReadStatusLine(value, status);
        headers[name] = core::string(value.data(), value.size());
        headerRead = true;
    }
    if (!errorText.empty())
    {
        // The transport's error text for an HTTP error is the status's reason
        // phrase ("Bad Request"): without a number of its own the status line's
        // error status stands, so a refused batch is not taken for a lost one.
        const bool errorHasNumber = errorText[0] >= '0' && errorText[0] <= '9';
        if (errorHasNumber || !statusFound || status < 400)
            status = LeadingNumber(errorText.c_str(), errorText.size());
    }
    else if (!statusFound)
        status = 200;
    // 205 and up count as failure, so a 304 answer ends in OnFailure and a file downloader keeps
    // the file it had. An error text without a number and without a status line, as for a lost
    // connection, gives status 0 and also state 2.
    state = status >= 200 && status <= 204 ? 1 : 2;
}

bool WWWRestClient::HasOutcome() const { return m_Request != nullptr && m_Request->IsDone(); }

// A non-zero state marks the response as read, since ReadResponse ends with 1 or 2 in either case.
// After Update has released the request, the kept values go on answering; before the request ends,
// the getters give 0 and no headers.
void WWWRestClient::ReadResponseIfNeeded()
{
    if (m_ResponseState != 0 || !HasOutcome())
        return;
    ReadResponse(m_Request->GetResponseHeaders(), m_Request->GetError(), m_Status, m_ResponseState, m_ResponseHeaders);
}

void WWWRestClient::Update()
{
    if (m_Downloader == nullptr || !HasOutcome())
        return;
    ReadResponseIfNeeded();
    RestDownloader* downloader = m_Downloader;
    if (m_ResponseState == 1)
    {
        downloader->Write(m_Request->GetData(), m_Request->GetSize());
        // Release and null come before the callback so that the outcome is delivered once and the
        // listener may call Send on this client: nothing here touches the client after OnSuccess
        // or OnFailure.
        WWW::Release(m_Request);
        m_Request = nullptr;
        downloader->OnSuccess();
    }
    else
    {
        WWW::Release(m_Request);
        m_Request = nullptr;
        downloader->OnFailure();
    }
}

uint32_t WWWRestClient::GetResponseCode()
{
    ReadResponseIfNeeded();
    return m_Status;
}

// The pointer leads into the header map and holds until Reset, which Send also calls. Null means
// that there is no such header or that the request has not ended.
const core::string* WWWRestClient::GetResponseHeader(const core::string& name)
{
    ReadResponseIfNeeded();
    auto it = m_ResponseHeaders.find(name);
    if (it == m_ResponseHeaders.end())
        it = m_ResponseHeaders.find(UpperASCII(name.c_str(), name.size()));
    return it != m_ResponseHeaders.end() ? &it->second : nullptr;
}

const WWWRestHeaderMap& WWWRestClient::GetResponseHeaders()
{
    ReadResponseIfNeeded();
    return m_ResponseHeaders;
}
} // namespace CloudWebService
} // namespace VororEngine
