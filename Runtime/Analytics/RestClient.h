// The cloud services' small REST layer: a client carries one request (URL,
// optional body, request headers) and, when it ends, hands the received bytes
// to a downloader, which keeps or drops them and tells its listener. The only
// client runs its requests as legacy download objects (WWW). Update, the
// header reads and the downloader callbacks run where Update is called (the
// main thread).
#pragma once

#include <cstdint>

#include "Runtime/Core/String.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Web/WWW.h"

namespace VororEngine
{
namespace CloudWebService
{
typedef WWWHeaders WWWRestHeaderMap;

class RestDownloader;

class IRestDownloaderListener
{
public:
    virtual void OnDownloaderDone(RestDownloader& downloader) = 0;
    virtual ~IRestDownloaderListener() = default;
};

// Drops what it is given.
class RestDownloader
{
public:
    explicit RestDownloader(IRestDownloaderListener* listener = nullptr) : m_Listener(listener) {}
    virtual ~RestDownloader() = default;
    RestDownloader(const RestDownloader&) = delete;
    RestDownloader& operator=(const RestDownloader&) = delete;

    // The bytes accepted.
    virtual uint64_t Write(const void* bytes, uint64_t length) { (void)bytes; return length; }
    virtual void SetContext(void*) {}
    virtual void OnSuccess();
    virtual void OnFailure();
    virtual bool IsDone() const { return m_Done; }
    virtual bool HasFailed() const { return m_Failed; }
    virtual void Reset() { m_Done = false; }

    void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

private:
    bool m_Done = false;
    bool m_Failed = false;
    IRestDownloaderListener* m_Listener;
};

// Writes the bytes into a file. The file is truncated only when data
// arrives, so a failed request leaves the earlier file as it was.
class RestFileDownloader : public RestDownloader
{
public:
    using RestDownloader::RestDownloader;
    ~RestFileDownloader() override;

    uint64_t Write(const void* bytes, uint64_t length) override;
    void SetContext(void* context) override { m_Context = context; }
    void OnSuccess() override;
    void OnFailure() override;
    // Creates the folder and (when missing) the empty file.
    virtual bool Open(const core::string& path);

    const core::string& GetPath() const { return m_Path; }
    uint64_t GetTotalWritten() const { return m_TotalWritten; }

private:
    void CloseFile();

    bool m_TargetCreated = false;
    bool m_OpenedForWriting = false;
    bool m_WriteFailed = false;
    core::string m_Path;
    FileAccessor m_Accessor;
    void* m_Context = nullptr;
    uint64_t m_TotalWritten = 0;
};

class IRestClient
{
public:
    virtual ~IRestClient() = default;
    virtual void SetUrl(const core::string& url) = 0;
    // Not copied: the caller keeps the bytes alive until the request is sent.
    virtual void SetBody(const void* body, uint64_t length) = 0;
    virtual void Reset() = 0;
    virtual void Start() = 0;
    virtual bool Send() = 0;
    virtual bool IsDone() = 0;
    virtual void Cancel() = 0;
    virtual bool NeedsUpdate() { return false; }
    virtual void Update() {}
    virtual uint32_t GetResponseCode() = 0;
    virtual void SetDownloader(RestDownloader* downloader) = 0;
    virtual void SetRequestHeader(const core::string& name, const core::string& value) = 0;
    virtual const core::string* GetRequestHeader(const core::string& name) const = 0;
    virtual const core::string* GetResponseHeader(const core::string& name) = 0;
};

template<class HeaderMap>
class RestClient : public IRestClient
{
public:
    void SetUrl(const core::string& url) override { m_Url = url; }
    void SetBody(const void* body, uint64_t length) override
    {
        m_Body = body;
        m_BodyLength = length;
    }
    void SetDownloader(RestDownloader* downloader) override { m_Downloader = downloader; }
    void SetRequestHeader(const core::string& name, const core::string& value) override { m_RequestHeaders[name] = value; }
    const core::string* GetRequestHeader(const core::string& name) const override
    {
        auto it = m_RequestHeaders.find(name);
        return it != m_RequestHeaders.end() ? &it->second : nullptr;
    }
    const HeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }

protected:
    core::string m_Url;
    const void* m_Body = nullptr;
    uint64_t m_BodyLength = 0;
    RestDownloader* m_Downloader = nullptr;
    HeaderMap m_RequestHeaders;
};

class WWWRestClient : public RestClient<WWWRestHeaderMap>
{
public:
    WWWRestClient() = default;
    ~WWWRestClient() override;
    WWWRestClient(const WWWRestClient&) = delete;
    WWWRestClient& operator=(const WWWRestClient&) = delete;

