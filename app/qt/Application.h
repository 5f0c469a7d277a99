// The application object: the program's title, and the default display of
// every error that leaves an event handler.
#pragma once

#include "ErrorDisplay.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <string>
#include <utility>

class QWidget;

// The commands' title rule, with Qt's case mapping: "/opt/ŁÓDŹ.bin" gives "Łódź".
[[nodiscard]] QString ApplicationTitleFromPath(const QString& executablePath);

// The title of this program, from the running executable's path.
[[nodiscard]] QString ApplicationTitle();

// The title as the commands take it.
[[nodiscard]] std::u16string ApplicationTitleU16();

// The default display of an error that ended a handler: releases a mouse
// grab, then shows the commands' FailureBox for the exception (none for
// EAbort, a run the user cancelled), owned by owner. Never throws: should
// even the box fail, nothing more is shown.
void ShowHandlerError(QWidget* owner, const std::exception_ptr& error) noexcept;

// Runs a handler's work and stops whatever it throws right there. Qt's own
// libraries are built without exception tables, so an exception must never
// unwind through them (back into a signal emission or QApplication::notify).
// The error is shown, in a box owned by owner, once the exception is caught
// and done with.
template <class Work>
void RunGuarded(QWidget* owner, Work&& work) noexcept
{
    if (const std::exception_ptr error = ExceptionFrom(std::forward<Work>(work)))
        ShowHandlerError(owner, error);
}

// What every signal of the window is connected to: the member function
// handler of receiver, run by RunGuarded with the signal's arguments, its
// error shown over owner.
//     connect(Button1, &QPushButton::clicked, this, Guarded(this, this, &TForm2::Button1Click));
template <class Receiver, class... Args>
[[nodiscard]] auto Guarded(QWidget* owner, Receiver* receiver, void (Receiver::*handler)(Args...))
{
    return [owner, receiver, handler](Args... args) { RunGuarded(owner, [&] { (receiver->*handler)(args...); }); };
}

// The application object. Its notify is no way to catch a handler's error:
// an exception that got there would already have unwound through Qt's own
// frames, which run no cleanup of theirs. Every handler of the window guards
// itself with RunGuarded instead; notify only keeps the program alive, and
// shows the error, should one ever slip past a handler.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
