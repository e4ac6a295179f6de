/*
 * Shows promotion items as a clickable banner and as a three-page carousel, and registers both
 * with the script runtime. The carousel panel fills its view before activating it, and the view
 * loads the chosen item and its two neighbours, resting on the middle page. A drag or page request
 * sets a start and a target position for a scroll routine, which moves the view step by step and
 * ends in FinishScroll, where a side page's item becomes the new middle one. Pictures are borrowed
 * from PromoService, and the sprite an image holds is the record of what has to go back.
 */
#include "scripts/app/menus/PromoViews.h"

#include <algorithm>
#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/menus/PromoManifest.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// Positions are floats that a drag or scroll can leave slightly off 0, 0.5 or 1, so they are
// matched within this margin.
constexpr float kPageTolerance = 0.0001f;
// Pages lie 0.5 apart, so this is about a third of the way to the next one. A drag at least this
// long turns the page.
constexpr float kLongDrag = 0.16665f;
// The two reaches add up to 0.5, the distance between pages, so the windows in DragTarget meet
// without a gap. Changing one alone would leave positions that no page catches, or make the
// windows overlap.
constexpr float kNearReach = 0.16665f;
constexpr float kFarReach = 0.33335f;
constexpr float kSecondsPerPosition = 0.25f;
constexpr int32_t kPromoEscapeKey = 27;
constexpr const char* kDefaultCaption = "";
constexpr const char* kDotPrefix = "Dot";

// A null array counts as empty, so callers can loop over it or test it without a null check of
// their own.
int32_t CountOf(ScriptRuntime::Array* a) { return a ? int32_t(ScriptRuntime::GetArrayLength(a)) : 0; }
PromoItem* ItemOf(ScriptRuntime::Array* items, int32_t i) { return static_cast<PromoItem*>(ScriptRuntime::ArrayGetRef(items, i)); }

// Takes the sprite off the image and gives it back to PromoService. An image without a sprite is
// skipped, so calling this twice releases once. The flag must match the way the sprite was
// fetched: true for GetBannerSprite, false for GetPageSprite.
void ClearImage(VororEngine::UI::Image* image, bool banner)
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(image))) return;
    VororEngine::Sprite* sprite = image->get_sprite();
    if (!sprite) return;
    // Detached before the release, so the image never points at a sprite that has already been
    // given back.
    image->set_sprite(nullptr);
    if (banner)
        PromoService::ReleaseBannerSprite(sprite);
    else
        PromoService::ReleasePageSprite(sprite);
}

void SetActive(VororEngine::GameObject* go, bool on)
{
    if (Alive(go)) EngineCall::GameObject_SetActive(go, on);
}
} // namespace

// ---- the pager's arithmetic ---------------------------------------------------------------------

float PromoPager::EaseInOutCubic(float t)
{
    // Each half is a cubic, and they meet at 0.5 when t is 0.5. For t = 0.25, u is 0.5 and the
    // result 0.0625; for t = 0.75, v is -0.5 and the result 0.9375.
    const float u = 2 * t;
    if (u < 1) return 0.5f * u * u * u;
    const float v = u - 2;
    return 0.5f * (v * v * v + 2);
}

// Page p rests at (p - 1) * 0.5. A position of 0.50005 gives 2, while 0.3 lies between pages and
// gives 0.
int32_t PromoPager::PageAt(float position)
{
    for (int32_t p = 1; p <= 3; ++p)
        if (std::fabs(position - float(p - 1) * 0.5f) <= kPageTolerance) return p;
    return 0;
}

// A long drag goes one page on in its direction, however far it went. A short one settles on the
// page whose window holds x. The result -1 can't be confused with a target, as real targets are 0,
// 0.5 or 1.
float PromoPager::DragTarget(float start, float x, int32_t page, float target)
{
    const int32_t direction = x >= start ? 1 : -1;
    if (std::fabs(start - x) >= kLongDrag)
    {
        // From page 2, a drag from 0.5 to 0.7 gives page 3 and so 1.0. From page 3 the same
        // direction gives 4, which is no page, so nothing moves.
        const int32_t to = page + direction;
        return to >= 1 && to <= 3 ? float(to - 1) * 0.5f : -1.f;
    }
    for (const float f : {0.f, 0.5f, 1.f})
    {
        // The window reaches further on the side the drag comes from. Moving right, 0.5 catches
        // about 0.167 to 0.667, so a short drag from 0.5 to 0.6 returns to 0.5. Moving left, it
        // catches about 0.333 to 0.833. Where two windows touch, the lower page wins because it is
        // tried first.
        const bool fits = direction > 0 ? (f - kFarReach <= x && x <= f + kNearReach) : (f - kNearReach <= x && x <= f + kFarReach);
        if (fits)
        {
            target = f;
            break;
        }
    }
    // An x beyond all windows keeps the target passed in. A view already at its target needs no
    // scroll, hence -1.
    return std::fabs(x - target) <= kPageTolerance ? -1.f : target;
}

