/*
 * Shows a leaderboard as a popup: a choice of range or tab clears the list, asks the services
 * manager for the player's own score and a first page, and turns the JSON replies into rows.
 * SwitchView paints the choice and Load adopts it; both compare the new choice with the stored
 * range and tab, so SwitchView has to run first. Replies come back through callbacks bound by
 * method name and only set flags, rows and counters. Update reads those flags every frame to lock
 * or unlock the controls, to ask for a further page and to notice a sign-in.
 */
#include "scripts/app/frontend/LeaderboardPages.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/ListRowView.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim::FrontEnd
{
using namespace MenuFlow;
using ScriptRuntime::String;

namespace
{
// The cast checks nothing at run time, and the result may be null; callers here test it before
// use.
VororEngine::SocialPlatforms::LocalUser* LocalUser()
{
    return static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
}

// Searching backwards from position 0 can match only at the very start, so this is a "starts with"
// test that doesn't scan the whole reply. A null reply is read as empty text.
bool IsErrorReply(String* reply)
{
    const std::string text = reply ? ScriptRuntime::StringToUtf8(reply) : std::string();
    return text.rfind(kLeaderboardErrorPrefix, 0) == 0;
}

// The reply's records, or null when it is no JSON list (logged).
ScriptRuntime::ListObject* RecordsOf(String* reply)
{
    // Null means the reply could not be used, while an empty JSON list gives an empty list object,
    // so callers test for null before they count.
    JsonKit::Value parsed;
    std::string error;
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(reply), parsed, &error) || parsed.kind != JsonKit::Kind::Array)
    {
        Log("leaderboard: unreadable reply " + error);
        return nullptr;
    }
    ScriptRuntime::Class* rowClass = AppClassNamed("LeaderboardRow");
    ScriptRuntime::ListObject* records = ScriptRuntime::NewList(rowClass);
    // One bad record discards the whole reply: for a list of an object followed by the number 5,
    // the first row is built, the second item throws, and the caller gets null rather than a list
    // of one.
    try
    {
        for (const JsonKit::Value& item : parsed.items)
        {
            if (item.kind != JsonKit::Kind::Object) ScriptRuntime::ThrowSystemException("InvalidCastException", "Specified cast is not valid.");
            auto* row = static_cast<LeaderboardRow*>(ScriptRuntime::NewObject(rowClass));
            row->ConstructFrom(static_cast<ScriptRuntime::DictionaryObject*>(ScriptValueOf(item)));
            Log("leaderboard: " + ScriptRuntime::StringToUtf8(row->ToString()));
            // The list takes the address of its element. The elements are themselves pointers, so
            // the address of the local pointer is passed here, and readers dereference once to get
            // the row back.
            ScriptRuntime::ListAdd(records, &row);
        }
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        Log("leaderboard: a record did not read");
        return nullptr;
    }
    return records;
}

// The image is looked up on the button's own game object. A null sprite leaves the present picture
// in place, so a sprite that isn't assigned doesn't blank the button.
void SetImageSprite(VororEngine::UI::Button* button, VororEngine::Object* sprite)
{
    if (!Alive(button) || !sprite) return;
    ScriptRuntime::Class* image = AppClassNamed("VororEngine.UI.Image");
    auto* graphic = static_cast<VororEngine::UI::Image*>(button->get_gameObject()->GetComponent(VororEngine::TypeOf(image)));
    if (Alive(graphic)) graphic->set_sprite(static_cast<VororEngine::Sprite*>(sprite));
}

