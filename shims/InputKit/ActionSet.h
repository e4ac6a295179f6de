// The input kit's player action sets: named actions bound to keys and to
// controller controls, two-axis actions made of four of them, and listening
// for a new binding of one action. A listening action takes the next key or
// control pressed; the set's listen options decide through three callbacks
// whether it is bound (found), and hear that it was (added) or why not
// (rejected).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shims/InputKit/Devices.h"

namespace InputKit
{
enum class BindingKind
{
    Key,
    Control,
};

struct Binding
{
    BindingKind kind = BindingKind::Key;
    std::vector<int32_t> keys;            // a key binding: all held together
    ControlType control = ControlType::None; // a control binding
    bool operator==(const Binding& o) const { return kind == o.kind && keys == o.keys && control == o.control; }
    std::string Name() const;
    std::string DeviceName() const { return kind == BindingKind::Key ? kKeyboardDeviceName : "Controller"; }
    static Binding Key(int32_t key) { return {BindingKind::Key, {key}, ControlType::None}; }
    static Binding Of(ControlType type) { return {BindingKind::Control, {}, type}; }
};

// The kit's own key numbers, as default bindings name them, and the engine's
// key code of each.
enum class Key : int32_t
{
    Escape = 13,
    Space = 72,
    Return = 76,
    LeftArrow = 83,
    RightArrow = 84,
    UpArrow = 85,
    DownArrow = 86,
};
int32_t EngineKeyOf(Key key);

enum class RejectionReason
{
    DuplicateBindingOnAction,
    DuplicateBindingOnActionSet,
};
const char* NameOf(RejectionReason reason);

class PlayerActionSet;

class PlayerAction
{
public:
    PlayerAction(PlayerActionSet& owner, std::string name) : m_Owner(owner), m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }
    const std::vector<Binding>& Bindings() const { return m_Bindings; }
    bool HasBinding(const Binding& b) const;
    void AddBinding(const Binding& b);
    void AddDefaultBinding(ControlType type) { AddBinding(Binding::Of(type)); }
    // A key list: all of its keys held together.
    void AddDefaultBinding(const std::vector<Key>& keys);
    float Value() const { return m_Value; }
    bool IsPressed() const { return m_Value > kPressThreshold; }
    // Pressed at this update and not at the one before.
    bool WasPressed() const { return IsPressed() && !(m_Previous > kPressThreshold); }
    void ListenForBinding();
    // Ends this action's listening; the set forgets its listening action
    // when it is this one.
    void StopListeningForBinding();
    bool IsListening() const;
    PlayerActionSet& Owner() const { return m_Owner; }

private:
    friend class PlayerActionSet;
    PlayerActionSet& m_Owner;
    std::string m_Name;
    std::vector<Binding> m_Bindings;
    float m_Value = 0;
    float m_Previous = 0;
};

class TwoAxisAction
{
public:
    TwoAxisAction(PlayerAction& negX, PlayerAction& posX, PlayerAction& negY, PlayerAction& posY)
        : m_NegX(negX), m_PosX(posX), m_NegY(negY), m_PosY(posY) {}
    Vector2 Value() const { return {m_PosX.Value() - m_NegX.Value(), m_PosY.Value() - m_NegY.Value()}; }
    bool WasPressedX() const { return m_NegX.WasPressed() || m_PosX.WasPressed(); }
    bool WasPressedY() const { return m_NegY.WasPressed() || m_PosY.WasPressed(); }

private:
    PlayerAction &m_NegX, &m_PosX, &m_NegY, &m_PosY;
};

using BindingFound = std::function<bool(PlayerAction&, const Binding&)>;
using BindingAdded = std::function<void(PlayerAction&, const Binding&)>;
using BindingRejected = std::function<void(PlayerAction&, const Binding&, RejectionReason)>;

struct ListenOptions
{
    std::shared_ptr<BindingFound> onBindingFound;
    std::vector<std::shared_ptr<BindingAdded>> onBindingAdded;
    std::vector<std::shared_ptr<BindingRejected>> onBindingRejected;
};

class PlayerActionSet
{
public:
    PlayerActionSet();
    virtual ~PlayerActionSet();
    PlayerActionSet(const PlayerActionSet&) = delete;
    PlayerActionSet& operator=(const PlayerActionSet&) = delete;

    PlayerAction& CreatePlayerAction(std::string name);
    TwoAxisAction& CreateTwoAxisPlayerAction(PlayerAction& negX, PlayerAction& posX, PlayerAction& negY, PlayerAction& posY);
    const std::vector<std::unique_ptr<PlayerAction>>& Actions() const { return m_Actions; }
    const std::vector<std::unique_ptr<TwoAxisAction>>& TwoAxisActions() const { return m_TwoAxis; }
    // Never reused within a run: a holder keeps the number, not the set, and
    // finds the set again only while it lives.
    uint32_t Id() const { return m_Id; }
    static PlayerActionSet* FindLive(uint32_t id);

    ListenOptions listenOptions;
    PlayerAction* ListeningAction() const { return m_Listening; }

    // The device the set reads besides the keyboard (the active controller).
    void SetDevice(const InputDevice* device) { m_Device = device; }
    // Each action's value: the largest of its bound keys and controls.
    void Update(const InputDevice& keyboard);
    // A binding pressed while an action listens: found, then added or rejected.
    void Offer(const Binding& found);

private:
    friend class PlayerAction;
    std::vector<std::unique_ptr<PlayerAction>> m_Actions;
    std::vector<std::unique_ptr<TwoAxisAction>> m_TwoAxis;
    PlayerAction* m_Listening = nullptr;
    const InputDevice* m_Device = nullptr;
    uint32_t m_Id = 0;
};

// Every set alive, which the kit's listening reads; a destroyed set leaves it.
const std::vector<PlayerActionSet*>& LiveActionSets();
// While an action of a live set listens: the first key or control newly
// pressed this frame is offered to it. Poll calls it.
void ListenForBindings();
} // namespace InputKit
