// The record behind a script AsyncOperation (and its request subclasses): the
// engine operation it keeps alive.
#pragma once

#include <cstdint>
#include <memory>

#include "Runtime/SceneManager/PreloadManager.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Binding
{
struct AsyncOperationRecord
{
    std::shared_ptr<PreloadManagerOperation> operation;
};

// A new script object of VororEngine.AsyncOperation, or of the named subclass,
// that owns the operation.
ScriptRuntime::Object* NewAsyncOperationObject(std::shared_ptr<PreloadManagerOperation> operation, const char* className = "AsyncOperation");
} // namespace Binding
