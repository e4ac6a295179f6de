/*
 * Works out the addresses of the app's web pages and shows a page under a bar with back, forward
 * and close. Start prepares the styles and the web view and fetches a page list, whose entries
 * replace stored page addresses. The address getters look in a table by language and country and
 * otherwise fall back to a service or default address. Open checks the address, lays out the
 * screen and starts a routine that loads a network page directly or a shipped file through a copy.
 * OnGUI draws while the page is open, and Close replaces the view with a new one.
 */
#include "scripts/app/framework/WebPageScreen.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "EngineCallWrappers.h"
#include "utils/RegularFile.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/CsvReader.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PageWebView.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/DeviceInfo.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace fs = std::filesystem;
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

namespace
{
using MenuFlow::Online;
// The delegate type, a call taking one text, of the three web view callbacks and of the
// onPageEvent field. It is looked up by this text, so it has to be spelled exactly as the runtime
// names the type.
constexpr const char* kTextAction = "System.Action`1[System.String]";
// The bar takes this share of the screen's height; a button's width is then a multiple of the
// bar's height, and the loading label's width a multiple of a button's. All bar sizes thus follow
// from the height alone.
constexpr float kBarShare = 0.09f;
constexpr float kButtonShare = 1.25f;
constexpr float kLoadingButtons = 15.0f;
// The panel's close button sits this far (canvas units) inside the bar's
// close, room for the frame the keys' selection draws around it.
constexpr float kCloseInset = 6.0f;
constexpr int32_t kMiddleCentre = 4;
constexpr float kOfflinePollSeconds = 1.0f;
// A shipped page file, read or downloaded out of the app's archive.
constexpr int32_t kMaxPageFileBytes = 16 << 20;
// The page list names four pages: its reader takes no bound of its own, so an API answer's.
constexpr int32_t kMaxPageListBytes = 1 << 20;
// The engine's system languages the screen tells apart.
constexpr int32_t kSystemDutch = 9, kSystemEnglish = 10, kSystemFrench = 14, kSystemGerman = 15, kSystemItalian = 21, kSystemSpanish = 34;
struct CountryColumn
{
    const char* code;
    int32_t column;
};
// Asked only when the language has given one of the columns 0, 1, 2 or 8. A country that is not
// listed keeps the column the language gave.
constexpr CountryColumn kCountryColumns[] = {{"US", 0}, {"GB", 1}, {"AU", 2}, {"CA", 8}};

Class* s_Screen = nullptr;
Class* s_WebView = nullptr;
Class* s_EventSystem = nullptr;
Class* s_TextAsset = nullptr;
Class* s_RectTransform = nullptr;
Class* s_OpenIterator = nullptr;
Class* s_FetchIterator = nullptr;
// Ties each class name to the pointer that receives it. The two nested iterators are written with
// their outer class before the slash, matching the NestedIn calls in DefineWebPageScreen.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "WebPageScreen", &s_Screen},
    {kAppAssembly, kAppNamespace, "PageWebView", &s_WebView},
    {kAppAssembly, kAppNamespace, "WebPageScreen/OpenPageIterator", &s_OpenIterator},
    {kAppAssembly, kAppNamespace, "WebPageScreen/FetchPageListIterator", &s_FetchIterator},
    {"VororEngine.UI.dll", "VororEngine.EventSystems", "EventSystem", &s_EventSystem},
    {"VororEngine.dll", "VororEngine", "TextAsset", &s_TextAsset},
    {"VororEngine.dll", "VororEngine", "RectTransform", &s_RectTransform},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
// Has to run before one of the class pointers above is used. Layout uses s_RectTransform without
// calling it and relies on Open having done so.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// What only a developer reads (the addresses chosen, the page's events): with the player's --verbose.
void EngineLog(const std::string& line) { VororEngine::DebugApi::LogDetail(Text(line)); }
void EngineWarn(const std::string& line) { VororEngine::DebugApi::LogWarning(Text(line)); }

constexpr int32_t kKeyRight = 275, kKeyLeft = 276, kKeyLeftAlt = 308, kKeyRightAlt = 307;

// The named service's address (the player's --service-base), when it is one
// the app may talk to; empty otherwise.
std::string ServiceBase()
{
    // Read anew on each call. An unset or refused setting gives an empty text, which callers take
    // as "no service named".
    const char* setting = std::getenv(kServiceBaseSetting);
    std::string base = setting ? setting : "";
    if (!IsAllowedServiceBase(base)) return "";
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Callers append their path directly to this text, hence the trailing slashes are dropped: a
    // base ending in two of them loses both.
    return base;
}

// A default address: the service's page when one is named.
String* Fallback(const char* servicePath, const std::string& otherwise)
{
    // With no service the second text comes back as it is, even when empty; GetLocalizedUrl passes
    // an empty one.
    const std::string base = ServiceBase();
    return Text(base.empty() ? otherwise : base + servicePath);
}

// substr cuts at the end of a shorter text, so a text shorter than the prefix just compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The player settings may name no product (the app's folders are named
// after them, so the data leaves it out): its addresses keep the app's own
// slug then, never an empty path part.
std::string Slug()
{
    const std::string slug = ProductSlug(Utf8(EngineCall::Application_get_productName()));
    return slug.empty() ? kWebDefaultProductSlug : slug;
}

// The shipped file's bytes: read, then copied where the web view can open them.
bool CopyPageFile(const std::string& bytes, const std::string& target)
{
    // The error of making the folders is not looked at here; the caller learns of a failure
    // through the result of the replacement below.
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    std::string why;
    return ReplaceRegularFile(target, bytes.data(), bytes.size(), why);
}

// The routine behind Open. State 0 loads a network page or a plain file in one step; only a file
// inside the app's archive goes on to state 1, which waits for its download. State -1 means ended.
// The handler, request and operation are used on the archive path alone.
struct OpenPageIterator : ScriptRuntime::IteratorObject
{
    WebPageScreen* screen;
    String* address;
    String* target;
    TextDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;

