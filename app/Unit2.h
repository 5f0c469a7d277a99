// The main window: a path field with its browse button, a key field, and the
// encrypt and decrypt commands on two pages.
#pragma once

#include "CommandRun.h"
#include "Dialogs.h"
#include "ui_TFORM2.h"

#include <QString>
#include <QWidget>

#include <string_view>

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;

// The first (length - count) UTF-16 code units of text; empty when that is zero or less.
[[nodiscard]] QString DropLastChars(const QString& text, int count);

// The window's components are its fields, laid out by the form definition
// TFORM2 (app/resources/TFORM2.ui).
class TForm2 : public QWidget, public Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    QFileDialog* OpenDialog1;
    TTaskDialog TaskDialog1;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    // Closing the window while a command runs cancels the command; the window
    // closes once the command's worker has ended.
    void closeEvent(QCloseEvent* event) override;
    // Dropping exactly one local file anywhere on the window puts its full
    // path in EdtNazwaPliku and shows the "Deszyfrowanie" page for a name
    // ending in ".enc", the "Szyfrowanie" page for any other; anything else
    // is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void EncryptSelectedFile();
    void DecryptSelectedFile();
    // Runs a command's file routine, on a worker thread, as the window's one
    // command: until it ends, the buttons and drops do nothing. Throws what
    // the routine threw; false when the window was closed meanwhile, and is
    // now closed: then nothing more is shown.
    [[nodiscard]] bool RunCommand(const QString& source, TCommandRun::Routine routine);
    // Shows both paths in TaskDialog1 after a command has written its file.
    void ReportResult(std::string_view sourceLabel, std::string_view targetLabel, const QString& source,
                      const QString& target);

    TCommandRun* run_ = nullptr;  // the command under way
    bool closeAfterRun_ = false;
};

// The one main window of the program.
extern TForm2* Form2;
