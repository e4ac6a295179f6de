#pragma once

// Particles entering and leaving up to six collider shapes, and what happens then.

#include "Runtime/Particles/ParticleSystemModule.h"

class TriggerModule : public ParticleSystemModule
{
public:
    enum { kMaxShapes = 6 };

    TriggerModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        for (ModuleReference<ComponentReferenceTag>& shape : collisionShapes)
            shape = {};
        inside = 1;
        outside = 0;
        enter = 0;
        exit = 0;
        radiusScale = 1.0f;
    }

    static const char* GetTypeString() { return "TriggerModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[kMaxShapes] = {"collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5"};
        ParticleSystemModule::Transfer(transfer);
        for (int i = 0; i < kMaxShapes; ++i)
            transfer.Transfer(collisionShapes[i], kNames[i]);
        transfer.Transfer(inside, "inside");
        transfer.Transfer(outside, "outside");
        transfer.Transfer(enter, "enter");
        transfer.Transfer(exit, "exit");
        transfer.Transfer(radiusScale, "radiusScale");
    }

    ModuleReference<ComponentReferenceTag> collisionShapes[kMaxShapes];
    int32_t inside, outside, enter, exit;
    float radiusScale;
};