    // Pauses the routine: `next` is the state the following MoveNext resumes in, and a null wait
    // means simply the next frame.
    bool Yield(ScriptRuntime::Object* wait, int32_t next)
    {
        current = wait;
        state = next;
        return true;
    }
    // With the state at -1, a further MoveNext matches neither branch and ends here again.
    bool End()
    {
        current = nullptr;
        state = -1;
        return false;
    }
    // Loads the copied file; false when the copy failed.
    bool LoadCopy(const std::string& bytes)
    {
        // Blanks are escaped only in the address given to the view; the file on disk keeps them in
        // its name.
        const std::string to = Utf8(target);
        if (!CopyPageFile(bytes, to))
        {
            EngineWarn("WebPageScreen: cannot copy the page to " + to);
            return false;
        }
        screen->webView->LoadURL(Text(std::string(kWebLocalFilePrefix) + EscapeBlanks(to)));
        return true;
    }
    // The common end of the network, file and archive paths. It follows directly on LoadURL and
    // does not wait for the page to arrive; the view's own callbacks report that later. Listeners
    // of onPageEvent get a null text here, as they do from OnViewEvent.
    bool AfterLoad()
    {
        screen->webView->EvaluateJS(ScriptRuntime::InternString(kWebAfterLoadScript));
        if (screen->onPageEvent) ScriptRuntime::CallDelegate<void, String*>(screen->onPageEvent, nullptr);
        screen->webView->SetVisibility(true);
        return End();
    }

    bool MoveNext()
    {
        Enter();
        if (state == 0)
        {
            // Set before the load, because OnViewEvent shows the view and OnGUI draws only while
            // this is true. The event system is switched off so the app's own buttons do not
            // answer presses meant for the page; Close switches it on again.
            screen->isOpen = true;
            if (Alive(screen->inputBehaviour)) screen->inputBehaviour->set_enabled(false);
            if (!Alive(screen->webView)) ScriptRuntime::ThrowNullReference();
            const std::string where = Utf8(address);
            if (IsNetworkAddress(where))
            {
                screen->webView->LoadURL(Text(EscapeBlanks(where)));
                return AfterLoad();
            }
            // From here on the address is a relative path. Open let it through only without a
            // root, a drive or a ".." part, so source and target both stay below their folders.
            // "pages/help.html" is read from the shipped assets and copied to the same relative
            // place in the data folder.
            const std::string source = Utf8(EngineCall::Application_get_streamingAssetsPath()) + "/" + where;
            target = Text(Utf8(EngineCall::Application_get_persistentDataPath()) + "/" + where);
            // A path leading into an archive names no file that could be opened directly, so its
            // bytes come through a web request instead.
            if (source.find(kWebArchiveMarker) != std::string::npos)
            {
                // Out of the app's archive, within the bound a shipped page file is read to.
                handler = SendBoundedGet(this, Text(source), kMaxPageFileBytes, &request, &operation);
                return Yield(nullptr, 1);
            }
            std::string bytes, refused;
            if (!ReadRegularFile(source, kMaxPageFileBytes, BoundText(kMaxPageFileBytes).c_str(), bytes, refused))
            {
                // No page is loaded on this way out, yet isOpen stays true: if the bar was asked
                // for, it is still drawn and its close button ends the page.
                EngineWarn("WebPageScreen: no page file " + source + " (" + refused + ")");
                return End();
            }
            return LoadCopy(bytes) ? AfterLoad() : End();
        }
        if (state == 1)
        {
            if (!HasEnded(operation)) return Yield(nullptr, 1);
            // The bytes, the limit flag and the error are all taken out before EndBoundedGet;
            // neither the handler nor the request is touched after it.
            const std::string copy(static_cast<const char*>(handler->Bytes()), handler->Size());
            const bool over = handler->overLimit;
            String* error = request->get_isError() ? request->get_error() : nullptr;
            EndBoundedGet(*this);
            // The download spans several frames, in which the view may have been destroyed, and
            // LoadCopy uses it without a check.
            if (!Alive(screen->webView)) return End();
            // Tested before the error, so a download stopped at the bound is reported as too large
            // even if the request carries an error as well.
            if (over)
            {
                EngineWarn("WebPageScreen: the page file is larger than " + BoundText(kMaxPageFileBytes) + "; its download stopped there");
                return End();
            }
            if (error)
            {
                EngineWarn("WebPageScreen: cannot read the page file: " + Utf8(error));
                return End();
            }
            return LoadCopy(copy) ? AfterLoad() : End();
        }
        return End();
    }
};

// The routine Start runs once. State 0 waits for the network, chooses the list's address and sends
// the request; state 1 waits for the answer. On each failure the stored page addresses simply stay
// as they were.
struct FetchPageListIterator : ScriptRuntime::IteratorObject
{
    WebPageScreen* screen;
    TextDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;

