// Native-to-script messages delivered to scene objects' scripts: the player
// loop drains the queue once per frame through DeliverScriptMessages.
#pragma once

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

// An active game object by name, or by path ("Root/Child", a leading "/"
// anchoring it at a root); null when there is none or the name is empty.
GameObject* FindActiveGameObject(const char* nameOrPath);
// The argument as a script object: a boxed Int32 or Single, a string, an
// object array of the converted elements, or null; values nested more than
// ten levels deep arrive as null. Main thread only.
ScriptingObjectPtr ScriptMessageValueToScriptObject(const MessageArgument& value);
SendMessageResult DeliverScriptMessage(const NativeToScriptMessage& message, void* userData);
// The player-loop step: delivers every queued message.
void DeliverScriptMessages();
