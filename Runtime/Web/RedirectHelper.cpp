#include "Runtime/Web/RedirectHelper.h"

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Web/StatusHelper.h"
#include "Runtime/Web/WebRequestErrors.h"
#include "Runtime/Web/WebRequestScriptMethods.h"

int32_t RedirectHelper::SetRedirectLimit(int32_t limit)
{
    // A negative limit compares as a huge unsigned one, so it always passes.
    if (limit > int32_t(kLargestLimit) || m_RedirectsTaken > uint32_t(limit))
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit < 0 ? kUnlimited : uint32_t(limit);
    return kWebErrorOK;
}

int32_t RedirectHelper::OnRedirectStatus(int64_t status)
{
    if (!StatusHelper::IsRedirectStatus(status))
        return kWebErrorOK;
    ++m_RedirectsTaken;
    if (m_RedirectLimit != kUnlimited && m_RedirectsTaken > m_RedirectLimit)
        return kWebErrorTooManyRedirects;
    return kWebErrorOK;
}

bool RedirectHelper::ChangesMethodToGet(int64_t status)
{
    return status == 302 || status == 303;
}

bool RedirectHelper::IsFollowableUrl(const core::string& url)
{
    return BeginsWithCaseInsensitive(url.c_str(), "http://") || BeginsWithCaseInsensitive(url.c_str(), "https://");
}

core::string RedirectHelper::ResolveRedirectUrl(const core::string& url, const core::string& location, int32_t& error)
{
    error = kWebErrorOK;
    ScriptingMethodPtr redirectTo = GetWebRequestScriptMethods().redirectTo;
    if (redirectTo == nullptr)
        return core::string();
    ScriptingInvocation invocation(redirectTo);
    invocation.AddString(url.c_str());
    invocation.AddString(location.c_str());
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr next = invocation.InvokeString(&exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, "VororWebRequest redirect failed: ");
        return core::string();
    }
    core::string result = Scripting::StringToCoreString(next);
    // A server must not steer a request to a file or any other scheme.
    if (!IsFollowableUrl(result))
    {
        error = kWebErrorUnsupportedProtocol;
        return core::string();
    }
    return result;
}
