// The browse dialog's layout: the same usable size and columns at every
// opening, whatever the file-dialog settings that all Qt programs of the user
// share (QtProject.conf) hold from the last time.
#pragma once

#include <QSize>

class QFileDialog;

// The dialog's size in device-independent pixels, where the screen has room.
inline constexpr QSize kBrowseDialogSize(760, 460);

// Lays out the non-native file dialog for its next showing: the detail view,
// kBrowseDialogSize (less where the screen is smaller), the size, type and
// date columns as wide as their contents and the name column filling the
// rest. When the dialog closes, the columns can be resized by hand again, so
// that no other program restores fixed columns from the shared settings.
void LayOutBrowseDialog(QFileDialog& dialog);

// Keeps Qt's file dialog from reading or writing its settings file, which it
// would otherwise keep under the user's home (~/.config/QtProject.conf,
// shared by every Qt program): the program stores nothing between runs, and
// the dialog comes up the same in every run. Call before creating the dialog.
void ForgetFileDialogSettings();
