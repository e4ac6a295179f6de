// Built where the browser engine's library is absent: no page is drawn.
#include "shims/PageEngine/PageEngine.h"

namespace pageengine
{
Engine& ProductEngine() { return AbsentEngine(); }
} // namespace pageengine
