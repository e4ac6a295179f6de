// WebPageScreen: web pages inside the app (news, help and promotion pages),
// from the network or copied out of the app's shipped files. The page is a
// web view over the game view; the screen draws a navigation bar above it
// with the immediate-mode GUI (back, forward, close, a loading label). It
// also answers the app's questions for page addresses: from the page list
// fetched once per start when online, else from the shipped address table,
// else from a default: the reference service's pages when the player names
// a service (--service-base), else one built from the product name.
#pragma once

#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct GUIStyle;
}

namespace Kavrim
{
struct PageWebView;

inline constexpr const char* kWebAddressTable = "WebPageAddresses";
inline constexpr const char* kWebFeedKey = "feed";
inline constexpr const char* kWebNewsKey = "news";
inline constexpr const char* kWebHelpKey = "help";
inline constexpr const char* kWebContactKey = "contact";
inline constexpr const char* kWebPagesKey = "pages";
inline constexpr const char* kWebPagesGraceKeyPrefix = "pages_first_";
inline constexpr const char* kWebPagesGraceKeySuffix = "_launches";
inline constexpr const char* kWebPageListKey = "page_list";
inline constexpr const char* kWebDefaultProductSlug = "kavrim";
inline constexpr const char* kWebFeedPrefix = "https://feed.kavrim.app/";
inline constexpr const char* kWebNewsPrefix = "https://news.kavrim.app/";
inline constexpr const char* kWebNewsSuffix = "/news.html";
inline constexpr const char* kWebPagesPrefix = "https://pages.kavrim.app/";
inline constexpr const char* kWebPagesSuffix = "/index.html";
inline constexpr const char* kWebPagesGraceSuffix = "/welcome.html";
inline constexpr const char* kWebHelpDefault = "https://help.kavrim.app/";
inline constexpr const char* kWebContactDefault = "https://kavrim.app/contact.html";
inline constexpr const char* kWebPromoInitial = "https://pages.kavrim.app/promo.html";
inline constexpr const char* kWebContactInitial = "https://kavrim.app/contact.html";
// The page list's names (an entry whose name contains one sets that address) and members.
inline constexpr const char* kWebListHelp = "help";
inline constexpr const char* kWebListPromo = "promo";
inline constexpr const char* kWebListContact = "contact";
inline constexpr const char* kWebListExtra = "extra";
inline constexpr const char* kWebListNameMember = "name";
inline constexpr const char* kWebListAddressMember = "url";
inline constexpr const char* kWebBlankEscape = "%20";
inline constexpr const char* kWebLocalFilePrefix = "file://";
// A streaming-assets path inside an archive is read with an engine download.
inline constexpr const char* kWebArchiveMarker = "jar:";
inline constexpr const char* kWebAfterLoadScript = "document.documentElement.classList.add('in-app');";
inline constexpr const char* kWebBackText = "<";
inline constexpr const char* kWebForwardText = ">";
inline constexpr const char* kWebCloseText = "X";
inline constexpr const char* kWebLoadingKey = "web_loading";
inline constexpr const char* kWebUnavailableKey = "web_unavailable";
inline constexpr int32_t kWebColumnUnset = -1;
// The pages of a named service, under its address.
inline constexpr const char* kWebServiceNews = "/pages/news.html";
inline constexpr const char* kWebServicePages = "/pages/index.html";
inline constexpr const char* kWebServiceHelp = "/pages/help.html";
inline constexpr const char* kWebServiceContact = "/pages/contact.html";
inline constexpr const char* kWebServiceList = "/pages/list";
// A named page the address table does not hold: the service's text page of that name.
inline constexpr const char* kWebServicePagePrefix = "/pages/";
inline constexpr const char* kWebServicePageSuffix = ".txt";

// An address the screen opens: a network page, or a shipped file named by a
// relative path that neither is rooted nor climbs out of its folder.
bool IsNetworkAddress(std::string_view address);
bool IsOpenableAddress(std::string_view address);
// Every blank replaced by the escape text.
std::string EscapeBlanks(std::string_view address);
// The product name in lower case without blanks.
std::string ProductSlug(std::string_view productName);

struct WebPageLayout
{
    VororEngine::Rect screen, bar, back, forward, close, loading;
    int32_t fontSize;
};
WebPageLayout LayoutWebPage(int32_t width, int32_t height, bool showBar);

struct WebPageScreen : VororEngine::ScriptBehaviour
{
    VororEngine::Object* normalBackground;  // Texture2D
    VororEngine::Object* pressedBackground; // Texture2D
    VororEngine::Color textColor;
    PageWebView* webView;
    VororEngine::Behaviour* inputBehaviour;
    VororEngine::GUIStyle* plainStyle;
    VororEngine::GUIStyle* barStyle;
    VororEngine::GUIStyle* noticeStyle;
    VororEngine::GUIStyle* pageStyle; // the page's picture as its background
    VororEngine::Rect screenRect, barRect, backRect, forwardRect, closeRect, loadingRect;
    // The page panel's own close button (a rect transform of a panel that
    // covers the screen), laid onto the bar's close so that the page lies
    // below both; may be absent.
    VororEngine::Component* closeButton;
    int32_t laidWidth, laidHeight; // the screen size the layout is for
    ScriptRuntime::String* loadingText;
    ScriptRuntime::String* unavailableText;
    ScriptRuntime::DelegateObject* onClosed; // System.Action
    ScriptRuntime::DictionaryObject* addressTable; // Dictionary<string, string[]>
    int32_t languageColumn;
    bool isOpen;
    bool showBar;
    ScriptRuntime::String* pageAddressC;
    ScriptRuntime::String* pageAddressD;
    ScriptRuntime::String* pageAddressE;
    ScriptRuntime::String* pageAddressF;
    ScriptRuntime::DelegateObject* onPageEvent; // System.Action<string>