// ---- the banner -----------------------------------------------------------------------------------

void PromoBanner::Start()
{
    // Hidden before registering, so that a Setup made in answer to the registration would not have
    // its banner hidden again.
    SetActive(root, false);
    shownCount = 0;
    PromoService::RegisterBanner(this);
}

// Starts at the item whose id equals firstItemId, compared by text; the first match wins. With no
// match or no id it starts at item 0. Null settings or an empty array are stored, but the picture
// on display is left as it was.
void PromoBanner::Setup(PromoBannerSettings* bannerSettings, ScriptRuntime::Array* bannerItems)
{
    settings = bannerSettings;
    items = bannerItems;
    if (!settings || CountOf(items) == 0) return;
    index = 0;
    for (int32_t i = 0; i < CountOf(items); ++i)
        if (PromoItem* item = ItemOf(items, i); item && settings->firstItemId && Utf8(item->id) == Utf8(settings->firstItemId))
        {
            index = i;
            break;
        }
    ShowCurrent();
}

// Swaps in the picture of the item at index. The old sprite goes back first, even if no new one is
// available. In that case the root keeps its active state, nothing is reported and shownCount
// doesn't move.
void PromoBanner::ShowCurrent()
{
    ClearImage(image, true);
    PromoItem* item = index < CountOf(items) ? ItemOf(items, index) : nullptr;
    auto* sprite = item ? static_cast<VororEngine::Sprite*>(PromoService::GetBannerSprite(item->bannerImage)) : nullptr;
    if (!sprite) return;
    if (Alive(reinterpret_cast<ScriptRuntime::Object*>(image))) image->set_sprite(sprite);
    SetActive(root, true);
    // The count is passed before it is raised, so the first showing after Start reports 0.
    PromoService::NotifyBannerShown(item, shownCount);
    ++shownCount;
}

void PromoBanner::OnClick()
{
    // Reported before the index moves on, so the service hears about the item that was clicked and
    // not the next one. A single item stays in place; with three, index 2 wraps to 0.
    PromoService::OnBannerClicked(index);
    if (CountOf(items) < 2) return;
    index = PromoPager::NextIndex(index, CountOf(items));
    ShowCurrent();
}

// Also registered as OnDestroy, so it can run a second time after an explicit close. The Alive
// checks and the empty image then leave only the unregistering to repeat.
void PromoBanner::Close()
{
    SetActive(root, false);
    ClearImage(image, true);
    PromoService::UnregisterBanner();
}

bool PromoBanner::IsShowing() { return Alive(root) && EngineCall::GameObject_get_activeInHierarchy(root); }

// ---- the carousel panel -------------------------------------------------------------------------

void PromoCarouselPanel::Register() { PromoService::RegisterCarousel(this); }
void PromoCarouselPanel::Unregister() { PromoService::UnregisterCarousel(); }

// Tests the whole hierarchy, so a view that is active itself under an inactive parent counts as
// not showing. Hide, Close and the escape key all depend on this answer.
bool PromoCarouselPanel::IsShowing()
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(view))) return false;
    VororEngine::GameObject* go = view->get_gameObject();
    return Alive(go) && EngineCall::GameObject_get_activeInHierarchy(go);
}

// The view must exist, as a missing one raises a null reference error. It is filled while still
// inactive on a first opening, so it appears with its pages, dots and caption in place.
void PromoCarouselPanel::Show(ScriptRuntime::Array* items, int32_t index, String* caption)
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(view))) ScriptRuntime::ThrowNullReference();
    view->Show(items, index, caption);
    SetActive(view->get_gameObject(), true);
    // The keys and a controller work the carousel while it shows.
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus)) focus->SetActivePanel(view->get_gameObject());
}

