// Handles the next modal dialog a test provokes, after the manner of qtbase's
// ExecCloseHelper: polls QApplication::activeModalWidget() (and the progress
// dialog of a long run), records what the dialog shows, then lets the test's
// action close it.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>

struct ShownDialog {
    QString className;
    QString title;
    QString text;  // a message box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool okIsDefault = false;
    QPoint position;  // of the frame
    QSize frameSize;
    const QWidget* owner = nullptr;  // the parent widget
};

class ModalDialog : public QObject {
public:
    // NoProgress passes over a run's progress dialog, which comes up when a
    // command lasts over half a second, as any may on a loaded machine.
    enum class Wanted { AnyDialog, NoProgress };

    // With no action the dialog is closed with Esc. With onlyClass, only a
    // dialog of that class (or derived from it) is handled.
    explicit ModalDialog(std::function<void(QWidget*)> action = {}, const char* onlyClass = nullptr);
    ModalDialog(std::function<void(QWidget*)> action, Wanted wanted);

    [[nodiscard]] bool fired() const { return fired_; }
    [[nodiscard]] const ShownDialog& shown() const { return shown_; }

private:
    void poll();

    std::function<void(QWidget*)> action_;
    const char* onlyClass_ = nullptr;
    Wanted wanted_ = Wanted::AnyDialog;
    QTimer timer_;
    bool fired_ = false;
    ShownDialog shown_;
};

// Presses a message box's OK button.
void PressOk(QWidget* dialog);
