/*
 * Turns held keys and controls into action values, and lets a player rebind one action by pressing
 * something. Sets enter a shared list on construction and leave it on destruction;
 * ListenForBindings walks that list and passes a fresh press to Offer, which asks the callbacks
 * and then stores or rejects it. Update works apart from that on the devices' stored state, so the
 * devices must be refreshed before it runs.
 */
#include "shims/InputKit/ActionSet.h"

#include <algorithm>

#include "EngineCallWrappers.h"

namespace InputKit
{
namespace
{
// A function-local static is built on first use, so a set constructed during static initialisation
// of another file still finds a working list.
std::vector<PlayerActionSet*>& Sets()
{
    static std::vector<PlayerActionSet*> sets;
    return sets;
}

// The engine's key codes below the mouse buttons, which a listening action
// may take; joystick buttons come as controls.
constexpr int32_t kFirstListenedKey = 8;
constexpr int32_t kLastListenedKey = 322;
} // namespace

// The two numberings overlap: 13 is Escape here but kKeyReturn among the engine's codes, so an
// unconverted number would name the wrong key. A value outside the enum gives 0.
int32_t EngineKeyOf(Key key)
{
    switch (key)
    {
    case Key::Escape: return kKeyEscape;
    case Key::Space: return kKeySpace;
    case Key::Return: return kKeyReturn;
    case Key::LeftArrow: return kKeyLeft;
    case Key::RightArrow: return kKeyRight;
    case Key::UpArrow: return kKeyUp;
    case Key::DownArrow: return kKeyDown;
    }
    return 0;
}

std::string Binding::Name() const
{
    if (kind == BindingKind::Control) return "Control " + std::to_string(int32_t(control));
    std::string name;
    for (int32_t k : keys) name += (name.empty() ? "Key " : "+") + std::to_string(k);
    return name;
}

const char* NameOf(RejectionReason reason)
{
    return reason == RejectionReason::DuplicateBindingOnAction ? "DuplicateBindingOnAction" : "DuplicateBindingOnActionSet";
}

// Key lists compare in order, so 27+32 and 32+27 count as different bindings.
bool PlayerAction::HasBinding(const Binding& b) const
{
    return std::find(m_Bindings.begin(), m_Bindings.end(), b) != m_Bindings.end();
}

void PlayerAction::AddBinding(const Binding& b)
{
    if (!HasBinding(b)) m_Bindings.push_back(b);
}

void PlayerAction::AddDefaultBinding(const std::vector<Key>& keys)
{
    Binding b{BindingKind::Key, {}, ControlType::None};
    for (Key k : keys) b.keys.push_back(EngineKeyOf(k));
    AddBinding(b);
}

void PlayerAction::ListenForBinding() { m_Owner.m_Listening = this; }

void PlayerAction::StopListeningForBinding()
{
    if (m_Owner.m_Listening == this) m_Owner.m_Listening = nullptr;
}

bool PlayerAction::IsListening() const { return m_Owner.m_Listening == this; }

PlayerActionSet::PlayerActionSet()
{
    static uint32_t s_NextId = 0;
    // Counting starts at 1, which leaves 0 free to mean no set in FindLive.
    m_Id = ++s_NextId;
    Sets().push_back(this);
}

PlayerActionSet* PlayerActionSet::FindLive(uint32_t id)
{
    for (PlayerActionSet* set : Sets())
        if (id != 0 && set->m_Id == id) return set;
    return nullptr;
}

PlayerActionSet::~PlayerActionSet()
{
    auto& sets = Sets();
    sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
}

PlayerAction& PlayerActionSet::CreatePlayerAction(std::string name)
{
    // Actions sit behind unique_ptr so that the returned reference, and those kept by two-axis
    // actions, survive growth of the vector.
    m_Actions.push_back(std::make_unique<PlayerAction>(*this, std::move(name)));
    return *m_Actions.back();
}

TwoAxisAction& PlayerActionSet::CreateTwoAxisPlayerAction(PlayerAction& negX, PlayerAction& posX, PlayerAction& negY, PlayerAction& posY)
{
    m_TwoAxis.push_back(std::make_unique<TwoAxisAction>(negX, posX, negY, posY));
    return *m_TwoAxis.back();
}

void PlayerActionSet::Update(const InputDevice& keyboard)
{
    for (auto& action : m_Actions)
    {
        float value = 0;
        for (const Binding& b : action->m_Bindings)
        {
            if (b.kind == BindingKind::Control)
            {
                if (m_Device) value = std::max(value, m_Device->GetControl(b.control).value);
                continue;
            }
            // A key binding holds when each of its keys is held on the keyboard.
            bool all = !b.keys.empty();
            for (int32_t key : b.keys) all = all && keyboard.KeyHeld(key);
            if (all) value = 1;
        }
        // The old value must move first. WasPressed compares the two, so a second Update in one
        // frame would end the press early.
        action->m_Previous = action->m_Value;
        action->m_Value = value;
    }
}

void PlayerActionSet::Offer(const Binding& found)
{
    PlayerAction* action = m_Listening;
    if (!action) return;
    // Keep the options alive through callbacks that may replace them.
    const ListenOptions options = listenOptions;
    // A refusal returns with the action still listening, so the next press is tried; having no
    // callback counts as acceptance.
    if (options.onBindingFound && !(*options.onBindingFound)(*action, found)) return;
    RejectionReason reason{};
    bool rejected = false;
    if (action->HasBinding(found))
        rejected = true, reason = RejectionReason::DuplicateBindingOnAction;
    else
        for (auto& other : m_Actions)
            if (other.get() != action && other->HasBinding(found)) rejected = true, reason = RejectionReason::DuplicateBindingOnActionSet;
    // Listening ends before the outcome callbacks run, so one of them may start it again without
    // being undone.
    action->StopListeningForBinding();
    if (rejected)
    {
        for (auto& f : options.onBindingRejected) (*f)(*action, found, reason);
        return;
    }
    action->m_Bindings.push_back(found);
    for (auto& f : options.onBindingAdded) (*f)(*action, found);
}

const std::vector<PlayerActionSet*>& LiveActionSets() { return Sets(); }

void ListenForBindings()
{
    // Iterates over a copy because a callback may create a set and so grow the list.
    for (PlayerActionSet* set : std::vector<PlayerActionSet*>(Sets()))
    {
        if (!set->ListeningAction()) continue;
        bool offered = false;
        // A set gets one offer a frame, even if it is refused: with 32 and 97 both newly down, 32
        // is offered, and keys go before joystick buttons.
        for (int32_t key = kFirstListenedKey; key <= kLastListenedKey && !offered; ++key)
            if (EngineCall::Input_GetKeyDownInt(key)) set->Offer(Binding::Key(key)), offered = true;
        for (const KeyForControl& b : JoystickButtons())
            if (!offered && EngineCall::Input_GetKeyDownInt(b.key)) set->Offer(Binding::Of(b.type)), offered = true;
    }
}
} // namespace InputKit
