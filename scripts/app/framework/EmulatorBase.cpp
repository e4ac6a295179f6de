/*
 * Describes the emulator's virtual operations to the script runtime and finds their methods for
 * native callers. kEmulatorOps gives each EmulatorOp a name and parameter count, EmulatorMethod
 * looks the methods up by these and caches them, and CallEmulator in the header dispatches through
 * the result. DefineEmulatorBase declares the same operations on the class, so the enum, the table
 * and the declarations have to change together.
 */
#include "scripts/app/framework/EmulatorBase.h"

#include <atomic>
#include <mutex>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineTextures.h"

namespace Kavrim
{
// The rows must keep the order of EmulatorOp, as the enum value is the index: LoadGame is 1 and
// reads row 1. A row too many does not compile, but a row too few leaves a null name at the end.
// Each count has to equal the number of parameters declared in DefineEmulatorBase, because the
// look-up uses name and count together.
const EmulatorOpInfo kEmulatorOps[size_t(EmulatorOp::Count)] = {
    {"Init", 0},
    {"LoadGame", 2},
    {"RunFrame", 0},
    {"RunFrameWithPeriod", 1},
    {"UpdateTexture", 0},
    {"Shutdown", 0},
    {"Pause", 0},
    {"Resume", 0},
    {"LinkDisconnect", 0},
    {"LinkReopen", 0},
    {"SetAudioActive", 1},
    {"SetSoundEnabled", 1},
    {"SaveStateFile", 1},
    {"LoadStateFile", 2},
    {"GetState", 1},
    {"SetState", 2},
    {"SetInputs", 1},
    {"SetPad1", 1},
    {"SetPad2", 1},
    {"WriteWorkRam", 2},
    {"ReadWorkRam", 1},
    {"ReadMemory", 3},
    {"Read8", 1},
    {"Write8", 2},
    {"RunFrameUnpaced", 0},
    {"WriteMemory", 3},
    {"get_Pixels", 0},
    {"RegisterHandlers", 0},
    {"RewindCreate", 1},
    {"RewindStep", 0},
    {"RewindRestore", 0},
    {"LinkQuit", 0},
    {"SetSixButton", 1},
};

namespace
{
ScriptRuntime::Class* s_EmulatorBase = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {{kAppAssembly, kAppNamespace, "EmulatorBase", &s_EmulatorBase}};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
} // namespace

// Runner threads call in as well as the main thread: the look-ups are made
// once per domain under a lock and read after it without one.
const ScriptRuntime::Method* EmulatorMethod(EmulatorOp op)
{
    static std::mutex mutex;
    // The domain generation that methods was filled for. When the runtime's generation differs,
    // the cached pointers belong to another domain and are looked up again.
    static std::atomic<uint32_t> resolvedFor{0};
    static const ScriptRuntime::Method* methods[size_t(EmulatorOp::Count)];
    const uint32_t generation = ScriptRuntime::GetDomainGeneration();
    // The acquire pairs with the release store below: a thread that sees the current generation
    // also sees the filled table.
    if (resolvedFor.load(std::memory_order_acquire) != generation)
    {
        std::lock_guard lock(mutex);
        // Checked again because another thread may have filled the table while this one waited for
        // the lock. Relaxed order is enough here, as the mutex already orders the accesses.
        if (resolvedFor.load(std::memory_order_relaxed) != generation)
        {
            ScriptRuntime::InitializeMethodMetadata(s_Metadata);
            // Raised before resolvedFor is set, so a later call tries the look-up again.
            if (!s_EmulatorBase) ScriptRuntime::ThrowSystemException("TypeLoadException", "EmulatorBase");
            for (size_t i = 0; i < size_t(EmulatorOp::Count); ++i)
                methods[i] = ScriptRuntime::FindMethod(s_EmulatorBase, kEmulatorOps[i].name, kEmulatorOps[i].paramCount, false);
            // Has to come after the loop, or a thread without the lock could read entries that are
            // not filled yet.
            resolvedFor.store(generation, std::memory_order_release);
        }
    }
    const ScriptRuntime::Method* m = methods[size_t(op)];
    // A failed look-up stays null in the table and raises only when that operation is asked for,
    // so the other operations keep working.
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(kEmulatorOps[size_t(op)].name));
    return m;
}