// Coroutine that scrolls the list up with a growing step. The first MoveNext only sets the step
// and waits; each later one adds the step and doubles it. From position 0 the list reaches 0.01,
// 0.03, 0.07, 0.15, 0.31, 0.63 and then passes 1 on the seventh move; the call after that sets
// exactly 1 and ends. The owner must be set before the first MoveNext, which reads it at once.
struct ScrollToTopRoutine : ScriptRuntime::IteratorObject
{
    LeaderboardScreen* owner;
    float step;
    bool MoveNext()
    {
        VororEngine::UI::ScrollRect* area = owner->scrollArea;
        if (state == 0)
        {
            step = 0.01f;
            current = VororEngine::NewWaitForSeconds(0.01f);
            state = 1;
            return true;
        }
        // The scroll area is checked on every resumed pass, because it can be destroyed during the
        // waits in between.
        if (!Alive(area)) ScriptRuntime::ThrowNullReference();
        if (area->get_verticalNormalizedPosition() < 1.0f)
        {
            area->set_verticalNormalizedPosition(area->get_verticalNormalizedPosition() + step);
            step *= 2;
            current = VororEngine::NewWaitForSeconds(0.05f);
            return true;
        }
        area->set_verticalNormalizedPosition(1.0f);
        // Stops movement the scroll area still has of its own, which could otherwise carry the
        // list away from the top again.
        area->HaltMotion();
        state = -1;
        current = nullptr;
        return false;
    }
};
// Set by DefineLeaderboardPages; ScrollToTop needs it to create its routine, so the classes have
// to be defined before a scroll starts.
ScriptRuntime::Class* s_ScrollToTop = nullptr;
} // namespace

void LeaderboardScreen::Constructor()
{
    PopupBase::Constructor();
    localUserId = ScriptRuntime::NewString("");
    range = true;
    retriesAllowed = kRetriesAllowed;
}

// Throws a script null reference when there is no manager, so callers can use the result
// unchecked.
GameServicesManager* LeaderboardScreen::Services()
{
    GameServicesManager* services = GameServicesManager::get_Instance();
    if (!services) ScriptRuntime::ThrowNullReference();
    return services;
}

// Through the manager's members by name, as its bridge answers them.
void LeaderboardScreen::AskServices(const char* request, const char* reply)
{
    // Range true is sent as 0 and false as 1; the tab goes as it is. Both are read from the
    // fields, not passed in, so Load has to store the new choice before it asks.
    CallNamed<void, int32_t, int32_t, ScriptRuntime::DelegateObject*>(Services(), request, range ? 0 : 1, tab, Bind(kTextCallback, this, reply, 1));
}

void LeaderboardScreen::Setup()
{
    // These values equal the arguments of the SwitchView call at the end, so that call repaints no
    // button; it only starts the busy timer and moves the list to the top.
    range = true;
    tab = 0;
    if (Alive(listContent))
        scrollArea = static_cast<VororEngine::UI::ScrollRect*>(
            listContent->get_gameObject()->GetComponentInParent(VororEngine::TypeOf(AppClassNamed("VororEngine.UI.ScrollRect"))));
    // Pairs a button with the name of the method its click calls. The name is resolved through
    // Bind, so it must match a name registered in DefineLeaderboardPages.
    struct Wire
    {
        VororEngine::UI::Button* button;
        const char* handler;
    };
    for (const Wire& w : {Wire{rangeOneButton, "SelectRangeOne"}, Wire{rangeZeroButton, "SelectRangeZero"}, Wire{tabButton0, "SelectTab0"},
                          Wire{tabButton1, "SelectTab1"}, Wire{tabButton2, "SelectTab2"}})
        if (Alive(w.button) && w.button->m_OnClick) w.button->m_OnClick->AddListener(Bind(kPlainCallback, this, w.handler, 0));
    SwitchView(true, 0);
}

void LeaderboardScreen::Show(String* options)
{
    PopupBase::Show(options);
    VororEngine::SocialPlatforms::LocalUser* user = LocalUser();
    // Remembered so that Update can tell a later sign-in from a player who was signed in from the
    // start.
    signedOutBoard = !user || !user->get_authenticated();
    // Signed out, this machine's board shows; the sign-in that adds one's own scores is offered over it.
    Begin();
    GameServicesManager* services = GameServicesManager::get_Instance();
    if (signedOutBoard && Online() && Alive(services)) services->ShowSignInDialog();
}

