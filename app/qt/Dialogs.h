// The window's dialogs other than the file picker and a command's progress
// dialog (CommandRunnerDialog.h): the boxes the commands describe (Box), the
// result among them through the task dialog they fill. Every one of them is
// a QMessageBox shown by ShowBox, so tests reach them all through
// QApplication::activeModalWidget().
#pragma once

#include "CommandFlow.h"

#include <QMessageBox>
#include <QString>

#include <string_view>

class QWidget;

// The task dialog of the commands: the four properties they set before every
// showing, and Execute(). Created with OK and Cancel and the information icon.
class TTaskDialog {
public:
    // owner: the window the dialog belongs to, as long as it lives.
    explicit TTaskDialog(QWidget* owner);

    QString Caption;
    QString Text;
    QMessageBox::StandardButtons CommonButtons = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox::Icon MainIcon = QMessageBox::Information;

    // Sets the four properties to the box's caption, text, buttons and icon.
    void Take(const Box& box);

    // Shows the dialog modally, owned by its window, centred on that
    // window's screen, OK the default button, and returns when it is closed.
    // Its lines break at path separators, never at spaces.
    void Execute() const;

private:
    QWidget* owner_;
};

// A text of the commands, whose line ends are CR LF, as a Qt label shows it:
// a label breaks lines at LF, and CR LF would show as one line break.
[[nodiscard]] QString LabelText(std::u16string_view text);

// The title bar of every dialog of the window: a caption and a close box, no
// minimise or maximise box. Qt::CustomizeWindowHint: these and no others.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Runs the box modally, owned by owner (whichever window is active when a
// long command ends; none: a box of its own), with plain text (a path is
// never read as markup), the caption, icon, buttons and placement it names;
// OK is the default button, and Esc closes it.
void ShowBox(QWidget* owner, const Box& box);