    bool MoveNext()
    {
        Enter();
        if (state == 0)
        {
            // The state stays 0, so the network is looked at again after each wait, with no limit
            // on the number of tries.
            if (!Online())
            {
                current = VororEngine::NewWaitForSeconds(kOfflinePollSeconds);
                return true;
            }
            ScriptRuntime::DictionaryObject* table = screen->GetAddressTable();
            String* key = ScriptRuntime::InternString(kWebPageListKey);
            // The lookup gives the place where the value is stored, not the value, or null when
            // the key is missing. That is why the row is read through one more pointer below.
            void* row = table ? ScriptRuntime::DictionaryFind(table, &key) : nullptr;
            const int32_t column = screen->GetLanguageColumn();
            ScriptRuntime::Array* cells = row ? *static_cast<ScriptRuntime::Array**>(row) : nullptr;
            // Without the table's row, a named service's list.
            const std::string service = ServiceBase();
            // A row may have fewer cells than there are columns. A row of 4 cells with column 5,
            // for instance, counts as no table entry and leaves the choice to the named service.
            const bool fromTable = cells && column >= 0 && column < ScriptRuntime::GetArrayLength(cells);
            if (!fromTable && service.empty())
            {
                state = -1;
                return false;
            }
            // The table's cell is a whole address, while the service's is put together from its
            // base and the list's path.
            const std::string address = fromTable ? Utf8(ScriptRuntime::ArrayAt<String*>(cells, column)) : service + kWebServiceList;
            // The list names the pages the app opens: it comes over a checked connection only.
            if (!IsAllowedServiceBase(address))
            {
                EngineWarn("WebPageScreen: page list refused, not https: " + address);
                state = -1;
                return false;
            }
            // Sent once: with the state moved to 1, later steps only watch the operation and do
            // not choose an address again.
            handler = SendBoundedGet(this, Text(address), kMaxPageListBytes, &request, &operation);
            state = 1;
            current = nullptr;
            return true;
        }
        if (state == 1)
        {
            // Frame by frame until the list is in: a slow network answers late.
            if (!HasEnded(operation)) return true;
            state = -1;
            current = nullptr;
            if (handler->overLimit)
                EngineWarn("WebPageScreen: the page list is larger than " + BoundText(kMaxPageListBytes) + "; its download stopped there");
            // A detail: the update check beside it says already that the service cannot be reached.
            else if (request->get_isError())
                EngineLog("WebPageScreen: page list failed: " + Utf8(request->get_error()));
            else
                screen->ApplyPageList(handler->BodyText());
            // Comes after the last use of the request and the handler, both of which are read in
            // the branches above.
            EndBoundedGet(*this);
            return false;
        }
        return false;
    }
};
} // namespace

// The comparison is case-sensitive. An address with its scheme in capitals is therefore no network
// address, and IsOpenableAddress then refuses it for its colon.
bool IsNetworkAddress(std::string_view address) { return StartsWith(address, "https://") || StartsWith(address, "http://"); }

