/*
 * Defines the storage of the two static sign-in values and registers them with a script module
 * under the class name SignedInUser.
 */
#include "scripts/app/standins/SignedInUserStandIn.h"

#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
int32_t SignedInUser::userId = 0;
ScriptRuntime::String* SignedInUser::token = nullptr;

namespace
{
// Carries the registration alone; the values stay in SignedInUser.
struct SignedInUserClass : ScriptRuntime::Object
{
};
} // namespace

void DefineSignedInUserStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<SignedInUserClass>(kAppNamespace, "SignedInUser")
        .StaticField("userId", &SignedInUser::userId)
        .StaticField("token", &SignedInUser::token);
}
} // namespace Kavrim
