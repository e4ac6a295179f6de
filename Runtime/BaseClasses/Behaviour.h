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

protected:
    // The flag every stored behaviour begins with, aligned after it; read
    // through Behaviour::SetEnabled, not a subclass's override (no side
    // effects while the rest of the record is unread).
    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        uint8_t enabled = GetEnabled() ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled");
        if constexpr (TransferFunction::IsReading())
            Behaviour::SetEnabled(enabled != 0);
        transfer.Align();
    }

private:
    uint8_t m_Enabled;
};
