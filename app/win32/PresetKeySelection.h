// The key field's preset kept whole in the Win32 window (PresetKeyField).
#pragma once

#include <windows.h>

// Subclasses the edit field: until its text first changes (typed, pasted or
// set), the field gets all its text selected whenever it gets the focus, and
// a left click into it selects all instead of placing the caret where it
// lands. Ends with the field.
void KeepPresetKeyWhole(HWND field);
