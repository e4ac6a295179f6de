// The record behind a script AsyncOperation: the engine operation it keeps
// alive and the priority script code gave it.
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
    int32_t priority;
};

// A new VororEngine.AsyncOperation script object that owns the operation.
ScriptRuntime::Object* NewAsyncOperationObject(std::shared_ptr<PreloadManagerOperation> operation);
} // namespace Binding
