// The promotions' views: PromoBanner shows one item's banner picture at a
// time and moves on when clicked; PromoCarouselPanel opens and closes the
// full-screen carousel; PromoCarouselView shows the current item's page
// between its neighbours in a horizontal scroll view of three pages and
// re-centres on the middle page after every move (an endless pager).
// PromoPager holds the pager's arithmetic on normalized positions (0 left
// page, 0.5 middle, 1 right).
#pragma once

#include <array>
#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct RectTransform;
struct Sprite;
namespace UI
{
struct Image;
struct ScrollRect;
} // namespace UI
} // namespace VororEngine

namespace Kavrim
{
struct PromoBannerSettings;

struct PromoPager
{
    static int32_t PreviousIndex(int32_t current, int32_t count) { return current == 0 ? count - 1 : current - 1; }
    static int32_t NextIndex(int32_t current, int32_t count) { return current + 1 >= count ? 0 : current + 1; }
    // The items on the left, middle and right page.
    static std::array<int32_t, 3> PageItems(int32_t current, int32_t count)
    {
        return {PreviousIndex(current, count), current, NextIndex(current, count)};
    }
    static float EaseInOutCubic(float t);
    // 1, 2 or 3 when the position rests on that page (within 0.0001), else 0.
    static int32_t PageAt(float position);
    // Where a drag that began at `start` and ended at `x` goes, the view on
    // `page` and aiming at `target` before: the new target position, or -1
    // when nothing moves.
    static float DragTarget(float start, float x, int32_t page, float target);
};

struct PromoBanner : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* root;
    VororEngine::UI::Image* image;
    PromoBannerSettings* settings;
    ScriptRuntime::Array* items; // PromoItem[]
    int32_t index;
    int32_t shownCount;

    void Start();
    void Setup(PromoBannerSettings* bannerSettings, ScriptRuntime::Array* bannerItems);
    void ShowCurrent();
    void OnClick();
    void Close();
    bool IsShowing();
};

struct PromoCarouselView;

struct PromoCarouselPanel : VororEngine::ScriptBehaviour
{
    PromoCarouselView* view;
    // The keys' panel and control to go back to when the carousel goes (the
    // screen it opened over, the banner that opened it).
    VororEngine::GameObject* returnPanel;
    VororEngine::GameObject* returnSelection;

    void Register();
    void Unregister();
    bool IsShowing();
    void Show(ScriptRuntime::Array* items, int32_t index, ScriptRuntime::String* caption);
    void Hide();
    void Close();
    void Update();
};

struct PromoCarouselView : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Image* prevPage;
    VororEngine::UI::Image* currentPage;
    VororEngine::UI::Image* nextPage;
    VororEngine::RectTransform* dotsContainer;
    VororEngine::Sprite* dotOff;
    VororEngine::Sprite* dotOn;
    VororEngine::RectTransform* content;
    VororEngine::GameObject* prevButton;
    VororEngine::GameObject* nextButton;
    ScriptRuntime::Array* captions; // Text[3]
    VororEngine::UI::ScrollRect* scroll;
    float targetPos;
    float startPos;
    float dragStartPos;
    ScriptRuntime::Object* routine;
    int32_t page;
    ScriptRuntime::Array* items; // PromoItem[]
    ScriptRuntime::Array* dots;  // Image[]
    int32_t current;

    void Show(ScriptRuntime::Array* shown, int32_t index, ScriptRuntime::String* caption);
    void SetNavigation(int32_t count);
    void SetCaption(ScriptRuntime::String* text);
    void BuildDots();
    void ShowItem(int32_t index);
    void ReleasePages();
    void OnBeginDrag(ScriptRuntime::Object* eventData);
    void OnEndDrag(ScriptRuntime::Object* eventData);
    void ScrollTo(float position);
    void GoToPage(int32_t p);
    void GoPrevious() { ScrollTo(0); }
    void GoNext() { ScrollTo(1); }
    void OnPageClicked();
    int32_t get_CurrentIndex() { return current; }
    void set_CurrentIndex(int32_t value) { current = value; }
    int32_t SnapToPage();
    float Position();
    void SetPosition(float position);
    // The end of a scroll: settle on a page, move the items when it is a side page.
    void FinishScroll();
};

struct PromoScrollRoutine : ScriptRuntime::IteratorObject
{
    float elapsed;
    float duration;
    float eased;
    PromoCarouselView* owner;
    bool MoveNext();
};

void DefinePromoViews(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