// Closes without telling PromoService; Close is the variant that does. Deactivating the view's
// object also leads to ReleasePages, which is registered as the view's OnDisable. Focus goes back
// only if returnPanel is still alive.
void PromoCarouselPanel::Hide()
{
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(view)) || !IsShowing()) return;
    SetActive(view->get_gameObject(), false);
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus) && Alive(returnPanel)) focus->ReturnFocus(returnPanel, returnSelection);
}

void PromoCarouselPanel::Close()
{
    // Checked before Hide, because afterwards the view is inactive. It keeps the closed notice to
    // one for each carousel that was really showing.
    if (!IsShowing()) return;
    Hide();
    PromoService::NotifyCarouselClosed();
}

void PromoCarouselPanel::Update()
{
    if (IsShowing() && VororEngine::Input::GetKeyUp(kPromoEscapeKey)) Close();
}

// ---- the carousel view --------------------------------------------------------------------------

float PromoCarouselView::Position() { return Alive(reinterpret_cast<ScriptRuntime::Object*>(scroll)) ? scroll->get_horizontalNormalizedPosition() : targetPos; }

void PromoCarouselView::SetPosition(float position)
{
    if (Alive(reinterpret_cast<ScriptRuntime::Object*>(scroll))) scroll->set_horizontalNormalizedPosition(position);
}

// Prepares everything for a new set of items. The dots must be built before ShowItem, which lights
// the one for the current index. The index is expected to lie within the array.
void PromoCarouselView::Show(ScriptRuntime::Array* shown, int32_t index, String* caption)
{
    items = shown;
    current = index;
    // Looked up on the view's own object and kept, so later openings skip the search.
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(scroll)))
        scroll = static_cast<VororEngine::UI::ScrollRect*>(ScriptRuntime::As(
            get_gameObject()->GetComponent(VororEngine::TypeOf(AppClassNamed("VororEngine.UI.ScrollRect"))),
            AppClassNamed("VororEngine.UI.ScrollRect")));
    SetNavigation(CountOf(items));
    SetCaption(caption);
    BuildDots();
    ShowItem(current);
}

// With one item or none there is nowhere to go, so the buttons and dots are hidden and horizontal
// scrolling is switched off.
void PromoCarouselView::SetNavigation(int32_t count)
{
    const bool several = count > 1;
    SetActive(prevButton, several);
    SetActive(nextButton, several);
    if (Alive(reinterpret_cast<ScriptRuntime::Object*>(dotsContainer))) SetActive(reinterpret_cast<VororEngine::Component*>(dotsContainer)->get_gameObject(), several);
    if (Alive(reinterpret_cast<ScriptRuntime::Object*>(scroll))) scroll->m_ScrollsX = several;
}

void PromoCarouselView::SetCaption(String* text)
{
    for (int32_t i = 0; i < CountOf(captions); ++i)
        if (auto* label = ScriptRuntime::ArrayAt<VororEngine::UI::Text*>(captions, i); Alive(reinterpret_cast<ScriptRuntime::Object*>(label)))
            label->set_text(text ? text : ScriptRuntime::NewString(kDefaultCaption));
}

