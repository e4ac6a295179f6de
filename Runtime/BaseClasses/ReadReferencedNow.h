// While a stored object is read, the object one of its references names may
// be needed at once (a script component's class comes from its script asset;
// a script field holds the script object of the component it names). The
// persistent manager installs the hook that reads such an object first when
// it is stored and not read yet. Apart from Object.h, which nearly every file
// includes.
#pragma once

#include <cstdint>

class Object;

// The object `instanceID` names, read now when it is stored and not read yet;
// without the hook, the registered or already-read object only.
Object* IDToPointerReadNow(int32_t instanceID);
// Installed by the persistent manager; null removes it.
void SetReadReferencedNowHook(Object* (*hook)(int32_t instanceID));
