// What ties the window to the Linux desktop it runs on: Qt's own translations
// for the user's language, and the desktop entry its windows belong to
// (its file name and StartupWMClass).
#pragma once

class QCoreApplication;
class QLocale;

// The class name of the program's windows (the class part of X11's
// WM_CLASS), whatever name the program was started by: the desktop entry's
// StartupWMClass. The build defines ZAMKOWNIK_WINDOW_CLASS and
// ZAMKOWNIK_PROGRAM_ID from the project.
inline constexpr const char* kWindowClass = ZAMKOWNIK_WINDOW_CLASS;

// Loads Qt's own translation (qtbase_<language>.qm from Qt's translations
// folder) for the locale's languages and installs it in the application, so
// that Qt's dialogs and standard buttons speak the user's language. The
// program's own texts are not translated. Returns whether a translation was
// found; without one Qt stays in English.
bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale);

// Names the application after its desktop entry (Wayland's app_id, KDE's
// _KDE_NET_WM_DESKTOP_FILE) and gives its windows the class kWindowClass.
void TieToDesktopEntry();