// True for a network address or for a relative path that cannot climb out of the folder it is
// joined to. Empty text is refused. Open asks this before it changes anything.
bool IsOpenableAddress(std::string_view address)
{
    if (IsNetworkAddress(address)) return true;
    if (address.empty() || address.front() == '/' || address.front() == '\\') return false;
    // A drive or a scheme ("C:", "file:") roots it as well.
    if (address.find(':') != std::string_view::npos) return false;
    // Checks the path part by part, with either slash as separator. "pages/../x" gives "pages" and
    // then "..", and is refused; "a..b/c" passes, since only a whole part of two dots counts.
    // After a trailing slash, start equals the size, which substr still accepts and answers with
    // an empty part.
    size_t start = 0;
    while (start <= address.size())
    {
        const size_t end = address.find_first_of("/\\", start);
        const std::string_view part = address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

// Only the blank is replaced. Other characters, including escapes already present, pass through
// unchanged.
std::string EscapeBlanks(std::string_view address)
{
    std::string out;
    for (char c : address)
        if (c == ' ')
            out += kWebBlankEscape;
        else
            out += c;
    return out;
}

// Drops blanks and lowers the letters A to Z, byte by byte and independent of the locale: "My App
// 2" becomes "myapp2". Bytes of other letters stay as they are. A name of blanks alone gives an
// empty text, for which Slug puts in the default.
std::string ProductSlug(std::string_view productName)
{
    std::string out;
    for (char c : productName)
    {
        if (c == ' ') continue;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

// Measured from the top left corner, with the three buttons lined up from the right edge. A screen
// of 2000 by 1000 gets a bar 90 high and buttons 112 wide (112.5 cut off), so close starts at
// 1888, forward at 1776 and back at 1664. Without the bar its rectangles have no size.
WebPageLayout LayoutWebPage(int32_t width, int32_t height, bool showBar)
{
    const int32_t h = showBar ? int32_t(float(height) * kBarShare) : 0;
    const int32_t b = int32_t(float(h) * kButtonShare);
    const float w = float(width), fh = float(h), fb = float(b);
    WebPageLayout l;
    l.screen = {0, 0, w, float(height)};
    l.bar = {0, 0, w, fh};
    l.close = {w - fb, 0, fb, fh};
    l.forward = {w - 2 * fb, 0, fb, fh};
    l.back = {w - 3 * fb, 0, fb, fh};
    l.loading = {0, 0, kLoadingButtons * fb, fh};
    // Whole-number division: a bar of 90 gives a font size of 43, and no bar gives 13, which the
    // notice on the page still uses.
    l.fontSize = h / 3 + 13;
    return l;
}

// The unset mark makes the first GetLanguageColumn work the column out. The page addresses hold
// these start values until ApplyPageList puts the list's in their place.
void WebPageScreen::Constructor()
{
    textColor = {1, 1, 1, 1};
    languageColumn = kWebColumnUnset;
    pageAddressC = ScriptRuntime::InternString("");
    pageAddressD = ScriptRuntime::InternString(kWebPromoInitial);
    pageAddressE = ScriptRuntime::InternString(kWebContactInitial);
    pageAddressF = ScriptRuntime::InternString("");
}

void WebPageScreen::Start()
{
    SetUp();
    loadingText = Localization::Get(ScriptRuntime::InternString(kWebLoadingKey));
    StartCoroutine(FetchPageList());
}

// Makes only what is missing, so it can be called repeatedly. Start, Open and Close all rely on
// it: an Open that comes before Start finds everything ready, and Close uses it to get its next
// web view.
void WebPageScreen::SetUp()
{
    Enter();
    if (!Alive(inputBehaviour))
        inputBehaviour = static_cast<VororEngine::Behaviour*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_EventSystem));
    if (!plainStyle) plainStyle = VororEngine::GUIStyle::New();
    if (!barStyle)
    {
        barStyle = VororEngine::GUIStyle::New();
        barStyle->get_normal()->set_background(normalBackground);
        barStyle->get_normal()->set_textColor(textColor);
        barStyle->get_active()->set_background(pressedBackground);
        // The buttons' text in every state they may be drawn in, not only the normal one.
        for (VororEngine::GUIStyleState* state : {barStyle->get_hover(), barStyle->get_active(), barStyle->get_focused()})
            state->set_textColor(textColor);
        barStyle->set_alignment(kMiddleCentre);
    }
    // Kept apart from the other styles because OnGUI sets its background to the page's current
    // picture.
    if (!pageStyle) pageStyle = VororEngine::GUIStyle::New();
    if (!noticeStyle)
    {
        noticeStyle = VororEngine::GUIStyle::New();
        noticeStyle->get_normal()->set_textColor(textColor);
        noticeStyle->set_alignment(kMiddleCentre);
        noticeStyle->set_wordWrap(true);
    }
    if (!unavailableText) unavailableText = Localization::Get(ScriptRuntime::InternString(kWebUnavailableKey));
    if (!Alive(webView))
    {
        // The view is a component on this screen's own game object. A result that is not a
        // PageWebView becomes null and throws here, before Init is called on it.
        webView = static_cast<PageWebView*>(ScriptRuntime::As(get_gameObject()->AddComponent(VororEngine::TypeOf(s_WebView)), s_WebView));
        if (!webView) ScriptRuntime::ThrowNullReference();
        // The callbacks are bound by name, so these texts must match the methods registered in
        // DefineWebPageScreen; renaming one means changing both places.
        webView->Init(BoundCallback(kTextAction, this, "OnViewMessage", 1), false, BoundCallback(kTextAction, this, "OnViewError", 1),
                      BoundCallback(kTextAction, this, "OnViewLoaded", 1), true);
    }
}

// The kind is compared by its text, so OnViewError has to pass exactly "page error" for the
// warning to appear.
void WebPageScreen::OnViewEvent(const char* what, String* text)
{
    // A page that did not load is worth a person's reading, in their words
    // (the engine's reason after it); the rest is detail.
    if (std::string_view(what) == "page error")
        EngineWarn("The page did not load: " + Utf8(text));
    else
        EngineLog(std::string("WebPageScreen: ") + what + ": " + Utf8(text));
    if (onPageEvent) ScriptRuntime::CallDelegate<void, String*>(onPageEvent, nullptr);
    // An event that arrives while no page is open must not bring up the view that SetUp holds
    // ready.
    if (isOpen && Alive(webView)) webView->SetVisibility(true);
}
void WebPageScreen::OnViewMessage(String* text) { OnViewEvent("page message", text); }
void WebPageScreen::OnViewError(String* text)
{
    // Read before the event is passed on: a listener called there may close the page, and Close
    // puts another view in this field.
    const bool offline = Alive(webView) && webView->offline;
    OnViewEvent("page error", text);
    // With no network to the page the person is offline: told so as every
    // offline press is, not in the engine's words on the page.
    if (!offline || !isOpen) return;
    // Closing comes first, so the event system is running again when the dialog appears.
    Close();
    if (auto* host = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("PopupHost"))); Alive(host))
        host->ShowOfflineDialog(ScriptRuntime::InternString(""), nullptr, nullptr, true);
}
void WebPageScreen::OnViewLoaded(String* text) { OnViewEvent("page loaded", text); }