void LeaderboardScreen::Begin()
{
    VororEngine::SocialPlatforms::LocalUser* user = LocalUser();
    // Falls back to an empty string, not null, because ShowRows converts this id to text without
    // testing it.
    localUserId = user && user->get_id() ? user->get_id() : ScriptRuntime::NewString("");
    // False and -1 differ from the choice requested below in both parts. That makes SwitchView
    // repaint range and tab buttons alike, and gets Load past its early return even when the same
    // board was showing before.
    range = false;
    tab = -1;
    SwitchView(true, 0);
    Load(true, 0);
}

void LeaderboardScreen::SelectRange(bool r)
{
    // Load stores the new choice; if it ran first, SwitchView would find nothing changed and leave
    // the old button highlighted.
    SwitchView(r, tab);
    Load(r, tab);
}

void LeaderboardScreen::SelectTab(int32_t t)
{
    SwitchView(range, t);
    Load(range, t);
}

void LeaderboardScreen::SwitchView(bool r, int32_t t)
{
    // Restarted even when the choice is unchanged. Picking the current tab again therefore scrolls
    // to the top, but Load then returns early and the flags of the finished load still stand, so
    // Update keeps the controls enabled.
    busyTimer = kBusySeconds;
    if (Alive(scrollArea)) scrollArea->set_verticalNormalizedPosition(1.0f);
    if (r != range)
    {
        SetImageSprite(rangeOneButton, r ? rangeOneSelected : rangeOneUnselected);
        SetImageSprite(rangeZeroButton, r ? rangeZeroUnselected : rangeZeroSelected);
        if (Alive(rangeOneButton) && Alive(rangeZeroButton))
            (r ? rangeOneButton : rangeZeroButton)->get_transform()->SetAsLastSibling();
    }
    if (t != tab)
    {
        VororEngine::UI::Button* tabs[3] = {tabButton0, tabButton1, tabButton2};
        for (int32_t i = 0; i < 3; ++i) SetImageSprite(tabs[i], i == t ? tabSelected : tabUnselected);
    }
}

void LeaderboardScreen::Load(bool r, int32_t t)
{
    // The same choice again keeps the rows and sends no request. Begin gets round this by
    // resetting both fields first.
    if (r == range && t == tab) return;
    ownRowLoaded = false;
    range = r;
    tab = t;
    moreAvailable = false;
    // Each new load gets its full number of retries, whatever failed on the previous board.
    failedReplies = 0;
    ClearRows();
    // Hidden until OnOwnScore has a record, so that the score of the previous range or tab doesn't
    // stand beside the new list.
    if (Alive(ownRow)) SetObjectShown(ownRow->get_gameObject(), false);
    if (Alive(emptyNotice)) SetObjectShown(emptyNotice, false);
    AskServices("LoadUserLeaderboard", "OnOwnScore");
    AskServices("LoadLeaderboardFirstPage", "OnScores");
    pageRequested = false;
}

void LeaderboardScreen::ClearRows()
{
    if (!Alive(listContent)) return;
    // Counting down keeps the indexes still to be visited valid, even if a destroyed child leaves
    // the list at once.
    for (int32_t i = listContent->get_childCount() - 1; i >= 0; --i)
        VororEngine::Object::Destroy(listContent->GetChild(i)->get_gameObject(), 0);
}

void LeaderboardScreen::AddRow(int32_t place, String* name, String* score, bool highlight)
{
    if (!Alive(rowPrefab)) ScriptRuntime::ThrowNullReference();
    auto* copy = static_cast<VororEngine::GameObject*>(VororEngine::ObjectApi::Instantiate(rowPrefab));
    auto* transform = reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(copy));
    // Parented without keeping the world placement; the position and scale are then set outright,
    // so the prefab's own values don't shift or resize the row.
    transform->SetParent(listContent, false);
    transform->set_localPosition({0, 0, 0});
    transform->set_localScale({1, 1, 1});
    auto* row = static_cast<ListRowView*>(ScriptRuntime::As(copy->GetComponent(VororEngine::TypeOf(AppClassNamed("ListRowView"))), AppClassNamed("ListRowView")));
    // A prefab without the row component still adds its copy to the list, only without texts.
    if (row) row->Set(place, name, score, highlight);
}

