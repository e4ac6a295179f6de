// The script half of a script component's transfers: the serialisation of
// script fields builds on this library, so it installs itself here.
#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"

class BinaryStreamReader;
class SwappedBinaryStreamReader;
class BinaryStreamWriter;
class TypeTreeGenerator;
class TypeTreeReader;
class ReferenceRemapTransfer;
struct ScriptAssetCache;

struct ScriptInstanceTransferHooks
{
    void (*read)(BinaryStreamReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache) = nullptr;
    void (*readSwapped)(SwappedBinaryStreamReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache) = nullptr;
    void (*write)(BinaryStreamWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache) = nullptr;
    void (*generate)(TypeTreeGenerator& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache) = nullptr;
    void (*checkedRead)(TypeTreeReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache) = nullptr;
    void (*remap)(ReferenceRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache) = nullptr;
    // Runs at the end of every assembly load of the script manager.
    void (*assembliesLoaded)() = nullptr;
};

// Null removes them: script components then move their native half only.
void SetScriptInstanceTransferHooks(const ScriptInstanceTransferHooks* hooks);
const ScriptInstanceTransferHooks* GetScriptInstanceTransferHooks();