    // Status and state 0, response headers emptied, the request released
    // (not cancelled) and the downloader reset.
    void Reset() override;
    void Start() override { Send(); }
    // GET without a body, POST with one.
    bool Send() override;
    bool IsDone() override { return m_Request != nullptr && m_Request->IsDone(); }
    void Cancel() override {}
    bool NeedsUpdate() override { return true; }
    // Every frame: once the request has ended, its bytes go to the downloader
    // on success (status 200 to 204), and it hears of the failure otherwise.
    void Update() override;
    uint32_t GetResponseCode() override;
    // Exact name, then upper-cased (response names are stored upper-cased).
    const core::string* GetResponseHeader(const core::string& name) override;
    const WWWRestHeaderMap& GetResponseHeaders();

    // 0 not read yet, 1 success, 2 anything else.
    uint32_t GetResponseState() const { return m_ResponseState; }
    WWW* GetRequest() const { return m_Request; }

    // The reading of a finished request's response: status lines (also as a
    // "Status" header) and "NAME: value" lines of the header text; a request
    // error text gives the status by its leading number, but one without a
    // number leaves a status line's error status (400 and up) standing;
    // neither gives 200.
    static void ReadResponse(const core::string& headerText, const core::string& errorText, uint32_t& status,
                             uint32_t& state, WWWRestHeaderMap& headers);

private:
    // Done: an HTTP error shows its error text before its headers arrive, and
    // a response read then would lose the status. Every transfer, failed or
    // not, ends as done.
    bool HasOutcome() const;
    void ReadResponseIfNeeded();

    WWW* m_Request = nullptr;
    uint32_t m_Status = 0;
    uint32_t m_ResponseState = 0;
    WWWRestHeaderMap m_ResponseHeaders;
};

// A file downloader with its own client that remembers the response's ETag
// and whether the file changed against the request's "If-None-Match".
template<class Client, class HeaderMap>
class WebFileDownloader : public RestFileDownloader
{
public:
    using RestFileDownloader::RestFileDownloader;

    bool Open(const core::string& path) override
    {
        m_FileName = path;
        return RestFileDownloader::Open(path);
    }
    // Run once the download has ended.
    void CheckETag()
    {
        m_Changed = true;
        const core::string* etag = m_Client.GetResponseHeader(core::string("ETag"));
        if (etag == nullptr)
            return;
        m_ETag = *etag;
        const core::string* match = m_Client.GetRequestHeader(core::string("If-None-Match"));
        if (match == nullptr)
            return;
        m_Changed = !(*match == *etag);
    }

    Client& GetClient() { return m_Client; }
    const core::string& GetETag() const { return m_ETag; }
    bool IsChanged() const { return m_Changed; }
    const core::string& GetFileName() const { return m_FileName; }
    const core::string& GetBody() const { return m_Body; }
    void SetBody(const core::string& body) { m_Body = body; }

private:
    Client m_Client;
    core::string m_ETag;
    bool m_Changed = false;
    core::string m_FileName;
    core::string m_Body;
};

typedef WebFileDownloader<WWWRestClient, WWWRestHeaderMap> WWWWebFileDownloader;
} // namespace CloudWebService
} // namespace VororEngine
