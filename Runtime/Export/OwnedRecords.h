// Engine records owned by script objects (the record's address sits in the
// object's first field). The script runtime runs no finalizers, so records
// whose owner has been collected are reclaimed here, by a sweep over weak
// handles as the set grows; records still owned at exit go with the process.
#pragma once

#include <algorithm>
#include <vector>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Binding
{
template <class T> class OwnedRecords
{
public:
    ~OwnedRecords()
    {
        for (Entry& e : m_Entries)
            delete e.record;
    }

    // The owner's first field takes the record; the record it held before is freed.
    void Adopt(ScriptRuntime::Object* owner, T* record)
    {
        if (m_Entries.size() >= m_SweepAt)
            Sweep();
        Release(owner);
        Slot(owner) = record;
        m_Entries.push_back({ScriptRuntime::NewGCHandle(owner, ScriptRuntime::kHandleWeak), record});
    }

    // Frees the owner's record and clears its field; nothing for a null field.
    void Release(ScriptRuntime::Object* owner)
    {
        T* record = static_cast<T*>(Slot(owner));
        if (record == nullptr)
            return;
        Slot(owner) = nullptr;
        auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [record](const Entry& e) { return e.record == record; });
        if (it != m_Entries.end())
        {
            Free(*it);
            *it = m_Entries.back();
            m_Entries.pop_back();
        }
    }

    size_t Count() const { return m_Entries.size(); }

private:
    struct Entry
    {
        uint32_t owner; // weak handle of the script object
        T* record;
    };

    static void*& Slot(ScriptRuntime::Object* owner)
    {
        return *reinterpret_cast<void**>(reinterpret_cast<char*>(owner) + ScriptRuntime::kObjectHeaderSize);
    }

    static void Free(Entry& e)
    {
        delete e.record;
        ScriptRuntime::FreeGCHandle(e.owner);
    }

    void Sweep()
    {
        auto gone = std::partition(m_Entries.begin(), m_Entries.end(),
                                   [](const Entry& e) { return ScriptRuntime::GetGCHandleTarget(e.owner) != nullptr; });
        std::for_each(gone, m_Entries.end(), Free);
        m_Entries.erase(gone, m_Entries.end());
        m_SweepAt = std::max<size_t>(64, m_Entries.size() * 2);
    }

    std::vector<Entry> m_Entries;
    size_t m_SweepAt = 64;
};
} // namespace Binding
