// Three small popups of the menus and a value record of the button styling:
// ModeChoicePopup opens one popup in one of two modes and keeps the menu
// screen from reacting twice; ConfirmPanel closes itself with the positive
// result; RewardOffersPopup offers the game's two rewarded memory boosts.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
struct MemoryRewards;

inline constexpr const char* kFirstModeLiteral = "#mode-1";
inline constexpr const char* kSecondModeLiteral = "#mode-2";
inline constexpr const char* kRewardNoticeKey = "boost_notice";
inline constexpr const char* kRewardNoticeTitleKey = "label_about_boosts";
inline constexpr float kModeBusySeconds = 0.5f;

// The two boosts the offers popup asks for: the gate byte and its value, the
// counter, the amount given and the counter's limit.
struct BoostOffer
{
    int32_t gate, gateValue, counter, amount, maximum;
};
inline constexpr BoostOffer kFirstBoost{0xFFFF00, 22, 0xFFFF1A, 1, 5};
inline constexpr BoostOffer kSecondBoost{0xFFFF00, 22, 0xFFFF21, 1, 5};

struct ModeChoicePopup : PopupBase
{
    ScriptRuntime::Object* unusedField;
    VororEngine::Component* targetPrefab;

    void Constructor() { PopupBase::Constructor(); }
    void OpenFirstMode() { OpenMode(kFirstModeLiteral); }
    void OpenSecondMode() { OpenMode(kSecondModeLiteral); }
    void ClearBusyAfterFirst() { ClearBusy(); }
    void ClearBusyAfterSecond() { ClearBusy(); }
    void OnShown() {}
    void OnHidden() {}

private:
    void OpenMode(const char* literal);
    void ClearBusy();
};

struct ConfirmPanel : PopupBase
{
    bool enabledFlag;

    void Constructor();
    void Confirm();
};

struct RewardOffersPopup : PopupBase
{
    MemoryRewards* rewards;

    void Constructor() { PopupBase::Constructor(); }
    void OfferFirstBoost();
    void OfferSecondBoost();
    void ShowNotice();
};

// The styling of a button; its reference field keeps it from being handed to native code.
struct ButtonDesign
{
    VororEngine::Object* Background;
};

void DefineSmallMenuPopups(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
