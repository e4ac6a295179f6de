/*
 * Walks an object's fields through the same Transfer calls as reading and writing, but touches
 * just the object references. TransferInstanceIDReference sees IsRemapPPtrTransfer and calls
 * RemapInstanceID, which hands the ID and the collected meta flags to the functor. Basic values,
 * alignment and raw data are passed over. The meta flag stack follows the nesting of fields, so
 * each push needs its pop.
 */
#pragma once

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// Visits every object reference of an object and passes it through a functor.
class ReferenceRemapTransfer : public TransferBase
{
public:
    ReferenceRemapTransfer(uint32_t flags, bool readReferences) : m_ReadReferences(readReferences)
    {
        m_Flags = flags;
        m_MetaFlags.reserve(4);
        // The bottom entry stays for the object's lifetime, so GetMetaFlags has a value to return
        // outside any field.
        m_MetaFlags.push_back(0);
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return true; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool ConvertEndianess() { return false; }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    // A nested field inherits the flags of those around it: 1 pushed inside 4 gives 5.
    void PushMetaFlag(uint32_t flags) { m_MetaFlags.push_back(flags | m_MetaFlags.back()); }
    void PopMetaFlag()
    {
        if (m_MetaFlags.size() > 1)
            m_MetaFlags.pop_back();
    }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }

    // One reference: the functor's answer replaces it when references are read back.
    void RemapInstanceID(int32_t& instanceID, uint32_t metaFlags)
    {
        // Without a functor the walk changes no reference.
        if (!m_Functor)
            return;
        int32_t mapped = m_Functor->MapInstanceID(instanceID, metaFlags | GetMetaFlags());
        // With m_ReadReferences false the functor still sees the reference, but its answer is
        // dropped.
        if (m_ReadReferences)
            instanceID = mapped;
    }

    template<class T>
    void Transfer(T& data, const char*, uint32_t metaFlags = 0)
    {
        if constexpr (!SerializeTraits<T>::kIsBasic)
        {
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = 0) { Transfer(data, name, metaFlags); }
    template<class T>
    void TransferBasicData(T&) {}

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        typedef typename SerializeTraits<Container>::value_type T;
        // Arrays of basic elements are skipped whole, since they can hold no reference; a large
        // byte array costs nothing here.
        if constexpr (!SerializeTraits<T>::kIsBasic)
        {
            PushMetaFlag(metaFlags);
            for (auto& element : data)
                Transfer(element, "data");
            PopMetaFlag();
        }
    }

    void Align() {}
    void SetVersion(int) {}
    // The version answers steer a class's Transfer into its current layout and past its upgrade
    // branches, as the object is already in memory.
    bool IsCurrentVersion() const { return true; }
    bool IsVersionAtMost(int) const { return false; }
    bool IsOldVersion(int) const { return false; }
    void TransferTypelessDataHeader(uint32_t&) {}
    void TransferTypelessDataPayload(uint32_t, void*) {}

private:
    // Not deleted here; the caller keeps it alive during the walk.
    GenerateIDFunctor* m_Functor = nullptr;
    dynamic_array<uint32_t> m_MetaFlags{kMemTempAlloc};
    bool m_ReadReferences;
};
