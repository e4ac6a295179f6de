#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Core/ConstantString.h"

// Base of every asset that carries a name.
class NamedObject : public EditorExtension
{
    VR_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)
public:
    NamedObject(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override { m_Name.Release(); }
    VR_DECLARE_OBJECT_TRANSFERS()

    const char* GetName() const override { return m_Name.c_str() ? m_Name.c_str() : ""; }
    // Setting the current name again keeps the stored text.
    void SetName(const char* name) override;
    const ConstantString& GetNameString() const { return m_Name; }

private:
    ConstantString m_Name;
};
