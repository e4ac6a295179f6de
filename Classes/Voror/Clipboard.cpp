#include "Classes/Voror/Clipboard.h"

#include <SDL.h>

namespace Application
{
bool CopyToClipboard(const std::string& text)
{
    // The clipboard belongs to the window system, which SDL reaches only with its video up.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
}
} // namespace Application
