#pragma once

// The asset bases of the animation module: motions (clips) and runtime
// controllers. Each keeps the lists of the objects that use it, so that a
// change or a destruction reaches them as a message.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Vector.h"

class AnimationClip;

class Motion : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Motion, NamedObject)
public:
    Motion(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    // Unlinks every user on both sides.
    void CleanupBeforeDestroy() override { m_Users.Clear(); }

    // Answered by the clip; a motion without data has no duration and no speed.
    virtual float GetAverageDuration() const { return 0; }
    virtual float GetAverageAngularSpeed() const { return 0; }
    virtual Vector3f GetAverageSpeed() const { return Vector3f(); }
    virtual float GetApparentSpeed() const { return 0; }
    virtual bool IsHumanMotion() const { return false; }
    virtual bool IsLooping() const { return false; }
    virtual bool IsLegacy() const { return false; }
    virtual void AddObjectUser(UserList& user) { m_Users.AddUser(user); }

    void NotifyUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    UserList& GetUserList() { return m_Users; }

private:
    UserList m_Users;
};

class RuntimeAnimatorController : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this), m_ClipLinks(this) {}
    VR_DECLARE_OBJECT_TRANSFERS()
    // Tells the users first, so that none of them finds a link cut.
    void CleanupBeforeDestroy() override;

    // The clips the controller plays; a controller without states plays none.
    virtual dynamic_array<PPtr<AnimationClip>> GetAnimationClips() const { return dynamic_array<PPtr<AnimationClip>>(kMemTempAlloc); }
    // Links the controller to the user list of every live clip it plays.
    virtual void RebuildClipLinks();

    void NotifyUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    UserList& GetUserList() { return m_Users; }
    UserList& GetClipLinks() { return m_ClipLinks; }

private:
    UserList m_Users;
    UserList m_ClipLinks;
};
