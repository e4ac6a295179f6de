#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"

struct ClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    core::string m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsVororClass = false;

    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ClassMethodInfo
{
    int32_t m_ClassIndex = 0;
    core::string m_MethodName;
    int32_t m_OrderNumber = 0;

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Calls one listed static method by name; a class or method the script
// runtime lacks is skipped, and an exception is logged by the call.
typedef std::function<void(const core::string& assembly, const core::string& nameSpace, const core::string& className,
    const core::string& methodName)> RuntimeInitializeInvoker;

// The methods to run just before the first scene's objects awake and at the
// end of that load (manager-table index 19).
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
public:
    RuntimeInitializeOnLoadManager(MemLabel label, ObjectCreationMode mode);
    VR_DECLARE_OBJECT_TRANSFERS()

    // The two lists of one side, each copied first so a call that changes
    // the manager cannot disturb the walk.
    void ExecuteInitializeOnLoad(bool beforeSceneLoad, const RuntimeInitializeInvoker& invoke) const;

    // Class callbacks: the before lists run as the first scene's objects are
    // about to awake, the after lists when that load has finished.
    static void InitializeClass();
    static void CleanupClass();

    std::vector<core::string> m_AssemblyNames;
    std::vector<core::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeVororMethodExecutionOrders;
    std::vector<int32_t> m_AfterVororMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;

private:
    void RunList(std::vector<int32_t> list, const RuntimeInitializeInvoker& invoke) const;
};

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();

// Calls a listed method through the script runtime: the class by assembly file
// name, namespace and name, the method by name on it or its bases, invoked as
// a static method without arguments. A missing class or method is skipped
// silently; an exception is logged by the invocation.
void InvokeRuntimeInitializeMethod(const core::string& assembly, const core::string& nameSpace, const core::string& className,
    const core::string& methodName);
// The invoker the first scene load calls through (InvokeRuntimeInitializeMethod
// unless replaced); returns the previous one.
RuntimeInitializeInvoker SetRuntimeInitializeInvoker(RuntimeInitializeInvoker invoker);

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gRuntimeInitializeOnLoadManagerClass;
