#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

template<class TransferFunction>
void ClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsVororClass, "m_IsVororClass");
    transfer.Align();
}

template<class TransferFunction>
void ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeVororMethodExecutionOrders, "m_BeforeVororMethodExecutionOrders");
    transfer.Transfer(m_AfterVororMethodExecutionOrders, "m_AfterVororMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(RuntimeInitializeOnLoadManager)

namespace
{
template<class T>
const T* Element(const std::vector<T>& array, int32_t index)
{
    return index >= 0 && size_t(index) < array.size() ? &array[size_t(index)] : nullptr;
}
} // namespace

void RuntimeInitializeOnLoadManager::RunList(std::vector<int32_t> list, const RuntimeInitializeInvoker& invoke) const
{
    for (int32_t i : list)
    {
        // Stored indices come from data: one outside its array skips that method.
        const ClassMethodInfo* cm = Element(m_ClassMethodInfos, i);
        const ClassInfo* ci = cm ? Element(m_ClassInfos, cm->m_ClassIndex) : nullptr;
        const core::string* assembly = ci ? Element(m_AssemblyNames, ci->m_AssemblyNameIndex) : nullptr;
        const core::string* nameSpace = ci ? Element(m_NamespaceNames, ci->m_NamespaceIndex) : nullptr;
        if (assembly && nameSpace)
            invoke(*assembly, *nameSpace, ci->m_ClassName, cm->m_MethodName);
    }
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool beforeSceneLoad, const RuntimeInitializeInvoker& invoke) const
{
    RunList(beforeSceneLoad ? m_BeforeVororMethodExecutionOrders : m_AfterVororMethodExecutionOrders, invoke);
    RunList(beforeSceneLoad ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders, invoke);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return dynamic_object_cast<RuntimeInitializeOnLoadManager>(GetManagerFromTable(kRuntimeInitializeOnLoadManagerIndex));
}

void InvokeRuntimeInitializeMethod(const core::string& assembly, const core::string& nameSpace, const core::string& className,
    const core::string& methodName)
{
    ScriptingClassPtr klass = Scripting::FindClass(assembly.c_str(), nameSpace.c_str(), className.c_str());
    if (klass == nullptr)
        return;
    ScriptingMethodPtr method = Scripting::FindMethodInHierarchy(klass, methodName.c_str(), Scripting::kFilterNone);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(klass, method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

namespace
{
    RuntimeInitializeInvoker& Invoker()
    {
        static RuntimeInitializeInvoker invoker = &InvokeRuntimeInitializeMethod;
        return invoker;
    }

    void Execute(bool beforeSceneLoad)
    {
        if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr())
            manager->ExecuteInitializeOnLoad(beforeSceneLoad, Invoker());
    }

    void OnSceneObjectsWillAwake(int, Voror::AwakeQueue&, int loadMode)
    {
        if (loadMode == kLoadSceneFirst)
            Execute(true);
    }

    void OnFirstSceneLoadFinished()
    {
        Execute(false);
    }
}

RuntimeInitializeInvoker SetRuntimeInitializeInvoker(RuntimeInitializeInvoker invoker)
{
    RuntimeInitializeInvoker previous = std::move(Invoker());
    Invoker() = invoker ? std::move(invoker) : RuntimeInitializeInvoker(&InvokeRuntimeInitializeMethod);
    return previous;
}

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GetSceneLoadCallbacks().objectsWillAwake.Register(&OnSceneObjectsWillAwake);
    GetSceneLoadCallbacks().firstSceneLoadFinished.Register(&OnFirstSceneLoadFinished);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GetSceneLoadCallbacks().objectsWillAwake.Unregister(&OnSceneObjectsWillAwake);
    GetSceneLoadCallbacks().firstSceneLoadFinished.Unregister(&OnFirstSceneLoadFinished);
}

ModuleClassRegistrar gRuntimeInitializeOnLoadManagerClass([] {
    RegisterNativeClass<RuntimeInitializeOnLoadManager, GlobalGameManager>("RuntimeInitializeOnLoadManager", "", 300, false,
        ClassCallbacks{ &RuntimeInitializeOnLoadManager::InitializeClass, nullptr, &RuntimeInitializeOnLoadManager::CleanupClass });
});
