// The script methods the web code calls by name, all in "VororEngine.dll":
// the four callbacks of VororEngine.Networking.DownloadHandler (a script
// download handler overrides them) and VororEngineInternal.WebRequestUtils'
// RedirectTo. Looked up without logging; null when absent.
#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"

struct WebRequestScriptMethods
{
    ScriptingMethodPtr receiveData = nullptr;          // bool ReceiveData(byte[] data, int length)
    ScriptingMethodPtr getProgress = nullptr;          // float GetProgress()
    ScriptingMethodPtr receiveContentLength = nullptr; // void ReceiveContentLength(int length)
    ScriptingMethodPtr completeContent = nullptr;      // void CompleteContent()
    ScriptingMethodPtr redirectTo = nullptr;           // static string RedirectTo(string baseUri, string redirectUri)
};

// Resolved once per script domain, so a restarted runtime's
// classes are looked up afresh.
WebRequestScriptMethods GetWebRequestScriptMethods();