// The second and fifth parameters are accepted but not used. A refused address returns before any
// change, so the `closed` callback is neither kept nor called, and a page already open stays as it
// was.
void WebPageScreen::Open(String* address, VororEngine::Object*, bool bar, bool hideBanner, bool, DelegateObject* closed)
{
    Enter();
    if (!IsOpenableAddress(Utf8(address)))
    {
        EngineWarn("WebPageScreen: refused to open " + Utf8(address));
        return;
    }
    SetUp();
    if (hideBanner)
        if (ScriptRuntime::Object* title = VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("TitleScreen")))
            CallNamed<void>(title, "HideBanner");
    showBar = bar;
    onClosed = closed;
    // Needs the steps above: it reads showBar and sets font sizes on styles that SetUp must have
    // made, without checking them.
    Layout();
    StartCoroutine(OpenPage(address));
}

void WebPageScreen::Layout()
{
    // Remembered so that Update can tell when the window's size has changed and lay everything out
    // again.
    laidWidth = EngineCall::Screen_get_width();
    laidHeight = EngineCall::Screen_get_height();
    const WebPageLayout l = LayoutWebPage(laidWidth, laidHeight, showBar);
    screenRect = l.screen;
    barRect = l.bar;
    backRect = l.back;
    forwardRect = l.forward;
    closeRect = l.close;
    loadingRect = l.loading;
    barStyle->set_fontSize(l.fontSize);
    noticeStyle->set_fontSize(l.fontSize);
    // Only the top margin is set, so the page begins under the bar; without a bar it is zero and
    // the page fills the screen.
    if (Alive(webView)) webView->SetMargins(0, int32_t(l.bar.height), 0, 0);
    // The panel's close button lies in the bar's close, behind its mark: a
    // button reaching further down would lie under the page.
    auto* button = static_cast<VororEngine::RectTransform*>(ScriptRuntime::As(closeButton, s_RectTransform));
    // Without a button there is nothing left to place, and a zero width or height would be divided
    // by below.
    if (!Alive(button) || laidWidth <= 0 || laidHeight <= 0) return;
    const float w = float(laidWidth), h = float(laidHeight);
    // Anchors are shares of the parent counted from the bottom, while the layout counts from the
    // top, hence the subtraction from 1. On 2000 by 1000 the button spans 0.944 to 1 across and
    // 0.91 to 1 upwards.
    button->set_anchorMin(VororEngine::Vector2{l.close.x / w, 1.0f - l.close.height / h});
    button->set_anchorMax(VororEngine::Vector2{(l.close.x + l.close.width) / w, 1.0f});
    button->set_anchoredPosition(VororEngine::Vector2{0, 0});
    // With stretched anchors the size is relative to the anchored area: 12 units less each way
    // leaves the inset of 6 on every side.
    button->set_sizeDelta(VororEngine::Vector2{-2 * kCloseInset, -2 * kCloseInset});
}

// Ends the page and leaves the screen ready for the next one. The callback runs first, while
// isOpen is still true and the old view still exists.
void WebPageScreen::Close()
{
    if (DelegateObject* closed = onClosed)
    {
        // Emptied before the call, so a callback that calls Close itself does not set itself off
        // again.
        onClosed = nullptr;
        ScriptRuntime::CallDelegate<void>(closed);
    }
    if (Alive(webView))
    {
        webView->SetVisibility(false);
        EngineCall::Object_Destroy(webView, 0.0f);
    }
    if (Alive(inputBehaviour)) inputBehaviour->set_enabled(true);
    isOpen = false;
    // Emptied by hand so that SetUp finds no live view and adds a new one, whatever moment the
    // destroyed one really goes.
    webView = nullptr;
    SetUp();
}

// Draws from back to front: the page, a notice in its place, the bar, then the buttons. Nothing is
// drawn unless a page is open.
void WebPageScreen::OnGUI()
{
    if (!isOpen || !Alive(webView)) return;
    using VororEngine::GUI;
    const bool loading = webView->IsLoading();
    // What the bar leaves of the screen: with a bar of 90 on a height of 1000, the page starts at
    // 90 and is 910 high.
    const VororEngine::Rect page{screenRect.x, screenRect.y + barRect.height, screenRect.width, screenRect.height - barRect.height};
    // The page's own picture under the bar, once it has one. A host whose
    // web views show no page would leave an empty page "loading" for ever:
    // it says so where the page would be.
    const bool drawn = webView->DrawsPages();
    const bool unavailable = loading && !drawn;
    GUI::set_enabled(true);
    if (drawn)
        if (VororEngine::Object* picture = webView->PageTexture())
        {
            // The picture is drawn as the background of a label without text, which stretches it
            // over the page's area.
            pageStyle->get_normal()->set_background(picture);
            GUI::DrawLabelText(page, ScriptRuntime::InternString(""), pageStyle);
        }
    // The notices are those of the language shown now, which may have changed since the last page.
    if (unavailable)
    {
        unavailableText = Localization::Get(ScriptRuntime::InternString(kWebUnavailableKey));
        GUI::DrawLabelText(page, unavailableText, noticeStyle);
    }
    // Without the bar there are no buttons here either, so closing is left to whoever opened the
    // page.
    if (!showBar) return;
    String* empty = ScriptRuntime::InternString("");
    GUI::set_enabled(true);
    GUI::DrawLabelText(barRect, empty, barStyle);
    if (loading && !unavailable)
    {
        loadingText = Localization::Get(ScriptRuntime::InternString(kWebLoadingKey));
        GUI::DrawLabelText(loadingRect, loadingText, barStyle);
    }
    // The enabled flag holds for all that is drawn after it, so it is set anew before each button:
    // back and forward follow the page's history, and close is switched on regardless of it.
    GUI::set_enabled(webView->CanGoBack());
    if (GUI::PushButtonText(backRect, ScriptRuntime::InternString(kWebBackText), barStyle)) webView->GoBack();
    GUI::set_enabled(webView->CanGoForward());
    if (GUI::PushButtonText(forwardRect, ScriptRuntime::InternString(kWebForwardText), barStyle)) webView->GoForward();
    GUI::set_enabled(true);
    if (GUI::PushButtonText(closeRect, ScriptRuntime::InternString(kWebCloseText), barStyle))
    {
        // Close has replaced the view and reset the state, so the rest of this pass is skipped.
        Close();
        return;
    }
    GUI::set_enabled(true);
    // An invisible button over the whole bar takes the presses that hit none of the others. It
    // comes last, because controls drawn earlier get a press first, and its result is not needed.
    GUI::PushButtonText(barRect, empty, plainStyle);
}