    void Constructor();
    void Start();
    void SetUp();
    void Open(ScriptRuntime::String* address, VororEngine::Object* rectangle, bool showBar, bool hideBanner, bool unused,
              ScriptRuntime::DelegateObject* closed);
    void Close();
    // The bar, the page's margins and the panel's close button for the screen's size now.
    void Layout();
    void OnGUI();
    // Alt with Left or Right goes back or forward (Escape, the screens' back, closes).
    void Update();
    ScriptRuntime::DictionaryObject* GetAddressTable();
    int32_t GetLanguageColumn();
    ScriptRuntime::String* Lookup(ScriptRuntime::String* key, ScriptRuntime::DictionaryObject* table, ScriptRuntime::String* fallback);
    ScriptRuntime::String* GetFeedAddress();
    ScriptRuntime::String* BuildNewsEntry();
    // The named page's address in the current language; empty when neither
    // the table nor a service names one.
    ScriptRuntime::String* GetLocalizedUrl(ScriptRuntime::String* page);
    ScriptRuntime::String* Refresh() { return BuildPageEntries(); }
    ScriptRuntime::String* BuildPageEntries();
    ScriptRuntime::String* GetPageAddressC();
    ScriptRuntime::String* GetPageAddressD() { return pageAddressD; }
    ScriptRuntime::String* GetPageAddressE();
    ScriptRuntime::String* GetPageAddressF() { return pageAddressF; }
    void set_OnClosed(ScriptRuntime::DelegateObject* closed) { onClosed = closed; }
    // The fetched page list's text: the addresses its entries name.
    void ApplyPageList(ScriptRuntime::String* body);

    // The web view's callbacks.
    void OnViewMessage(ScriptRuntime::String* text);
    void OnViewError(ScriptRuntime::String* text);
    void OnViewLoaded(ScriptRuntime::String* text);
    void OnViewEvent(const char* what, ScriptRuntime::String* text);

    ScriptRuntime::Object* FetchPageList();
    ScriptRuntime::Object* OpenPage(ScriptRuntime::String* address);
};

void DefineWebPageScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
