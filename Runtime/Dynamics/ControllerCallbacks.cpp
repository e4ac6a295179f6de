/*
 * Decides whether two character controllers may meet and gathers the contacts of a move for
 * scripts. A contact whose game object does not handle the message is dropped at once; the others
 * are copied into one shared report. The filter rejects a pair as soon as the live layers, the
 * layers in the filter data or the ignore list forbid it.
 */
#include "Runtime/Dynamics/ControllerCallbacks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"

void ControllerHitReport::Record(const ControllerContact& contact)
{
    if (contact.controller == nullptr || contact.controller->GetGameObjectPtr() == nullptr ||
        !contact.controller->GetGameObject().WillHandleMessage(kOnControllerColliderHit))
        return;
    m_Hits.push_back(ControllerHitRecord{ contact.collider,
        Vector3f(float(contact.worldPosition[0]), float(contact.worldPosition[1]), float(contact.worldPosition[2])), contact.normal,
        contact.direction, contact.length });
}

bool ControllerFilter(const ControllerInfo& a, const ControllerInfo& b)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || a.component == nullptr || b.component == nullptr || !a.component->GetGameObjectPtr() ||
        !b.component->GetGameObjectPtr())
        return false;
    const uint32_t layerA = a.component->GetGameObject().GetLayer();
    const uint32_t layerB = b.component->GetGameObject().GetLayer();
    // Row layerA, bit layerB: layers 3 and 5 test bit 0x20 of row 3, and a clear bit rejects the
    // pair.
    if (layerA < manager->m_LayerCollisionMatrix.size() && !(manager->m_LayerCollisionMatrix[layerA] & (1u << (layerB & 31))))
        return false;
    if (manager->GetIgnoreLayerCollision(int32_t(a.filter.word0 & 0xFF), int32_t(b.filter.word0 & 0xFF)))
        return false;
    return !PhysicsManager::IsIgnoredColliderPair(a.filter, b.filter);
}

ControllerHitReport& GetControllerHitReport()
{
    static ControllerHitReport* report = new ControllerHitReport();
    return *report;
}
