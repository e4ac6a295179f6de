/*
 * Replaces an object's stored name, treating null as empty and skipping unchanged text.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(GetName(), name) == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}