void LeaderboardScreen::OnOwnScore(String* reply)
{
    // No score of one's own yet: no row of blanks for it.
    if (IsErrorReply(reply))
        Log("leaderboard: own score " + ScriptRuntime::StringToUtf8(reply));
    else if (ScriptRuntime::ListObject* records = RecordsOf(reply); records && ScriptRuntime::ListCount(records) > 0)
    {
        // Only the first record is used; further ones in the reply are ignored.
        auto* first = *static_cast<LeaderboardRow**>(ScriptRuntime::ListElementAddress(records, 0));
        SetOwnRow(first->get_Rank(), first->playerName, first->score);
    }
    // Set after an error or an unreadable reply too: the flag means that the answer has come, not
    // that there is a score. Otherwise a player without a score would keep the controls locked
    // until the busy timer ran out.
    ownRowLoaded = true;
}

void LeaderboardScreen::OnScores(String* reply)
{
    Log("leaderboard: " + (reply ? ScriptRuntime::StringToUtf8(reply) : std::string("null")));
    // A board nobody has played yet is no failure to ask again: it says so.
    if (GameServicesManager::IsEmptyBoard(reply))
    {
        failedReplies = 0;
        pageRequested = true;
        // The notice appears only while the list has no rows, so an empty answer to a request for
        // a further page doesn't put it over the rows already shown.
        if (Alive(listContent) && listContent->get_childCount() == 0 && Alive(emptyNotice)) SetObjectShown(emptyNotice, true);
        return;
    }
    if (IsErrorReply(reply))
    {
        ++failedReplies;
        Log("leaderboard: failed reply " + std::to_string(failedReplies));
        // With three retries allowed, failures 1, 2 and 3 each ask again and the fourth gives up,
        // which makes four requests in all. Giving up sets pageRequested so that the controls
        // unlock; rows already shown stay.
        if (failedReplies <= retriesAllowed)
            AskServices("ReloadLeaderboardPage", "OnScores");
        else
            pageRequested = true;
        return;
    }
    // Any reply without the error prefix ends the run of failures, so the retries count failures
    // in a row and not in total.
    failedReplies = 0;
    pageRequested = true;
    // An unreadable reply takes the same path as an empty page: it isn't retried, and the notice
    // shows if the list has no rows.
    if (ScriptRuntime::ListObject* records = RecordsOf(reply); records && ScriptRuntime::ListCount(records) > 0)
        ShowRows(records);
    else if (Alive(listContent) && listContent->get_childCount() == 0 && Alive(emptyNotice))
        SetObjectShown(emptyNotice, true);
}

void LeaderboardScreen::ShowRows(ScriptRuntime::ListObject* records)
{
    const int32_t n = ScriptRuntime::ListCount(records);
    if (n == 0)
    {
        Log("leaderboard: no rows");
        return;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        auto* r = *static_cast<LeaderboardRow**>(ScriptRuntime::ListElementAddress(records, i));
        // Compared as text, since two script strings with the same content may be different
        // objects. A record without a player id is not highlighted.
        const bool own = r->playerId && ScriptRuntime::StringToUtf8(r->playerId) == ScriptRuntime::StringToUtf8(localUserId);
        AddRow(r->get_Rank(), r->playerName, r->score, own);
    }
    // A full page suggests that more may follow; a shorter one is taken as the last. With a page
    // size of 20, 20 rows schedule the mark and 19 do not. The delay matters because Update asks
    // as soon as the mark is set and the list is at its end: set at once, it could fetch page
    // after page before the player has scrolled.
    if (n >= Services()->pageSize) UIManager::RunAfterDelay(this, Bind(kPlainCallback, this, "MarkMoreAvailable", 0), kMorePagesDelay);
}

void LeaderboardScreen::SetOwnRow(int32_t place, String* name, String* score)
{
    if (!Alive(ownRow)) return;
    // A record without a name shows the signed-in user's name instead; with no user, the name
    // stays as it came.
    if (!name || ScriptRuntime::GetStringLength(name) == 0)
        if (VororEngine::SocialPlatforms::LocalUser* user = LocalUser()) name = user->get_userName();
    ownRow->Set(place, name, score, true);
    SetObjectShown(ownRow->get_gameObject(), true);
}