// Declares the operations in EmulatorOp's order, after the constructor and get_Texture, which are
// not virtual. Operations with a default body share a few native functions chosen by signature:
// Nothing takes no parameter, NothingWithInt and NothingWithBool take one, and NoStep returns
// false.
void DefineEmulatorBase(ScriptRuntime::ModuleBuilder& m)
{
    using B = EmulatorBase;
    using ScriptRuntime::kFieldPrivate;
    // Parameter types of the abstract operations, as the bridge overrides them.
    m.DefineClass<B>(kAppNamespace, "EmulatorBase")
        .Abstract()
        .Field("texture", &B::texture, kFieldPrivate)
        .Field("pixels", &B::pixels, "System.Byte[]", kFieldPrivate)
        .Method<&B::Constructor>(".ctor")
        .Method<&B::get_Texture>("get_Texture")
        .AbstractMethod("Init", "System.Void")
        .AbstractMethod("LoadGame", "System.Int32", {"System.Byte[]", "System.Int32"})
        .AbstractMethod("RunFrame", "System.Void")
        .AbstractMethod("RunFrameWithPeriod", "System.Void", {"System.Int32"})
        .AbstractMethod("UpdateTexture", "System.Void")
        .AbstractMethod("Shutdown", "System.Void")
        .AbstractMethod("Pause", "System.Void")
        .AbstractMethod("Resume", "System.Void")
        .Method<&B::Nothing>("LinkDisconnect").Virtual()
        .Method<&B::Nothing>("LinkReopen").Virtual()
        .AbstractMethod("SetAudioActive", "System.Void", {"System.Boolean"})
        .AbstractMethod("SetSoundEnabled", "System.Void", {"System.Boolean"})
        .AbstractMethod("SaveStateFile", "System.Boolean", {"System.String"})
        .AbstractMethod("LoadStateFile", "System.Void", {"System.String", "System.Int32"})
        .AbstractMethod("GetState", "System.Byte[]", {"System.Boolean"})
        .AbstractMethod("SetState", "System.Void", {"System.Byte[]", "System.Boolean"})
        .AbstractMethod("SetInputs", "System.Void", {"System.Object"})
        .AbstractMethod("SetPad1", "System.Void", {"System.Byte[]"})
        .AbstractMethod("SetPad2", "System.Void", {"System.Byte[]"})
        .AbstractMethod("WriteWorkRam", "System.Void", {"System.Int32", "System.Int32"})
        .AbstractMethod("ReadWorkRam", "System.Int32", {"System.Int32"})
        .AbstractMethod("ReadMemory", "System.Int32", {"System.Int32", "System.Boolean", "System.Boolean"})
        .AbstractMethod("Read8", "System.Int32", {"System.Int32"})
        .AbstractMethod("Write8", "System.Void", {"System.Int32", "System.Int32"})
        .Method<&B::Nothing>("RunFrameUnpaced").Virtual()
        .AbstractMethod("WriteMemory", "System.Void", {"System.Int32", "System.Int32", "System.Boolean"})
        .AbstractMethod("get_Pixels", "System.Byte[]")
        .Method<&B::Nothing>("RegisterHandlers").Virtual()
        .Method<&B::NothingWithInt>("RewindCreate", {"capacity"}).Virtual()
        .Method<&B::NoStep>("RewindStep").Virtual()
        .Method<&B::Nothing>("RewindRestore").Virtual()
        .Method<&B::Nothing>("LinkQuit").Virtual()
        .Method<&B::NothingWithBool>("SetSixButton", {"sixButton"}).Virtual();

    // These three also exist as virtual methods of EmulatorBase with the same signatures, so a
    // change to one declaration has to be made in both.
    m.DefineInterface(kAppNamespace, "IRewindable")
        .AbstractMethod("RewindCreate", "System.Void", {"System.Int32"})
        .AbstractMethod("RewindStep", "System.Boolean")
        .AbstractMethod("RewindRestore", "System.Void");
    // Of these, LinkQuit alone has an EmulatorOp. LinkIsActive and LinkReconnect cannot be reached
    // through CallEmulator and need a call through the interface.
    m.DefineInterface(kAppNamespace, "ILinkControl")
        .AbstractMethod("LinkIsActive", "System.Boolean")
        .AbstractMethod("LinkQuit", "System.Void")
        .AbstractMethod("LinkReconnect", "System.Boolean");
    m.DefineInterface(kAppNamespace, "ISixButtonPad").AbstractMethod("SetSixButton", "System.Void", {"System.Boolean"});
    // None of these four has an EmulatorOp either, and the same holds for GetFramePeriod below.
    m.DefineInterface(kAppNamespace, "ICartridgeRefusal")
        .AbstractMethod("GetRefusal", "System.String")
        .AbstractMethod("GetStateRefusal", "System.String")
        .AbstractMethod("GetSaveRefusal", "System.String")
        .AbstractMethod("GetSaveErrno", "System.Int32");
    m.DefineInterface(kAppNamespace, "IFramePeriod").AbstractMethod("GetFramePeriod", "System.Int32");
}
} // namespace Kavrim
