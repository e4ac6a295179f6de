/*
 * Ties three menu popups to the objects they act on and registers them, with a styling record, for
 * scripts. The host and the rewards object are looked up at the moment of use, so a popup needs no
 * setup beyond its fields. Opening a mode goes from the host to its screen and factory, then
 * leaves a delayed call, found by method name, to clear the screen's busy flag.
 */
#include "scripts/app/framework/SmallMenuPopups.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MemoryRewards.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;

namespace
{
// Never returns null: the popup's own root is tried first, then a search of the scene, and failing
// both it throws, so callers use the result unchecked.
PopupHost* HostOf(PopupBase* popup)
{
    PopupHost* host = popup->get_Root();
    if (!Alive(host)) host = static_cast<PopupHost*>(FindOfType("PopupHost"));
    if (!host) ScriptRuntime::ThrowNullReference();
    return host;
}

// The menu screen's busy flag, when its screen keeps one.
bool MenuBusy(VororEngine::Object* screen) { return HasMember(screen, "get_IsBusy", 0) && CallNamed<bool>(screen, "get_IsBusy"); }
} // namespace

void ModeChoicePopup::OpenMode(const char* literal)
{
    PopupHost* host = HostOf(this);
    VororEngine::Object* screen = host->get_MenuScreen();
    // A busy screen makes the press do nothing, which stops a second popup from a quick second
    // press.
    if (MenuBusy(screen)) return;
    PopupSpawner* factory = host->GetFactory();
    if (!factory) ScriptRuntime::ThrowNullReference();
    factory->CreateFrom(targetPrefab, ScriptRuntime::InternString(literal));
    // The popup is already open here; without a live screen there is just no flag to clear and
    // nothing to run the delay on.
    if (!Alive(screen)) return;
    // Compares pointers, not text, so callers must pass the header's constants themselves.
    const char* clear = literal == kFirstModeLiteral ? "ClearBusyAfterFirst" : "ClearBusyAfterSecond";
    // The method is found by name, so both ClearBusy variants must stay registered below under
    // these names.
    UIManager::RunAfterDelay(static_cast<VororEngine::ScriptBehaviour*>(screen), Bind(kPlainCallback, this, clear, 0), kModeBusySeconds);
}

void ModeChoicePopup::ClearBusy()
{
    VororEngine::Object* screen = HostOf(this)->get_MenuScreen();
    // Runs half a second after the opening and looks the screen up afresh; one without the setter
    // is left alone.
    if (HasMember(screen, "set_IsBusy", 1)) CallNamed<void, bool>(screen, "set_IsBusy", false);
}

void ConfirmPanel::Constructor()
{
    PopupBase::Constructor();
    enabledFlag = true;
}

void ConfirmPanel::Confirm() { Popups::Close(this, ScriptRuntime::InternString(kTrueLiteral)); }

namespace
{
MemoryRewards* RewardsOf(RewardOffersPopup* popup)
{
    // Keeps the found object for the next offer and searches again once it is no longer alive.
    if (!Alive(popup->rewards)) popup->rewards = static_cast<MemoryRewards*>(FindOfType("MemoryRewards"));
    return Alive(popup->rewards) ? popup->rewards : nullptr;
}
} // namespace

void RewardOffersPopup::OfferFirstBoost()
{
    // Without a live rewards object the press does nothing.
    if (MemoryRewards* r = RewardsOf(this))
        r->OfferBoostB(kFirstBoost.gate, kFirstBoost.gateValue, kFirstBoost.counter, kFirstBoost.amount, kFirstBoost.maximum);
}

void RewardOffersPopup::OfferSecondBoost()
{
    if (MemoryRewards* r = RewardsOf(this))
        r->OfferBoostC(kSecondBoost.gate, kSecondBoost.gateValue, kSecondBoost.counter, kSecondBoost.amount, kSecondBoost.maximum);
}

// A message of its own, under its heading.
void RewardOffersPopup::ShowNotice() { HostOf(this)->ShowMessage(Text(""), Localized(kRewardNoticeTitleKey), Localized(kRewardNoticeKey), nullptr); }

void DefineSmallMenuPopups(ScriptRuntime::ModuleBuilder& m)
{
    using M = ModeChoicePopup;
    m.DefineClass<M>(kAppNamespace, "ModeChoicePopup")
        .Parent<PopupBase>()
        .Field("unusedField", &M::unusedField)
        .Field("targetPrefab", &M::targetPrefab, "VororEngine.Component")
        .Method<&M::Constructor>(".ctor")
        .Method<&M::OpenFirstMode>("OpenFirstMode")
        .Method<&M::OpenSecondMode>("OpenSecondMode")
        .Method<&M::ClearBusyAfterFirst>("ClearBusyAfterFirst")
        .Method<&M::ClearBusyAfterSecond>("ClearBusyAfterSecond")
        .Method<&M::OnShown>("OnShown")
        .Method<&M::OnHidden>("OnHidden");
    using C = ConfirmPanel;
    m.DefineClass<C>(kAppNamespace, "ConfirmPanel")
        .Parent<PopupBase>()
        .Field("enabledFlag", &C::enabledFlag)
        .Method<&C::Constructor>(".ctor")
        .Method<&C::Confirm>("Confirm");
    using R = RewardOffersPopup;
    m.DefineClass<R>(kAppNamespace, "RewardOffersPopup")
        .Parent<PopupBase>()
        .Field("rewards", &R::rewards, "MemoryRewards", ScriptRuntime::kFieldPrivate)
        .Method<&R::Constructor>(".ctor")
        .Method<&R::OfferFirstBoost>("OfferFirstBoost")
        .Method<&R::OfferSecondBoost>("OfferSecondBoost")
        .Method<&R::ShowNotice>("ShowNotice");
    m.DefineValueType<ButtonDesign>(kAppNamespace, "ButtonDesign").Field("Background", &ButtonDesign::Background, "VororEngine.Object");
}
} // namespace Kavrim
