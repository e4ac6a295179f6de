#pragma once

#include "Runtime/BaseClasses/GameObject.h"

// A component that can be switched on and off.
class Behaviour : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Behaviour, Voror::Component)
public:
    Behaviour(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode), m_Enabled(1) {}

    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled ? 1 : 0; }

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

private:
    uint8_t m_Enabled;
};
