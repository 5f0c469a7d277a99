// The main window: a path field with its browse button, a key field, and the
// encrypt and decrypt commands on two pages.
#pragma once

#include "CommandFlow.h"
#include "CommandRunnerDialog.h"
#include "Dialogs.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;

namespace Ui {
class TForm2;  // made by uic from the form definition
}

// The window's controls are laid out by the form definition TFORM2
// (app/resources/TFORM2.ui), whose object names (EdtNazwaPliku, Button2 …)
// find them from outside.
class TForm2 : public QWidget, private CommandWindow {
    Q_OBJECT

public:
    // clock: what the progress dialog's delay is measured by.
    explicit TForm2(QWidget* parent = nullptr, CommandRunner::Clock clock = CommandRunner::SteadyNow);
    ~TForm2() override;

    QFileDialog* OpenDialog1;
    TTaskDialog TaskDialog1{this};

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    // Closing the window while a command runs cancels the command; the window
    // closes once the command's worker has ended (after the error box, should
    // the run have failed on its own meanwhile).
    void closeEvent(QCloseEvent* event) override;
    // A drop anywhere on the window does what the commands' FileForDrop
    // says: the path in EdtNazwaPliku and its command's page, or nothing.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void EncryptSelectedFile();
    void DecryptSelectedFile();
    // The commands' flow (CommandFlow.h) in this window.
    [[nodiscard]] std::u16string PathText() const override;
    [[nodiscard]] std::u16string KeyText() const override;
    [[nodiscard]] std::u16string ApplicationTitle() const override;
    // On a worker thread, as the window's one command: until it ends, the
    // buttons and drops do nothing.
    [[nodiscard]] bool Run(Command command, const std::u16string& source, const std::u16string& target,
                           const std::u16string& key) override;
    // The result box through TaskDialog1, any other by ShowBox.
    void Show(const Box& box) override;

    std::unique_ptr<Ui::TForm2> ui;
    CommandRunner::Clock clock_;
    CommandRunnerDialog* run_ = nullptr;  // the command under way
    bool closeAfterRun_ = false;
};

// The one main window of the program.
extern TForm2* Form2;
