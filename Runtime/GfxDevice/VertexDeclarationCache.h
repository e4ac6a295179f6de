#pragma once

#include <cstring>
#include <map>
#include <mutex>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Compares channel layouts as 32 raw bytes.
struct VertexChannelLayoutLess
{
    bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const
    {
        return std::memcmp(&a, &b, sizeof(VertexChannelLayout)) < 0;
    }
};

// One declaration per channel layout, made on first use. Known layouts are
// answered without a lock; new ones wait in `pending` until published.
class VertexDeclarationCache
{
public:
    virtual ~VertexDeclarationCache() {}

    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& key);
    // Only where no lookup or creation runs at the same time.
    void PublishPending();
    void DestroyAll();

    size_t ReadyCount() const { return m_Ready.size(); }
    size_t PendingCount() const;

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& key) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::map<VertexChannelLayout, VertexDeclaration*, VertexChannelLayoutLess> Map;
    Map m_Ready;
    Map m_Pending;
    mutable std::recursive_mutex m_Lock;
};