// Appends forty rows with places 1 to 40 and the same score, without a request. Rows already in
// the list stay, as nothing is cleared first.
void LeaderboardScreen::FillTestRows()
{
    for (int32_t i = 1; i <= 40; ++i) AddRow(i, ScriptRuntime::InternString(kTestRowName), ScriptRuntime::InternString("100"), false);
}

ScriptRuntime::Object* LeaderboardScreen::ScrollToTop()
{
    // Only creates the routine; nothing moves until StartCoroutine drives it, as StartScrollToTop
    // does.
    auto* routine = static_cast<ScrollToTopRoutine*>(ScriptRuntime::NewObject(s_ScrollToTop));
    routine->owner = this;
    return routine;
}

void LeaderboardScreen::StartScrollToTop() { StartCoroutine(ScrollToTop()); }

// The overlay is the inverse of the controls: shown while they are disabled. Scrolling is switched
// off along with the buttons. Update calls this on every frame, so each call must be harmless to
// repeat.
void LeaderboardScreen::SetControlsEnabled(bool on)
{
    if (Alive(busyOverlay)) SetObjectShown(busyOverlay, !on);
    for (VororEngine::UI::Button* b : {rangeOneButton, rangeZeroButton, tabButton0, tabButton1, tabButton2})
        if (Alive(b)) b->set_interactable(on);
    if (Alive(scrollArea)) scrollArea->set_enabled(on);
}

void LeaderboardScreen::Update()
{
    // Signed in over the board (its offer): one's own scores join it.
    if (signedOutBoard)
        if (VororEngine::SocialPlatforms::LocalUser* user = LocalUser(); user && user->get_authenticated())
        {
            // Cleared before Begin so that the reload happens once, not on every frame after the
            // sign-in.
            signedOutBoard = false;
            Begin();
        }
    // Position 1 is the top and 0 the end; the small margin accepts a list that stops just short
    // of 0.
    if (Alive(scrollArea) && scrollArea->get_verticalNormalizedPosition() <= 0.001f && moreAvailable)
    {
        Log("leaderboard: next page");
        // Cleared before the request, so staying at the end doesn't send another one each frame.
        // ShowRows schedules the mark again only if the new page is full. pageRequested isn't
        // reset here, so the controls stay usable while the further page loads.
        moreAvailable = false;
        AskServices("LoadLeaderboardNextPage", "OnScores");
    }
    // Both answers are needed, in either order. If they arrive after 2 seconds the controls unlock
    // then; if one doesn't come, they unlock when the 10 seconds set by SwitchView have run down.
    // Retries don't restart that time.
    if (ownRowLoaded && pageRequested)
    {
        SetControlsEnabled(true);
        return;
    }
    busyTimer -= EngineCall::Time_get_deltaTime();
    SetControlsEnabled(busyTimer <= 0);
}

