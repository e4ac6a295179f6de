/*
 * Latches a transfer's failed state; repeat calls return before logging anything.
 */
#include "Runtime/Serialize/TransferBase.h"

#include "Runtime/Logging/LogAssert.h"

void TransferBase::MarkFailed(const char* reason)
{
    if (m_Failed)
        return;
    m_Failed = true;
    DebugLogMessage(reason, 0, "", 0, kLogModeError);
}
