#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The host's HTTP, HTTPS and file transfers, one per connection handle. The
// engine's web transport creates a connection, sends it (blocking until the
// end, or returning at once and polling), and hears back through its five
// callbacks, all called on the transfer's worker thread with the transport's
// `udata` first:
//
//   onError      (code, message)   an HTTP status of 400 or more, with its
//                                  reason text, just before its response; or
//                                  a failure (a platform error code below),
//                                  just before onFinished
//   onResponse   (status, expected length, header text or null)
//   onData       (bytes, length, expected length)   the body, chunk by chunk
//   onSendProgress (bytes sent so far, bytes to send)
//   onFinished   ()                the transfer ended by itself (not after
//                                  HostWWWCancel, nor after a redirect handed
//                                  over)
//
// Header text: "Status: HTTP/1.1 <status> <reason>\n" and one "name: value\n"
// per header name (repeated names joined with ", "); null for file URLs,
// which report status 200. The expected length is the body's announced
// length, 0 when unknown, for any 3xx, or when it does not fit the 32 bits.
//
// Web URLs run on a pool of 5 x the processor count threads, file URLs on one
// of the processor count threads, so local reads never wait behind the
// network. After HostWWWCancel or HostWWWDestroy has returned no callback runs
// or is running (except the one that called it, when called from a callback).

// Failure codes, as the engine's transport maps them to its error table.
enum HostWWWErrorCode : int32_t
{
    kHostWWWUnknown = -1,
    kHostWWWCancelled = -999,
    kHostWWWBadURL = -1000,
    kHostWWWTimedOut = -1001,
    kHostWWWUnsupportedURL = -1002,
    kHostWWWCannotFindHost = -1003,
    kHostWWWCannotConnect = -1004,
    kHostWWWConnectionLost = -1005,
    kHostWWWTooManyRedirects = -1007,
    kHostWWWBadServerResponse = -1011,
    kHostWWWAuthenticationCancelled = -1012,
    kHostWWWCannotDecodeContent = -1016,
    kHostWWWFileDoesNotExist = -1100,
    kHostWWWNoPermissionToReadFile = -1102,
    kHostWWWSecureConnectionFailed = -1200,
    kHostWWWServerCertificateUntrusted = -1202,
};

struct HostWWWCallbacks
{
    void (*onError)(void* udata, int32_t code, const char* message);
    void (*onResponse)(void* udata, int32_t status, int32_t expectedLength, const char* headerText);
    void (*onData)(void* udata, const void* bytes, int32_t length, int32_t expectedLength);
    void (*onSendProgress)(void* udata, int64_t bytesSent, int64_t bytesExpected);
    void (*onFinished)(void* udata);
};

// Request headers in the order they are sent.
typedef std::vector<std::pair<std::string, std::string>> HostWWWHeaders;

struct HostWWWConnection;

// A new connection for the method, headers and URL (UTF-8). User name and
// password in the URL are taken out of it and offered only when the server
// asks for them, once. `udata` is passed back to every callback and never
// owned; the caller owns the connection and must keep `callbacks`' target
// functions and `udata` valid until HostWWWDestroy.
HostWWWConnection* HostWWWCreateRequest(const HostWWWCallbacks& callbacks, void* udata, const char* method,
                                        const HostWWWHeaders& headers, const char* url);
// Starts the transfer with the body (null or `length` bytes). Without
// `manualRedirectAndWait` the body is copied, redirects are followed and the
// call returns at once. With it, redirects are handed to the engine (the 3xx
// response with "Location" made absolute, then the transfer is over) and the
// call blocks until the transfer is over, reading `body` meanwhile.
// `timeoutSeconds`: the longest wait for the connection or for data; 0 or all
// bits set: none. A connection is sent once; later calls do nothing.
void HostWWWSendRequest(HostWWWConnection* connection, const void* body, uint32_t length, bool manualRedirectAndWait,
                        uint64_t timeoutSeconds);
// True once the transfer is over (ended, failed, redirect handed over or cancelled).
bool HostWWWGetRequest(HostWWWConnection* connection);
// Blocks until the transfer is over; returns at once when it already is.
void HostWWWWaitForCompletion(HostWWWConnection* connection);
// Stops the transfer: it is over at once (waiters wake) and no callback follows.
void HostWWWCancel(HostWWWConnection* connection);
// Cancels, then frees the connection. Null is allowed.
void HostWWWDestroy(HostWWWConnection* connection);
