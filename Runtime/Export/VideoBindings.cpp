// Bindings of the video player for scripts: its output texture once prepared,
// preparing and playing, and its prepared and playing states.
#include "EngineBindings.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Video/Playback/VideoPlayer.h"
#include "Runtime/Video/VideoPlayback.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

VideoPlayer& PlayerOrRaise(const ScriptObject* self)
{
    return Binding::ReceiverOrRaise<VideoPlayer>(self);
}
} // namespace

namespace EngineBinding
{
ScriptObject* Video_VideoPlayer_get_texture(ScriptObject* self)
{
    VideoPlayer& player = PlayerOrRaise(self);
    return player.GetPlayback() != nullptr && player.IsPrepared()
               ? Binding::ScriptObjectOf(player.GetTexture())
               : nullptr;
}

void Video_VideoPlayer_INTERNAL_CALL_Prepare(ScriptObject* player)
{
    PlayerOrRaise(player).Prepare();
}

bool Video_VideoPlayer_get_isPrepared(ScriptObject* self)
{
    return PlayerOrRaise(self).IsPrepared();
}

void Video_VideoPlayer_INTERNAL_CALL_Play(ScriptObject* player)
{
    PlayerOrRaise(player).Play();
}

bool Video_VideoPlayer_get_isPlaying(ScriptObject* self)
{
    return PlayerOrRaise(self).IsPlaying();
}
} // namespace EngineBinding