// Rebuilds one dot per item, all unlit. The array is created even when there is no container; its
// entries then stay null and ShowItem passes over them.
void PromoCarouselView::BuildDots()
{
    const int32_t count = CountOf(items);
    ScriptRuntime::Class* imageClass = AppClassNamed("VororEngine.UI.Image");
    dots = ScriptRuntime::NewArray(imageClass, count);
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(dotsContainer))) return;
    auto* container = reinterpret_cast<VororEngine::Transform*>(dotsContainer);
    // Runs from the last child down, so the remaining indices stay valid even if a child leaves
    // the container at once.
    for (int32_t i = container->get_childCount() - 1; i >= 0; --i) VororEngine::Object::Destroy(container->GetChild(i)->get_gameObject(), 0);
    // A dot is a UI object: laid out by a rect transform, drawn through a canvas renderer.
    ScriptRuntime::Class* rectClass = VororEngine::EngineApiClass("VororEngine", "RectTransform");
    ScriptRuntime::Class* rendererClass = VororEngine::EngineApiClass("VororEngine", "CanvasRenderer");
    for (int32_t i = 0; i < count; ++i)
    {
        auto* go = static_cast<VororEngine::GameObject*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "GameObject")));
        go->ConstructorWithName(Text(kDotPrefix + std::to_string(i)));
        if (!ScriptRuntime::As(EngineCall::GameObject_get_transform(go), rectClass)) go->AddComponent(VororEngine::TypeOf(rectClass));
        go->AddComponent(VororEngine::TypeOf(rendererClass));
        // Read only after the rect transform has been added, so that this is the transform the dot
        // ends up with.
        auto* transform = static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(go));
        transform->SetParent(container, true);
        auto* dot = static_cast<VororEngine::UI::Image*>(ScriptRuntime::As(go->AddComponent(VororEngine::TypeOf(imageClass)), imageClass));
        // Set after SetParent, so the dot's local scale is 1 whatever the change of parent did to
        // it.
        transform->set_localScale({1, 1, 1});
        if (dot) dot->set_sprite(dotOff);
        ScriptRuntime::ArraySetRef(dots, i, dot);
    }
}

// Makes an item the middle one and loads it with its neighbours. With two items and index 0 the
// pages show items 1, 0, 1; a single item fills all three. An empty array returns early and leaves
// pages and position alone.
void PromoCarouselView::ShowItem(int32_t index)
{
    const int32_t count = CountOf(items);
    if (count == 0) return;
    auto dotAt = [&](int32_t i) { return i >= 0 && i < CountOf(dots) ? ScriptRuntime::ArrayAt<VororEngine::UI::Image*>(dots, i) : nullptr; };
    // The old dot is switched off while current still holds the old index; after the assignment
    // below it could no longer be found.
    if (auto* dot = dotAt(current); Alive(reinterpret_cast<ScriptRuntime::Object*>(dot))) dot->set_sprite(dotOff);
    current = index;
    if (auto* dot = dotAt(current); Alive(reinterpret_cast<ScriptRuntime::Object*>(dot))) dot->set_sprite(dotOn);
    const std::array<int32_t, 3> shown = PromoPager::PageItems(current, count);
    VororEngine::UI::Image* pages[3] = {prevPage, currentPage, nextPage};
    for (int32_t i = 0; i < 3; ++i)
    {
        // Each page gives back its old sprite before fetching the new one, which keeps one release
        // for each fetch.
        ClearImage(pages[i], false);
        if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(pages[i]))) continue;
        PromoItem* item = ItemOf(items, shown[size_t(i)]);
        pages[i]->set_sprite(item ? static_cast<VororEngine::Sprite*>(PromoService::GetPageSprite(item->pageImage)) : nullptr);
    }
    // Jumping back to the middle is what makes the pager endless: the picture scrolled to is now
    // on the middle page, with a neighbour on either side again. Start and target are reset too,
    // since DragTarget falls back on the target.
    SetPosition(0.5f);
    targetPos = startPos = 0.5f;
    page = 2;
    PromoService::NotifyPageShown(ItemOf(items, current));
}

void PromoCarouselView::ReleasePages()
{
    ClearImage(prevPage, false);
    ClearImage(currentPage, false);
    ClearImage(nextPage, false);
}

void PromoCarouselView::OnBeginDrag(ScriptRuntime::Object*) { dragStartPos = Position(); }

// A release already on a page is only straightened and recorded. Otherwise DragTarget picks the
// goal, and both the long and the short case start a scroll routine from the released position.
void PromoCarouselView::OnEndDrag(ScriptRuntime::Object*)
{
    if (const int32_t p = SnapToPage())
    {
        page = p;
        return;
    }
    const float x = Position();
    const bool longDrag = std::fabs(dragStartPos - x) >= kLongDrag;
    const float to = PromoPager::DragTarget(dragStartPos, x, page, targetPos);
    if (to < 0) return;
    if (longDrag) return ScrollTo(to);
    startPos = x;
    targetPos = to;
    if (routine) StopCoroutineViaEnumerator(routine);
    routine = ScriptRuntime::NewObject(AppClassNamed("PromoScrollRoutine"));
    static_cast<PromoScrollRoutine*>(routine)->owner = this;
    StartCoroutine(routine);
}

