#pragma once

// The avatar lines of player data descriptions (AvatarExtras.cpp).
void RegisterPlayerDataAvatarExtras();
