// The application object: the program's title, and the default display of
// every error that leaves an event handler.
#pragma once

#include <QApplication>
#include <QString>

// The title built from the executable's file name: the name after the last
// path separator, cut before its first ".", every character after the first
// in lower case ("/opt/Zamkownik.bin" gives "Zamkownik").
[[nodiscard]] QString ApplicationTitleFromPath(const QString& executablePath);

// The title of this program, from the running executable.
[[nodiscard]] QString ApplicationTitle();

// The text the error box shows for a message: a "." is appended when the
// last character's code is above that of "." (so "?" gives "?." and a text
// ending in "." or "!" stays as it is).
[[nodiscard]] QString ErrorDisplayText(const QString& message);

// Shows an error box for the message: caption the application title, the
// stop icon, one OK button, owned by the active window.
void ShowError(const QString& message);

// Catches every exception that leaves a handler where Qt delivers an event,
// shows it with ShowError and carries on: the window stays open and usable.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