void DefineLeaderboardPages(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using L = LeaderboardScreen;
    const char* button = "VororEngine.UI.Button";
    // The method names are more than labels: the button handlers, the reply callbacks and the
    // delayed MarkMoreAvailable are bound by these strings, so renaming one here means changing
    // its Bind call too. Setup is registered under the name Awake.
    ScriptRuntime::Class* screen = m.DefineClass<L>(kFrontEndNamespace, "LeaderboardScreen")
                                       .Parent<PopupBase>()
                                       .Field("localUserId", &L::localUserId, kFieldPrivate)
                                       .Field("range", &L::range, kFieldPrivate)
                                       .Field("tab", &L::tab, kFieldPrivate)
                                       .Field("ownRowLoaded", &L::ownRowLoaded, kFieldPrivate)
                                       .Field("moreAvailable", &L::moreAvailable, kFieldPrivate)
                                       .Field("pageRequested", &L::pageRequested, kFieldPrivate)
                                       .Field("retriesAllowed", &L::retriesAllowed, kFieldPrivate)
                                       .Field("failedReplies", &L::failedReplies, kFieldPrivate)
                                       .Field("busyTimer", &L::busyTimer, kFieldPrivate)
                                       .Field("listContent", &L::listContent, "VororEngine.Transform")
                                       .Field("rowPrefab", &L::rowPrefab)
                                       .Field("ownRow", &L::ownRow, "ListRowView")
                                       .Field("busyOverlay", &L::busyOverlay)
                                       .Field("emptyNotice", &L::emptyNotice)
                                       .Field("signedOutBoard", &L::signedOutBoard, kFieldPrivate)
                                       .Field("scrollArea", &L::scrollArea, "VororEngine.UI.ScrollRect", kFieldPrivate)
                                       .Field("rangeOneButton", &L::rangeOneButton, button)
                                       .Field("rangeZeroButton", &L::rangeZeroButton, button)
                                       .Field("tabButton0", &L::tabButton0, button)
                                       .Field("tabButton1", &L::tabButton1, button)
                                       .Field("tabButton2", &L::tabButton2, button)
                                       .Field("rangeOneSelected", &L::rangeOneSelected, "VororEngine.Sprite")
                                       .Field("rangeOneUnselected", &L::rangeOneUnselected, "VororEngine.Sprite")
                                       .Field("rangeZeroSelected", &L::rangeZeroSelected, "VororEngine.Sprite")
                                       .Field("rangeZeroUnselected", &L::rangeZeroUnselected, "VororEngine.Sprite")
                                       .Field("tabSelected", &L::tabSelected, "VororEngine.Sprite")
                                       .Field("tabUnselected", &L::tabUnselected, "VororEngine.Sprite")
                                       .Method<&L::Constructor>(".ctor")
                                       .Method<&L::Setup>("Awake")
                                       .Method<&L::Show>("Show", {"options"})
                                       .Override()
                                       .Method<&L::Begin>("Begin")
                                       .Method<&L::SelectRange>("SelectRange", {"range"})
                                       .Method<&L::SelectTab>("SelectTab", {"tab"})
                                       .Method<&L::SelectRangeOne>("SelectRangeOne")
                                       .Method<&L::SelectRangeZero>("SelectRangeZero")
                                       .Method<&L::SelectTab0>("SelectTab0")
                                       .Method<&L::SelectTab1>("SelectTab1")
                                       .Method<&L::SelectTab2>("SelectTab2")
                                       .Method<&L::SwitchView>("SwitchView", {"range", "tab"})
                                       .Method<&L::Load>("Load", {"range", "tab"})
                                       .Method<&L::ClearRows>("ClearRows")
                                       .Method<&L::AddRow>("AddRow", {"place", "name", "score", "highlight"})
                                       .Method<&L::OnOwnScore>("OnOwnScore", {"reply"})
                                       .Method<&L::OnScores>("OnScores", {"reply"})
                                       .Method<&L::SetOwnRow>("SetOwnRow", {"place", "name", "score"})
                                       .Method<&L::FillTestRows>("FillTestRows")
                                       .Method<&L::StartScrollToTop>("StartScrollToTop")
                                       .Method<&L::ScrollToTop>("ScrollToTop")
                                       .Method<&L::MarkMoreAvailable>("MarkMoreAvailable")
                                       .Method<&L::Update>("Update")
                                       .Get();
    VororEngine::DeclareEnumeratorMethod(screen, "ScrollToTop");
    // Defined after the screen because it is nested in that class. The stored class is what
    // ScrollToTop instantiates.
    s_ScrollToTop = m.DefineClass<ScrollToTopRoutine>("", "ScrollToTopRoutine")
                        .NestedIn(screen)
                        .Parent<ScriptRuntime::IteratorObject>()
                        .Field("owner", &ScrollToTopRoutine::owner, "Kavrim.FrontEnd.LeaderboardScreen")
                        .Field("step", &ScrollToTopRoutine::step)
                        .Method<&ScrollToTopRoutine::MoveNext>("MoveNext")
                        .Override()
                        .Get();
}
} // namespace Kavrim::FrontEnd
