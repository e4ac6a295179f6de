// ShareInfo: the record of the share link's base text and the two share
// texts built from it, the plain one and the invitation to a room code.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
inline constexpr const char* kShareFormatKey = "share_format";
inline constexpr const char* kInviteFormatKey = "share_invite_format";
// The link's tail: base text, separator, the game language in lower case,
// then the suffix (plain share) or the code marker and the code.
inline constexpr const char* kShareSeparator = "?lang=";
inline constexpr const char* kShareSuffix = "&from=share";
inline constexpr const char* kShareCodeMarker = "&code=";
// The app's own join link, which the desktop's handler opens in the app.
inline constexpr const char* kJoinLinkPrefix = "kavrim://join?code=";

struct ShareInfo : ScriptRuntime::Object
{
    ScriptRuntime::String* baseText;

    ScriptRuntime::String* BuildShareText();
    // The text that invites another player to the room of that code, with
    // the page's link and the app's join link.
    ScriptRuntime::String* BuildShareTextFor(ScriptRuntime::String* code);
    // The same without a record: the invitation and the join link alone (a
    // local link's code, which no join link opens, alone after the invitation).
    static ScriptRuntime::String* InvitationFor(ScriptRuntime::String* code, bool online);
};

void DefineShareInfo(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
