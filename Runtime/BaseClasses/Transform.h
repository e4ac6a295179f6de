#pragma once

#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

// A game object's place in the scene: parent, ordered children and local
// position, rotation and scale. The first Transform-family component of a game
// object is its Transform. Once its tree has storage the numbers live in the
// tree's TransformHierarchy entry; the fields here are the serialized values.
class VororScene;

// A root transform's place in its scene's root list; the scene manager owns the lists.
struct SceneRootNode
{
    VororScene* scene = nullptr;
    Transform* previous = nullptr;
    Transform* next = nullptr;
};

// What the transforms tell the scene manager; absent, no transform joins a scene.
struct SceneRootHooks
{
    // A transform that awoke: a parentless one not yet in a scene joins one.
    void (*awake)(Transform& transform);
    // The transform stops being a root, or goes.
    void (*unlink)(Transform& transform);
    // The transform became a root; it joins the scene of its old parent's root.
    void (*becameRoot)(Transform& transform, Transform& oldParentRoot);
};
void SetSceneRootHooks(const SceneRootHooks* hooks);

class Transform : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Transform, Voror::Component)
public:
    // SetParent flags.
    enum
    {
        kWorldPositionStays = 0x01,
        kLocalPositionStays = 0x02,
    };
    // The most levels a loaded scene nests below a root, so that the walks of
    // a tree that recurse (activation) or walk up from each transform (to its
    // canvas) stay bounded on any data: the description tool refuses a
    // deeper tree, and the repair after loading cuts a deeper chain at that
    // depth. (The canvas's renderer walk and destruction keep stacks of their
    // own.)
    static constexpr int kMaxDepth = 1000;

    Transform(MemLabel label, ObjectCreationMode mode);
    ~Transform() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static constexpr const char* kReferenceTypeString = "PPtr<Transform>";

    void Reset() override;
    void CheckConsistency() override;
    // The bit of "OnTransformChanged" while a component of the game object handles it.
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    Transform* GetParent() const { return m_Parent; }
    // False when refused: the new parent is this transform or inside its
    // subtree, or either game object is being destroyed or (de)activated.
    bool SetParent(Transform* parent, int flags = kLocalPositionStays);
    // Detaches from the parent's child list for destruction: the subtree's
    // entries are given back and the parent hears of it.
    void RemoveFromParent();
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int i) const { return *m_Children[i]; }
    // Null for an index outside the child list.
    Transform* GetChildPtr(int i) const;
    const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
    // The topmost ancestor, and the number of ancestors; itself and 0 when
    // the parent links run in a cycle (which the repair after loading and
    // the description tool never leave behind).
    Transform& GetRoot();
    int GetDepth() const;
    // A transform on a cycle of parent links that this transform's own parent
    // chain runs into; null when the chain ends at a root.
    const Transform* FindParentCycle() const;
    int GetSiblingIndex() const;
    // A negative index, or one past the end, moves the transform last.
    void SetSiblingIndex(int index, bool notify = true);
    // True when `other` is this transform or one of its ancestors.
    bool IsChildOf(const Transform* other) const;
    // Slash-separated names below this transform ("" is itself, ".." the parent,
    // a leading "/" searches from the roots).
    Transform* Find(const char* path, bool onlyActive = false);
    // Names from below `root` down to this transform, joined with "/".
    std::string CalculateTransformPath(const Transform* root) const;

    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    // Each announces "OnTransformChanged" to the subtree when the value changed.
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    Vector3f GetWorldScaleLossy() const;

    Matrix4x4f GetLocalToWorldMatrix() const;
    // Inverse rotation, reciprocal scale (components below 1e-9 in magnitude
    // count as 1) and negated translation composed up the parent chain; the
    // last row is (0, 0, 0, 1).
    Matrix4x4f GetWorldToLocalMatrix() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;

    // Pending flags and "OnTransformChanged" for the subtree, then queues the
    // hierarchy for the change systems.
    void SendTransformChanged(uint32_t flags);
    // Announces what raw writes left pending in the subtree.
    void FlushPendingTransformChanged(uint32_t extraFlags);
    // To this game object, then to each child's subtree in child order.
    void BroadcastMessageToSubtree(const MessageIdentifier& message);

    // Run on a Transform-family component that has just replaced another.
    virtual void ResetAfterReplacement() {}

    // Moves `from`'s parent link and children to `to`; with copyLocalValues,
    // `to` also takes `from`'s local values.
    static void MergeTransformInto(Transform& from, Transform& to, bool copyLocalValues);
    // `to` takes `from`'s place in its parent's child list (or none) and all of its children.
    static void TakeOverHierarchy(Transform& from, Transform& to);
    // Local values of `from`; a RectTransform also takes x and y as its anchored position.
    void CopyLocalValuesFrom(const Transform& from);

    // Raw link edits: the tree's storage is handed back first and rebuilt on
    // the next access, so links and entries never disagree.
    dynamic_array<Transform*>& GetChildrenInternal();
    void SetParentInternal(Transform* parent);

    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    SceneRootNode& GetSceneRootNode() { return m_SceneRoot; }
    VororScene* GetScene() const { return m_SceneRoot.scene; }

    // Storage binding.
    TransformHierarchy* GetHierarchy() const { return m_Hierarchy; }
    int GetHierarchyIndex() const { return m_HierarchyIndex; }
    void BindHierarchy(TransformHierarchy* hierarchy, int index)
    {
        m_Hierarchy = hierarchy;
        m_HierarchyIndex = index;
    }
    TransformHierarchy* EnsureTransformHierarchy();
    TransformAccess GetTransformAccess();
    const Vector3f& GetSerializedPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedScale() const { return m_LocalScale; }
    void SetSerializedValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

