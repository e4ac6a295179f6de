#pragma once

#include <pthread.h>

// One pointer-sized value per thread behind a platform key; no heap use, so
// the memory manager can keep its per-thread allocator here.
class PlatformThreadSpecificValue
{
public:
    PlatformThreadSpecificValue() { pthread_key_create(&m_Key, nullptr); }
    ~PlatformThreadSpecificValue() { pthread_key_delete(m_Key); }
    PlatformThreadSpecificValue(const PlatformThreadSpecificValue&) = delete;
    PlatformThreadSpecificValue& operator=(const PlatformThreadSpecificValue&) = delete;

    void* GetValue() const { return pthread_getspecific(m_Key); }
    void SetValue(void* value) { pthread_setspecific(m_Key, value); }

private:
    pthread_key_t m_Key;
};
