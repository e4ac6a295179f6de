#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Misc/GameManager.h"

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

RuntimeInitializeOnLoadManagerImpl::RuntimeInitializeOnLoadManagerImpl(MemLabel label, ObjectCreationMode mode)
    : RuntimeInitializeOnLoadManager(label, mode)
{
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManagerImpl::Transfer(TransferFunction& transfer)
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

VR_DEFINE_OBJECT_TRANSFERS(RuntimeInitializeOnLoadManagerImpl)

namespace
{
template<class T>
const T* Element(const std::vector<T>& array, int32_t index)
{
    return index >= 0 && size_t(index) < array.size() ? &array[size_t(index)] : nullptr;
}
} // namespace

void RuntimeInitializeOnLoadManagerImpl::RunList(std::vector<int32_t> list, const RuntimeInitializeInvoker& invoke) const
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

void RuntimeInitializeOnLoadManagerImpl::ExecuteInitializeOnLoad(bool beforeSceneLoad, const RuntimeInitializeInvoker& invoke) const
{
    RunList(beforeSceneLoad ? m_BeforeVororMethodExecutionOrders : m_AfterVororMethodExecutionOrders, invoke);
    RunList(beforeSceneLoad ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders, invoke);
}

RuntimeInitializeOnLoadManagerImpl* GetRuntimeInitializeOnLoadManagerPtr()
{
    // Null while the table holds the object model's stand-in class.
    return dynamic_cast<RuntimeInitializeOnLoadManagerImpl*>(GetManagerFromTable(kRuntimeInitializeOnLoadManagerIndex));
}

void InstallRuntimeInitializeOnLoadManagerFactory()
{
    TypeContainer<RuntimeInitializeOnLoadManager>::rtti.factory = &ConstructObjectOfClass<RuntimeInitializeOnLoadManagerImpl>;
}
