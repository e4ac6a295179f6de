// Stands for the signed-in account's facts until the account side lands: the
// user id and sign-in token that the deep links' join request sends. Nothing
// sets them yet, so a join goes out with user 0 and an empty token. An owner
// replaces this file and SignedInUserStandIn.cpp.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct SignedInUser
{
    static int32_t userId;
    static ScriptRuntime::String* token; // null: none
};

void DefineSignedInUserStandIn(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
