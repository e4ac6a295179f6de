#pragma once

// The calls a service layer of our own keeps for whoever looks: the last
// `most` of them, oldest first. The layer holds its own lock around it.

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

template <class Call>
class CallRecord
{
public:
    explicit CallRecord(size_t most) : m_Most(most) {}
    void Add(Call call)
    {
        m_Calls.push_back(std::move(call));
        while (m_Calls.size() > m_Most)
            m_Calls.pop_front();
    }
    std::vector<Call> Calls() const { return {m_Calls.begin(), m_Calls.end()}; }
    void Clear() { m_Calls.clear(); }

private:
    size_t m_Most;
    std::deque<Call> m_Calls;
};