void WebPageScreen::Update()
{
    // Escape is the screens' back, which closes an open page already.
    if (!isOpen || !Alive(webView)) return;
    if (EngineCall::Screen_get_width() != laidWidth || EngineCall::Screen_get_height() != laidHeight) Layout();
    // Back and forward need an Alt key held together with the arrow; plain arrows are left to the
    // page.
    if (!EngineCall::Input_GetKeyInt(kKeyLeftAlt) && !EngineCall::Input_GetKeyInt(kKeyRightAlt)) return;
    if (EngineCall::Input_GetKeyDownInt(kKeyLeft) && webView->CanGoBack()) webView->GoBack();
    if (EngineCall::Input_GetKeyDownInt(kKeyRight) && webView->CanGoForward()) webView->GoForward();
}

// The table is read once and kept. A missing asset is not remembered, so the next call tries
// again.
ScriptRuntime::DictionaryObject* WebPageScreen::GetAddressTable()
{
    Enter();
    if (addressTable) return addressTable;
    auto* asset = static_cast<VororEngine::TextAsset*>(
        ScriptRuntime::As(VororEngine::Resources::Load(ScriptRuntime::InternString(kWebAddressTable), VororEngine::TypeOf(s_TextAsset)), s_TextAsset));
    if (!Alive(asset)) return nullptr;
    addressTable = CsvReader::ReadTable(asset->get_text(), false, u',', u'"', ScriptRuntime::InternString(kCsvEscape));
    return addressTable;
}

// Chooses the column in two steps: first by system language, once, then by country within the
// columns 0, 1, 2 and 8. English gives 0 and, with the country "CA", ends at 8; an unlisted
// language gives 1 and becomes 0 in "US". French stays at 4 whatever the country.
int32_t WebPageScreen::GetLanguageColumn()
{
    if (languageColumn == kWebColumnUnset)
    {
        switch (EngineCall::Application_get_systemLanguage())
        {
        case kSystemDutch: languageColumn = 7; break;
        case kSystemFrench: languageColumn = 4; break;
        case kSystemGerman: languageColumn = 5; break;
        case kSystemItalian: languageColumn = 6; break;
        case kSystemSpanish: languageColumn = 3; break;
        case kSystemEnglish: languageColumn = 0; break;
        default: languageColumn = 1; break;
        }
    }
    // Also true for a column the country step itself has set, so the country is asked again on
    // later calls.
    if (languageColumn == 0 || languageColumn == 1 || languageColumn == 2 || languageColumn == 8)
    {
        const std::string country = Utf8(DeviceInfo::GetCountryCode());
        for (const CountryColumn& c : kCountryColumns)
            if (country == c.code) languageColumn = c.column;
    }
    return languageColumn;
}

// Gives the fallback when the table, the key's row or the cell for the language is missing. A cell
// that is present but empty is returned as it is.
String* WebPageScreen::Lookup(String* key, ScriptRuntime::DictionaryObject* table, String* fallback)
{
    void* row = table ? ScriptRuntime::DictionaryFind(table, &key) : nullptr;
    if (!row)
    {
        EngineLog("WebPageScreen: no address for " + Utf8(key) + ", using " + Utf8(fallback));
        return fallback;
    }
    const int32_t column = GetLanguageColumn();
    ScriptRuntime::Array* cells = *static_cast<ScriptRuntime::Array**>(row);
    if (column < 0 || column >= ScriptRuntime::GetArrayLength(cells) || !ScriptRuntime::ArrayAt<String*>(cells, column))
    {
        EngineLog("WebPageScreen: the address table's row " + Utf8(key) + " has no column " + std::to_string(column));
        return fallback;
    }
    return ScriptRuntime::ArrayAt<String*>(cells, column);
}

// Unlike the other addresses, this one takes no account of the named service: its fallback is
// built from the product's slug alone.
String* WebPageScreen::GetFeedAddress()
{
    return Lookup(ScriptRuntime::InternString(kWebFeedKey), GetAddressTable(), Text(kWebFeedPrefix + Slug()));
}

