// What the accessibility bus learns of a password field: its role, its name,
// its focus and its caret, never a character of its text.
#pragma once

// Keeps every text event of a password field (a QLineEdit whose echo mode is
// not Normal) from the system's accessibility bridge, and passes every other
// event on. Qt 6.4's AT-SPI bridge sends each character typed into such a
// field as the data of an object:text-changed:insert event, which any
// program on the session's accessibility bus can read, and a screen reader
// may speak; a preset text set into the field would go out the same way.
// Called once, by the application object, before any window exists.
void KeepPasswordTextOffTheAccessibilityBus();
