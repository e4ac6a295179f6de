#pragma once

#include "Runtime/BaseClasses/Object.h"

// Base of game objects, components and named assets; adds nothing to Object.
class EditorExtension : public Object
{
    VR_DECLARE_OBJECT_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};
