// The GUI event record that scripts made current (the master event of the
// display being delivered); null before the first GUI pass.
#pragma once

struct InputEvent;

InputEvent* GetCurrentScriptEvent();
