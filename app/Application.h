// The application object: the program's title, and the default display of
// every error that leaves an event handler.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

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
// stop icon, one OK button, owned by the main window (Form2).
void ShowError(const QString& message);

// The default display of an error that ended a handler: releases a mouse
// grab, then ShowError with the exception's message; "Out of memory" for
// std::bad_alloc, "Unknown exception" for what is no std::exception. EAbort,
// a run the user cancelled, shows nothing and changes nothing.
void ShowHandlerError(const std::exception_ptr& error);

// Runs a handler's work and stops whatever it throws right there. Qt's own
// libraries are built without exception tables, so an exception must never
// unwind through them (back into a signal emission or QApplication::notify).
// The error is shown once the exception is caught and done with.
template <class Work>
void RunGuarded(Work&& work)
{
    std::exception_ptr error;
    try {
        std::forward<Work>(work)();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        ShowHandlerError(error);
}

// What every signal of the window is connected to: the member function
// handler of receiver, run by RunGuarded with the signal's arguments.
//     connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm2::Button1Click));
template <class Receiver, class... Args>
[[nodiscard]] auto Guarded(Receiver* receiver, void (Receiver::*handler)(Args...))
{
    return [receiver, handler](Args... args) { RunGuarded([&] { (receiver->*handler)(args...); }); };
}

// The last resort behind RunGuarded: an exception that leaves a handler
// where Qt delivers an event is shown with ShowHandlerError, and the program
// carries on: the window stays open and usable.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