String* WebPageScreen::BuildNewsEntry()
{
    return Lookup(ScriptRuntime::InternString(kWebNewsKey), GetAddressTable(), Fallback(kWebServiceNews, kWebNewsPrefix + Slug() + kWebNewsSuffix));
}

// The page's name is both the table's key and part of the service address. With neither a row nor
// a service the result is an empty text, which Open refuses.
String* WebPageScreen::GetLocalizedUrl(String* page)
{
    return Lookup(page, GetAddressTable(), Fallback((kWebServicePagePrefix + Utf8(page) + kWebServicePageSuffix).c_str(), ""));
}

// During the ad grace period another row and another default page are used. The number of grace
// launches is part of that row's key, so a change to kAdGraceLaunches needs a matching row in the
// table. Without a live manager the ordinary pages are taken.
String* WebPageScreen::BuildPageEntries()
{
    AppManager* manager = AppManager::get_Instance();
    const bool grace = Alive(manager) && manager->IsInAdGracePeriod();
    const std::string key =
        grace ? kWebPagesGraceKeyPrefix + std::to_string(AppManager::kAdGraceLaunches) + kWebPagesGraceKeySuffix : std::string(kWebPagesKey);
    String* page =
        Lookup(Text(key), GetAddressTable(), Fallback(kWebServicePages, kWebPagesPrefix + Slug() + (grace ? kWebPagesGraceSuffix : kWebPagesSuffix)));
    EngineLog("WebPageScreen: pages at " + Utf8(page));
    return page;
}

// A stored address that is not empty comes first, then the table's row, then the named service's
// page or the default.
String* WebPageScreen::GetPageAddressC()
{
    if (pageAddressC && ScriptRuntime::StringView(pageAddressC).size() > 0) return pageAddressC;
    return Lookup(ScriptRuntime::InternString(kWebHelpKey), GetAddressTable(), Fallback(kWebServiceHelp, kWebHelpDefault));
}

// Whatever text the field holds comes first, the constructor's start value included; the table is
// asked only when the field is empty.
String* WebPageScreen::GetPageAddressE()
{
    if (pageAddressE && ScriptRuntime::StringView(pageAddressE).size() > 0) return pageAddressE;
    return Lookup(ScriptRuntime::InternString(kWebContactKey), GetAddressTable(), Fallback(kWebServiceContact, kWebContactDefault));
}

// Expects an array of entries with a name and an address. Text that does not parse, or parses to
// something else, changes nothing; in the second case the logged error may be empty.
void WebPageScreen::ApplyPageList(String* body)
{
    JsonKit::Value list;
    std::string error;
    if (!JsonKit::Parse(Utf8(body), list, &error) || list.kind != JsonKit::Kind::Array)
    {
        EngineWarn("WebPageScreen: the page list is no list: " + error);
        return;
    }
    struct Slot
    {
        const char* name;
        String* WebPageScreen::*field;
    };
    // The order matters: an entry whose name contains more than one of these names goes to the
    // first that matches.
    const Slot slots[] = {{kWebListPromo, &WebPageScreen::pageAddressD},
                          {kWebListContact, &WebPageScreen::pageAddressE},
                          {kWebListHelp, &WebPageScreen::pageAddressC},
                          {kWebListExtra, &WebPageScreen::pageAddressF}};
    for (const JsonKit::Value& entry : list.items)
    {
        const JsonKit::Value* name = entry.Find(kWebListNameMember);
        const JsonKit::Value* address = entry.Find(kWebListAddressMember);
        // An incomplete entry is passed over and the rest of the list still counts.
        if (!name || name->kind != JsonKit::Kind::String || !address) continue;
        for (const Slot& s : slots)
            if (name->text.find(s.name) != std::string::npos)
            {
                // A match anywhere in the entry's name is enough. If several entries match the
                // same slot, the last one in the list stays.
                this->*s.field = Text(JsonKit::TextForm(*address));
                EngineLog("WebPageScreen: " + std::string(s.name) + " page at " + Utf8(this->*s.field));
                break;
            }
    }
}

// Only builds the routine; its steps run once StartCoroutine takes it. The new object's state is
// zero, which is the first step.
ScriptRuntime::Object* WebPageScreen::FetchPageList()
{
    Enter();
    auto* it = static_cast<FetchPageListIterator*>(ScriptRuntime::NewObject(s_FetchIterator));
    it->screen = this;
    return it;
}

ScriptRuntime::Object* WebPageScreen::OpenPage(String* address)
{
    Enter();
    auto* it = static_cast<OpenPageIterator*>(ScriptRuntime::NewObject(s_OpenIterator));
    it->screen = this;
    it->address = address;
    return it;
}

