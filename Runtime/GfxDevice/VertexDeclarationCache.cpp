/*
 * Finds or creates the vertex declaration for a channel layout, using two maps. Lookups read
 * m_Ready without the lock, then search and fill m_Pending under it. PublishPending moves new
 * entries across and must not overlap a lookup, because it changes the map being read unlocked.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& key)
{
    Map::const_iterator it = m_Ready.find(key);
    if (it != m_Ready.end())
        return it->second;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    it = m_Pending.find(key);
    if (it != m_Pending.end())
        return it->second;
    VertexDeclaration* made = CreateVertexDeclaration(key);
    m_Pending.emplace(key, made);
    return made;
}

void VertexDeclarationCache::PublishPending()
{
    for (const Map::value_type& entry : m_Pending)
        m_Ready.insert(entry); // an existing entry is kept
    m_Pending.clear();
}

void VertexDeclarationCache::DestroyAll()
{
    // Merging first leaves one map to walk, so declarations still pending are destroyed too.
    PublishPending();
    for (Map::value_type& entry : m_Ready)
        DestroyVertexDeclaration(entry.second);
    m_Ready.clear();
}

size_t VertexDeclarationCache::PendingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Pending.size();
}