// Only one scroll runs at a time: a running routine is stopped before its replacement starts, as
// both would write the same position. The routine reads startPos and targetPos on its first step,
// so they are set before it starts.
void PromoCarouselView::ScrollTo(float position)
{
    targetPos = position;
    startPos = Position();
    if (routine) StopCoroutineViaEnumerator(routine);
    routine = ScriptRuntime::NewObject(AppClassNamed("PromoScrollRoutine"));
    static_cast<PromoScrollRoutine*>(routine)->owner = this;
    StartCoroutine(routine);
}

void PromoCarouselView::GoToPage(int32_t p)
{
    // Page 3 scrolls to 1.0. A number outside 1 to 3, or the page already recorded, is ignored.
    if (p >= 1 && p <= 3 && p != page) ScrollTo(float(p - 1) * 0.5f);
}

void PromoCarouselView::OnPageClicked()
{
    if (current >= 0 && current < CountOf(items)) PromoService::NotifyPageClicked(ItemOf(items, current));
}

// Removes the small remainder within the tolerance. Between pages it returns 0 and leaves the
// position alone.
int32_t PromoCarouselView::SnapToPage()
{
    const int32_t p = PromoPager::PageAt(Position());
    if (p) SetPosition(float(p - 1) * 0.5f);
    return p;
}

// Called by the routine when its time is up. Page 3 advances the item and page 1 steps back,
// wrapping at the ends, and ShowItem then returns the view to the middle. On page 2 the same item
// stays and no page is reported.
void PromoCarouselView::FinishScroll()
{
    // The last step may have stopped short of the target, so the exact position is written here.
    SetPosition(targetPos);
    page = PromoPager::PageAt(targetPos);
    routine = nullptr;
    const int32_t count = CountOf(items);
    if (count == 0) return;
    if (page == 3)
        ShowItem(PromoPager::NextIndex(current, count));
    else if (page == 1)
        ShowItem(PromoPager::PreviousIndex(current, count));
}

// One call is one step. State 0 sets up the timing, 1 is running and a negative state is finished.
// Returning true asks for another step.
bool PromoScrollRoutine::MoveNext()
{
    if (state < 0) return false;
    if (state == 0)
    {
        elapsed = 0;
        // Computed on the first step from the positions that ScrollTo or OnEndDrag stored in the
        // owner.
        duration = std::fabs(owner->targetPos - owner->startPos) * kSecondsPerPosition;
        state = 1;
    }
    if (elapsed > duration)
    {
        state = -1;
        owner->FinishScroll();
        return false;
    }
    // A zero distance gives a zero duration; taking 1 avoids dividing by it and places the view at
    // the target.
    const float fraction = duration > 0 ? elapsed / duration : 1.f;
    eased = PromoPager::EaseInOutCubic(fraction);
    const float t = std::clamp(eased, 0.f, 1.f);
    owner->SetPosition(owner->startPos + (owner->targetPos - owner->startPos) * t);
    elapsed += EngineCall::Time_get_deltaTime();
    current = nullptr;
    return true;
}