// Registers the screen and its two routines with the script runtime. The texts are what others
// call by: the panel code uses "Refresh" and "Open", and SetUp binds the view's callbacks by name,
// so a rename has to reach those places too.
void DefineWebPageScreen(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    // Marks what exists only while running and is not saved with the scene. The fields without it,
    // such as the backgrounds, the text colour and the close button, can be filled from scene
    // data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    using W = WebPageScreen;
    Class* screen = m.DefineClass<W>(kAppNamespace, "WebPageScreen")
                        .Parent<VororEngine::ScriptBehaviour>()
                        .Field("normalBackground", &W::normalBackground, "VororEngine.Texture2D")
                        .Field("pressedBackground", &W::pressedBackground, "VororEngine.Texture2D")
                        .Field("textColor", &W::textColor)
                        .Field("webView", &W::webView, kState)
                        .Field("inputBehaviour", &W::inputBehaviour, kState)
                        .Field("plainStyle", &W::plainStyle, "VororEngine.GUIStyle", kState)
                        .Field("barStyle", &W::barStyle, "VororEngine.GUIStyle", kState)
                        .Field("noticeStyle", &W::noticeStyle, "VororEngine.GUIStyle", kState)
                        .Field("pageStyle", &W::pageStyle, "VororEngine.GUIStyle", kState)
                        .Field("screenRect", &W::screenRect, kState)
                        .Field("barRect", &W::barRect, kState)
                        .Field("backRect", &W::backRect, kState)
                        .Field("forwardRect", &W::forwardRect, kState)
                        .Field("closeRect", &W::closeRect, kState)
                        .Field("loadingRect", &W::loadingRect, kState)
                        .Field("closeButton", &W::closeButton, "VororEngine.RectTransform")
                        .Field("laidWidth", &W::laidWidth, kState)
                        .Field("laidHeight", &W::laidHeight, kState)
                        .Field("loadingText", &W::loadingText, kState)
                        .Field("unavailableText", &W::unavailableText, kState)
                        .Field("onClosed", &W::onClosed, "System.Action", kState)
                        .Field("addressTable", &W::addressTable, "System.Collections.Generic.Dictionary`2[System.String,System.String[]]", kState)
                        .Field("languageColumn", &W::languageColumn, kState)
                        .Field("isOpen", &W::isOpen, kState)
                        .Field("showBar", &W::showBar, kState)
                        .Field("pageAddressC", &W::pageAddressC, kState)
                        .Field("pageAddressD", &W::pageAddressD, kState)
                        .Field("pageAddressE", &W::pageAddressE, kState)
                        .Field("pageAddressF", &W::pageAddressF, kState)
                        .Field("onPageEvent", &W::onPageEvent, kTextAction)
                        .Method<&W::Constructor>(".ctor")
                        .Method<&W::Start>("Start")
                        .Method<&W::SetUp>("SetUp")
                        .Method<&W::Open>("Open", {"address", "rectangle", "showBar", "hideBanner", "unused", "onClosed"})
                        .ParamType(1, "VororEngine.Object")
                        .ParamType(5, "System.Action")
                        .Method<&W::Close>("Close")
                        .Method<&W::Layout>("Layout")
                        .Method<&W::OnGUI>("OnGUI")
                        .Method<&W::Update>("Update")
                        .Method<&W::GetAddressTable>("GetAddressTable")
                        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.String[]]")
                        .Method<&W::GetLanguageColumn>("GetLanguageColumn")
                        .Method<&W::Lookup>("Lookup", {"key", "table", "fallback"})
                        .ParamType(1, "System.Collections.Generic.Dictionary`2[System.String,System.String[]]")
                        .Method<&W::GetFeedAddress>("GetFeedAddress")
                        .Method<&W::BuildNewsEntry>("BuildNewsEntry")
                        .Method<&W::GetLocalizedUrl>("GetLocalizedUrl", {"page"})
                        .Method<&W::Refresh>("Refresh")
                        .Method<&W::BuildPageEntries>("BuildPageEntries")
                        .Method<&W::GetPageAddressC>("GetPageAddressC")
                        .Method<&W::GetPageAddressD>("GetPageAddressD")
                        .Method<&W::GetPageAddressE>("GetPageAddressE")
                        .Method<&W::GetPageAddressF>("GetPageAddressF")
                        .Method<&W::set_OnClosed>("set_OnClosed", {"value"})
                        .ParamType(0, "System.Action")
                        .Method<&W::ApplyPageList>("ApplyPageList", {"body"})
                        .Method<&W::OnViewMessage>("OnViewMessage", {"text"})
                        .Method<&W::OnViewError>("OnViewError", {"text"})
                        .Method<&W::OnViewLoaded>("OnViewLoaded", {"text"})
                        .Method<&W::FetchPageList>("FetchPageList")
                        .Method<&W::OpenPage>("OpenPage", {"address"})
                        .Get();
    VororEngine::DeclareEnumeratorMethod(screen, "FetchPageList");
    VororEngine::DeclareEnumeratorMethod(screen, "OpenPage");
    using O = OpenPageIterator;
    // The handler, request and operation are missing from the fields listed here; BoundedGetFields
    // wraps the chain for that reason, and MoveNext is added to what it returns.
    BoundedGetFields<O>(m.DefineClass<O>("", "OpenPageIterator")
        .NestedIn(screen)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("screen", &O::screen)
        .Field("address", &O::address)
        .Field("target", &O::target))
        .Method<&O::MoveNext>("MoveNext")
        .Override();
    using F = FetchPageListIterator;
    BoundedGetFields<F>(m.DefineClass<F>("", "FetchPageListIterator")
        .NestedIn(screen)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("screen", &F::screen))
        .Method<&F::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