private:
    TransformHierarchy& Storage() const;
    int GetLastDescendantIndex() const;
    void ReleaseEntriesForDestroy();
    void UnlinkForDestroy();

    TransformHierarchy* m_Hierarchy = nullptr;
    int32_t m_HierarchyIndex = -1;
    Transform* m_Parent;
    dynamic_array<Transform*> m_Children;
    Vector3f m_LocalPosition;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalScale;
    SceneRootNode m_SceneRoot;
};

namespace UI
{
// A transform laid out in its parent's rectangle: anchors in the parent (0 to
// 1 on each axis), an offset from them, a size beyond the anchors and a pivot.
class RectTransform : public Transform
{
    VR_DECLARE_OBJECT_CLASS(RectTransform, Transform)
public:
    // x and y of the bottom-left corner relative to the pivot, then the size.
    struct Rect
    {
        float x, y, width, height;
    };

    RectTransform(MemLabel label, ObjectCreationMode mode)
        : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f), m_AnchoredPosition(0, 0), m_SizeDelta(100, 100), m_Pivot(0.5f, 0.5f)
    {
    }
    VR_DECLARE_OBJECT_TRANSFERS()
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Layout values beyond this size (or not numbers) overflow the layout and
    // the canvas's batching: the description tool refuses them, and the
    // repair after loading makes them 0.
    static constexpr float kLargestLayoutValue = 1e6f;
    // The name of the first layout field (anchors, anchored position, size,
    // pivot) with a component that is not finite or beyond the largest; null
    // when all hold.
    const char* FindUnholdableLayoutField() const;
    void CheckConsistency() override;
    // A value within 10 units in the last place (per component) of the stored
    // one changes nothing; else it is stored and the layout updated, notifying.
    void SetAnchorMin(const Vector2f& value) { SetLayoutValue(m_AnchorMin, value); }
    void SetAnchorMax(const Vector2f& value) { SetLayoutValue(m_AnchorMax, value); }
    void SetAnchoredPosition(const Vector2f& value) { SetLayoutValue(m_AnchoredPosition, value); }
    void SetSizeDelta(const Vector2f& value) { SetLayoutValue(m_SizeDelta, value); }
    void SetPivot(const Vector2f& value) { SetLayoutValue(m_Pivot, value); }
    // Stores the anchored position alone; the layout follows at the next rectangle read.
    void SetAnchoredPositionWithoutUpdate(const Vector2f& value)
    {
        m_AnchoredPosition = value;
        m_RectDirty = true;
    }
    // A copy's layout values (anchors, position, size, pivot), without updates.
    void CopyLayoutWithoutUpdate(const RectTransform& from)
    {
        m_AnchorMin = from.m_AnchorMin;
        m_AnchorMax = from.m_AnchorMax;
        m_AnchoredPosition = from.m_AnchoredPosition;
        m_SizeDelta = from.m_SizeDelta;
        m_Pivot = from.m_Pivot;
        m_RectDirty = true;
    }

    // Recomputed first when out of date (without notifications).
    Rect GetRect();
    // Recomputes the rectangle and the local position the anchors give; when
    // the rectangle changed, child rect transforms follow and, notifying,
    // "OnRectTransformDimensionsChange" is sent.
    void UpdateRectTransform(bool notify);
    // A plain move (not one made by the layout or a sibling reorder) feeds
    // back into the anchored position; a new parent lays the rect out again.
    void OnTransformChanged(uint32_t flags);
    // What a new parent must not change: the world position of the pivot and
    // the rectangle's size.
    struct WorldRect
    {
        Vector3f position;
        float width, height;
    };
    WorldRect CaptureWorldRect();
    // Under the new parent, the size delta and the anchored position take up
    // what the new parent's rectangle changed.
    void RestoreWorldRect(const WorldRect& captured, bool notify);
    static void InitializeClass();

private:
    void SetLayoutValue(Vector2f& field, const Vector2f& value);
    // The local x and y the anchors give and the rectangle in the parent's layout.
    void CalculateLayout(Vector2f& position, Rect& rect);

    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    Rect m_Rect{0, 0, 0, 0};
    bool m_RectDirty = true;
};
}
using UI::RectTransform;