// Lifecycle handlers are bound by name here, and some methods carry two names, such as Register,
// which is also Awake. PromoScrollRoutine must be registered under exactly this name because the
// view creates it by looking the name up.
void DefinePromoViews(ScriptRuntime::ModuleBuilder& m)
{
    using B = PromoBanner;
    m.DefineClass<B>(kAppNamespace, "PromoBanner")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("root", &B::root, "VororEngine.GameObject")
        .Field("image", &B::image, "VororEngine.UI.Image")
        .Field("settings", &B::settings, "PromoBannerSettings", ScriptRuntime::kFieldPrivate)
        .Field("items", &B::items, "PromoItem[]", ScriptRuntime::kFieldPrivate)
        .Field("index", &B::index, ScriptRuntime::kFieldPrivate)
        .Field("shownCount", &B::shownCount, ScriptRuntime::kFieldPrivate)
        .Method<&B::Start>("Start")
        .Method<&B::Setup>("Setup", {"settings", "items"})
        .ParamType(0, "PromoBannerSettings")
        .ParamType(1, "PromoItem[]")
        .Method<&B::ShowCurrent>("ShowCurrent")
        .Method<&B::OnClick>("OnClick")
        .Method<&B::Close>("Close")
        .Method<&B::Close>("OnDestroy")
        .Method<&B::IsShowing>("IsShowing");
    using P = PromoCarouselPanel;
    m.DefineClass<P>(kAppNamespace, "PromoCarouselPanel")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("view", &P::view, "PromoCarouselView")
        .Field("returnPanel", &P::returnPanel, "VororEngine.GameObject")
        .Field("returnSelection", &P::returnSelection, "VororEngine.GameObject")
        .Method<&P::Register>("Awake")
        .Method<&P::Register>("Register")
        .Method<&P::Unregister>("OnDestroy")
        .Method<&P::Unregister>("Unregister")
        .Method<&P::IsShowing>("IsShowing")
        .Method<&P::Show>("Show", {"items", "index", "caption"})
        .ParamType(0, "PromoItem[]")
        .Method<&P::Hide>("Hide")
        .Method<&P::Close>("Close")
        .Method<&P::Update>("Update");
    using V = PromoCarouselView;
    m.DefineClass<V>(kAppNamespace, "PromoCarouselView")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("prevPage", &V::prevPage, "VororEngine.UI.Image")
        .Field("currentPage", &V::currentPage, "VororEngine.UI.Image")
        .Field("nextPage", &V::nextPage, "VororEngine.UI.Image")
        .Field("dotsContainer", &V::dotsContainer, "VororEngine.RectTransform")
        .Field("dotOff", &V::dotOff, "VororEngine.Sprite")
        .Field("dotOn", &V::dotOn, "VororEngine.Sprite")
        .Field("content", &V::content, "VororEngine.RectTransform")
        .Field("prevButton", &V::prevButton, "VororEngine.GameObject")
        .Field("nextButton", &V::nextButton, "VororEngine.GameObject")
        .Field("captions", &V::captions, "VororEngine.UI.Text[]")
        .Field("scroll", &V::scroll, "VororEngine.UI.ScrollRect", ScriptRuntime::kFieldPrivate)
        .Field("targetPos", &V::targetPos, ScriptRuntime::kFieldPrivate)
        .Field("startPos", &V::startPos, ScriptRuntime::kFieldPrivate)
        .Field("dragStartPos", &V::dragStartPos, ScriptRuntime::kFieldPrivate)
        .Field("routine", &V::routine, "System.Object", ScriptRuntime::kFieldPrivate)
        .Field("page", &V::page, ScriptRuntime::kFieldPrivate)
        .Field("items", &V::items, "PromoItem[]", ScriptRuntime::kFieldPrivate)
        .Field("dots", &V::dots, "VororEngine.UI.Image[]", ScriptRuntime::kFieldPrivate)
        .Field("current", &V::current, ScriptRuntime::kFieldPrivate)
        .Method<&V::Show>("Show", {"items", "index", "caption"})
        .ParamType(0, "PromoItem[]")
        .Method<&V::SetNavigation>("SetNavigation", {"count"})
        .Method<&V::SetCaption>("SetCaption", {"text"})
        .Method<&V::BuildDots>("BuildDots")
        .Method<&V::ShowItem>("ShowItem", {"index"})
        .Method<&V::ReleasePages>("ReleasePages")
        .Method<&V::ReleasePages>("OnDisable")
        .Method<&V::OnBeginDrag>("OnBeginDrag", {"eventData"})
        .ParamType(0, "System.Object")
        .Method<&V::OnEndDrag>("OnEndDrag", {"eventData"})
        .ParamType(0, "System.Object")
        .Method<&V::ScrollTo>("ScrollTo", {"position"})
        .Method<&V::GoToPage>("GoToPage", {"p"})
        .Method<&V::GoPrevious>("GoPrevious")
        .Method<&V::GoNext>("GoNext")
        .Method<&V::OnPageClicked>("OnPageClicked")
        .Method<&V::get_CurrentIndex>("get_CurrentIndex")
        .Method<&V::set_CurrentIndex>("set_CurrentIndex", {"value"})
        .Method<&V::SnapToPage>("SnapToPage");
    using R = PromoScrollRoutine;
    m.DefineClass<R>(kAppNamespace, "PromoScrollRoutine")
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("elapsed", &R::elapsed)
        .Field("duration", &R::duration)
        .Field("eased", &R::eased)
        .Field("owner", &R::owner, "PromoCarouselView")
        .Method<&R::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
