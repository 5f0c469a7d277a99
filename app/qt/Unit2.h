// The main window: a path field with its browse button, a key field, and the
// encrypt and decrypt commands on two pages.
#pragma once

#include "CommandRules.h"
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
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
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
    // Dropping exactly one local file anywhere on the window puts its full
    // path in EdtNazwaPliku and shows the "Deszyfrowanie" page for a name
    // ending in ".enc", the "Szyfrowanie" page for any other; anything else
    // is refused (the commands' PageForDroppedFile).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void EncryptSelectedFile();
    void DecryptSelectedFile();
    // Either command, from the path field's existence test to the report.
    void RunSelectedFile(Command command);
    // Runs a command's file routine, on a worker thread, as the window's one
    // command: until it ends, the buttons and drops do nothing. Throws what
    // the routine threw; false when the window was closed meanwhile, and is
    // now closed: then nothing more is shown.
    [[nodiscard]] bool RunCommand(Command command, const std::u16string& source, const std::u16string& target,
                                  const std::u16string& key);
    // Shows both paths in TaskDialog1 after a command has written its file.
    void ReportResult(Command command, std::u16string_view source, std::u16string_view target);

    std::unique_ptr<Ui::TForm2> ui;
    CommandRunnerDialog* run_ = nullptr;  // the command under way
    bool closeAfterRun_ = false;
};

// The one main window of the program.
extern TForm2* Form2;
