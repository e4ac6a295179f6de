/*
 * Stores callbacks in a fixed inline array, so registering allocates nothing. Each entry holds one
 * function pointer, a tag for its signature and a user data pointer; Invoke uses the tag to pick
 * the call, and Unregister matches on all three. The live entries stay packed at the front, in the
 * order they were added. There is no locking.
 */
#pragma once

#include <cstdint>

// Reports a registration beyond the fixed capacity (logged as an error).
void ReportCallbackArrayFull();

// A fixed list of at most 64 callbacks, each either plain or taking a user
// data pointer first; invoked in registration order.
template<class... Args>
class CallbackArray
{
public:
    typedef void (*PlainCallback)(Args...);
    typedef void (*UserDataCallback)(const void* userData, Args...);
    enum { kMaxCallback = 64 };

    // Being constexpr, this lets a global list be ready before other static initialisers register
    // with it.
    constexpr CallbackArray() : m_Entries(), m_Count(0) {}

    // A plain callback wins if both are given. One of the two must be non-null, as Invoke calls it
    // unchecked. Duplicates are kept and each one is called.
    void Register(PlainCallback plain, UserDataCallback withData = nullptr, const void* userData = nullptr)
    {
        if (m_Count == kMaxCallback)
        {
            ReportCallbackArrayFull();
            return;
        }
        Entry& e = m_Entries[m_Count];
        if (plain)
        {
            e.plain = plain;
            e.withUserData = false;
        }
        else
        {
            e.withData = withData;
            e.withUserData = true;
        }
        // Stored for plain callbacks as well: they are not passed it, but Unregister must be given
        // the same pointer to find the entry.
        e.userData = userData;
        ++m_Count;
    }
    void Register(UserDataCallback withData, const void* userData) { Register(nullptr, withData, userData); }

    void Unregister(PlainCallback plain, const void* userData = nullptr) { UnregisterEntry(false, reinterpret_cast<void*>(plain), userData); }
    void Unregister(UserDataCallback withData, const void* userData) { UnregisterEntry(true, reinterpret_cast<void*>(withData), userData); }

    void Invoke(Args... args) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& e = m_Entries[i];
            if (e.withUserData)
                e.withData(e.userData, args...);
            else
                e.plain(args...);
        }
    }

    uint32_t GetNumRegistered() const { return m_Count; }
    // A plain callback registered without user data.
    bool IsRegistered(PlainCallback plain) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (!m_Entries[i].withUserData && m_Entries[i].plain == plain)
                return true;
        return false;
    }

private:
    struct Entry
    {
        // withUserData tells which member was written last; only that one may be read.
        union
        {
            PlainCallback plain = nullptr;
            UserDataCallback withData;
        };
        const void* userData = nullptr;
        bool withUserData = false;
    };

    void UnregisterEntry(bool withUserData, void* callback, const void* userData)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& e = m_Entries[i];
            void* registered = e.withUserData ? reinterpret_cast<void*>(e.withData) : reinterpret_cast<void*>(e.plain);
            if (e.withUserData == withUserData && registered == callback && e.userData == userData)
            {
                // Removes the first match only and closes the gap, keeping the order: A, B, A
                // without A becomes B, A. The freed last slot is cleared.
                for (uint32_t j = i + 1; j < m_Count; ++j)
                    m_Entries[j - 1] = m_Entries[j];
                --m_Count;
                m_Entries[m_Count] = Entry();
                return;
            }
        }
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
};
