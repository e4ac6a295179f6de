#pragma once

#include <cstddef>
#include "Runtime/Core/String.h"

// The SHA-1 digest of the bytes as 40 lowercase hexadecimal characters.
core::string ComputeSHA1Hex(const void* data, size_t length);
