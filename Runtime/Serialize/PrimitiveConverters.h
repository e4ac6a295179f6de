#pragma once

#include <cstdint>

// The type record of a stored class ID (or its placeholder), for the
// converters to "Type*"; set by the owner of the type registry.
typedef const void* (*ClassIDToTypeFunction)(int32_t classID);
void SetClassIDToTypeFunction(ClassIDToTypeFunction function);

void RegisterPrimitiveConverters();
