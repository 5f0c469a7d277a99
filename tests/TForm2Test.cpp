// The real main window, driven through Qt Test on real files, with its real dialogs.
#include "Application.h"
#include "BrowseDialog.h"
#include "CommandRunnerDialog.h"
#include "FormControls.h"
#include "ProcessSetup.h"
#include "DesktopIntegration.h"
#include "Errors.h"
#include "ModalDialog.h"
#include "ProgressClock.h"
#include "TestFiles.h"
#include "Unit2.h"
#include "WindowCases.h"
#include "XorFile.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Where the missing-path box and the result dialog must stand: centred in the
// available area of the window's screen, halves truncated toward zero.
QPoint CentredOn(const QWidget* window, QSize frame)
{
    const QRect area = window->screen()->availableGeometry();
    return {area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2};
}

// The names a file dialog's view lists in its folder, sorted.
QStringList Listed(const QAbstractItemView* view)
{
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

// A handler that holds the mouse, as one run by a pressed button does, and
// fails with what the test names.
struct FailingHandler {
    QWidget* grabber;
    QString thrown;

    void Run()
    {
        grabber->grabMouse();
        if (thrown == u"std::bad_alloc")
            throw std::bad_alloc();
        if (thrown == u"int")
            throw 42;
        if (thrown == u"EAbort")
            throw EAbort();
        if (thrown == u"not UTF-8")
            throw std::runtime_error("\xff");
        throw std::runtime_error("Stream read error");
    }
};

// A source that lasts as long as a test wants: a FIFO that a thread of its
// own writes a block to, again and again with short pauses, from when the
// window opens it until Stop().
class FifoFeeder {
public:
    FifoFeeder(fs::path fifo, Bytes block) : fifo_(std::move(fifo)), block_(std::move(block))
    {
        thread_ = std::thread([this] { Feed(); });
    }
    ~FifoFeeder() { Stop(); }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    // Closes the writing end, which ends the reader's content, and waits for
    // the thread; the last bytes written before are tail's.
    void Stop(Bytes tail = {})
    {
        if (!thread_.joinable())
            return;
        tail_ = std::move(tail);
        stop_ = true;
        // A writer still waiting for a reader would wait for ever: a reader
        // of our own lets its open() return.
        const int reader = opened_ ? -1 : open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0)
            close(reader);
    }

private:
    void Feed()
    {
        const int fd = open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        if (fd < 0)
            return;
        opened_ = true;
        // A reader that is gone makes write() fail (SIGPIPE is ignored).
        while (!stop_ && write(fd, block_.data(), block_.size()) == static_cast<ssize_t>(block_.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (stop_ && !tail_.empty() && write(fd, tail_.data(), tail_.size()) < 0)
            tail_.clear();  // the reader is gone: nothing more to give it
        close(fd);
    }

    fs::path fifo_;
    Bytes block_;
    Bytes tail_;  // set before stop_
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// A reader that leaves: the FIFO is opened for reading before the window
// runs (so that the window's writer finds a reader, however late the thread
// starts); a thread of its own reads the first bytes the window writes into
// it, and closes it, as `head -c` would.
class LeavingReader {
public:
    LeavingReader(fs::path fifo, std::size_t bytes)
        : fifo_(std::move(fifo)),
          fd_(open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        thread_ = std::thread([this, bytes] { Read(bytes); });
    }
    ~LeavingReader()
    {
        // A reader still waiting for a writer would wait for ever: a writer
        // of our own comes and goes, which ends its wait.
        const int writer = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            close(writer);
        thread_.join();
    }
    LeavingReader(const LeavingReader&) = delete;
    LeavingReader& operator=(const LeavingReader&) = delete;

private:
    void Read(std::size_t bytes)
    {
        if (fd_ < 0)
            return;
        std::vector<char> buffer(bytes);
        for (std::size_t got = 0; got < bytes;) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t n = read(fd_, buffer.data() + got, bytes - got);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;  // the writer came and went, or the FIFO failed
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        close(fd_);
    }

    fs::path fifo_;
    int fd_;
    std::thread thread_;
};

}  // namespace

class TForm2Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithTheFirstPageAndTheFocusOnTheTabStrip();
    void presetKeyComesFromTheFormOrTheEnvironment_data();
    void presetKeyComesFromTheFormOrTheEnvironment();
    void typedKeyReplacesTheUntouchedPresetHoweverTheFieldIsEntered_data();
    void typedKeyReplacesTheUntouchedPresetHoweverTheFieldIsEntered();
    void tabCyclesThroughTheVisiblePageOnly_data();
    void tabCyclesThroughTheVisiblePageOnly();
    void ctrlTabSwitchesPagesWithWrapAround();
    void labelsStandThreePixelsAboveTheirFields();
    void resizingMovesNoControl();
    void scaledWindowIsOneAndAHalfTimesItsSize();

    void encryptsAndDecryptsRealFiles();
    void resultBoxBreaksAPathOnlyAfterASeparator();
    void missingPathShowsTheCommandsMessage_data();
    void missingPathShowsTheCommandsMessage();
    void pipeTargetWhoseReaderLeavesShowsTheErrorAndTheWindowStays();
    void errorBoxShowsTheMessageByTheFullStopRule_data();
    void errorBoxShowsTheMessageByTheFullStopRule();
    void handlerErrorStopsAtTheHandlerAndShowsInTheErrorBox_data();
    void handlerErrorStopsAtTheHandlerAndShowsInTheErrorBox();
    void everyBoxIsOwnedByTheWindowWhateverWindowIsActive_data();
    void everyBoxIsOwnedByTheWindowWhateverWindowIsActive();
    void pastedTextBeyondQtsDefaultLimitIsKeptWholeAndUsed();
    void runningCommandStopsOnCancelOrClose_data();
    void runningCommandStopsOnCancelOrClose();
    void failureAfterTheProgressDialogShowsOnceTheWindowIsUsable_data();
    void failureAfterTheProgressDialogShowsOnceTheWindowIsUsable();
    void closeRequestFromTheWindowSystemCancelsTheRunAndCloses();
    void dialogsOfferNoMaximising();

    void windowIconHasEveryRenderedSize();
    void droppingOneLocalFileFillsThePath_data();
    void droppingOneLocalFileFillsThePath();

    void browseConfirmFillsTheFullPath();
    void browseCancelChangesNothing();
    void browseListsAndPicksHiddenFiles();
    void browseOpensWithTheSameUsableLayoutEveryTime();
    void qtsOwnDialogsSpeakTheUsersLanguage_data();
    void qtsOwnDialogsSpeakTheUsersLanguage();
    void applicationIsNamedAfterItsDesktopEntry();

    void applicationTitle_data();
    void applicationTitle();

private:
    // Clicks a button and handles the modal dialog it opens.
    // Clicks the button and handles the dialog it brings up; the result's
    // dialog, not the progress dialog, unless AnyDialog is wanted.
    ShownDialog clickAndHandle(QAbstractButton* button, std::function<void(QWidget*)> action = PressOk,
                               ModalDialog::Wanted wanted = ModalDialog::Wanted::NoProgress);

    QTemporaryDir home;
    std::unique_ptr<TForm2> form;
    FormControls ui{};  // form's
    std::unique_ptr<TemporaryFolder> folder;
};

void TForm2Test::initTestCase()
{
    // The file dialog keeps its history and view in the user's settings
    // (QtProject.conf). Test mode moves Qt's writable locations to
    // HOME/.qttest, and HOME is a temporary folder of this run: the user's
    // own settings are neither read nor written.
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    // As the program readies itself: among the rest, a FIFO's writer whose
    // reader has gone gets EPIPE, not a signal that ends it.
    PrepareProcess();
}

void TForm2Test::init()
{
    qunsetenv("ZAMKOWNIK_PRESET_KEY");
    folder = std::make_unique<TemporaryFolder>();
    form = std::make_unique<TForm2>(nullptr, ProgressDueAtOnce());
    ui = ControlsOf(*form);
    Form2 = form.get();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TForm2Test::cleanup()
{
    Form2 = nullptr;
    form.reset();
    folder.reset();
    // No dialog or other window may outlive a test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
}

ShownDialog TForm2Test::clickAndHandle(QAbstractButton* button, std::function<void(QWidget*)> action,
                                       ModalDialog::Wanted wanted)
{
    if (!button->isVisible())
        ui.PageControl1->setCurrentWidget(button->parentWidget());
    ModalDialog dialog(std::move(action), wanted);
    QTest::mouseClick(button, Qt::LeftButton);
    [&] { QVERIFY2(dialog.fired(), "no dialog came up"); }();
    return dialog.shown();
}

void TForm2Test::startsWithTheFirstPageAndTheFocusOnTheTabStrip()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Szyfrowanie/Deszyfrowanie;  autor: Wertolin"));
    const QSize designed(window_cases::kStartClientArea.width, window_cases::kStartClientArea.height);
    QCOMPARE(form->size(), designed);
    QCOMPARE(ui.PageControl1->currentIndex(), 0);
    QCOMPARE(ui.PageControl1->tabText(0), QStringLiteral("Szyfrowanie"));
    QCOMPARE(ui.PageControl1->tabText(1), QStringLiteral("Deszyfrowanie"));
    QCOMPARE(ui.Button2->text(), QStringLiteral("Zaszyfruj plik"));
    QCOMPARE(ui.Button3->text(), QStringLiteral("Odszyfruj plik"));
    QCOMPARE(ui.Button1->text(), QStringLiteral("..."));
    QCOMPARE(ui.EdtNazwaPliku->text(), QString());
    QCOMPARE(ui.EdtHaslo->text(), QStringLiteral("7294"));
    QCOMPARE(ui.EdtHaslo->echoMode(), QLineEdit::Password);
    QCOMPARE(QApplication::focusWidget(), ui.PageControl1->tabBar());
    QCOMPARE(form->geometry().size(), designed);
    QCOMPARE(ui.EdtNazwaPliku->geometry(), QRect(24, 32, 337, 23));
    QCOMPARE(ui.Button1->geometry(), QRect(367, 31, 45, 25));
    QCOMPARE(ui.EdtHaslo->geometry(), QRect(24, 88, 153, 23));
    QCOMPARE(ui.PageControl1->geometry(), QRect(24, 160, 337, 153));
    QCOMPARE(ui.Button2->geometry(), QRect(24, 32, 121, 49));
    QCOMPARE(ui.Button3->geometry(), QRect(32, 40, 121, 49));
}

void TForm2Test::presetKeyComesFromTheFormOrTheEnvironment_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    for (const auto& row : window_cases::kPresetKeys)
        QTest::newRow(row.name) << (row.variable != nullptr) << QString::fromUtf8(row.variable)
                                << QString::fromUtf8(row.key);
}

void TForm2Test::presetKeyComesFromTheFormOrTheEnvironment()
{
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    if (set)
        qputenv("ZAMKOWNIK_PRESET_KEY", value.toUtf8());
    TForm2 other;
    QCOMPARE(ControlsOf(other).EdtHaslo->text(), expected);
}

void TForm2Test::typedKeyReplacesTheUntouchedPresetHoweverTheFieldIsEntered_data()
{
    QTest::addColumn<QString>("typedFirst");
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    for (const auto& row : window_cases::kKeyEntries)
        QTest::newRow(row.name) << QString::fromUtf8(row.typedFirst) << row.byClick << QString::fromUtf8(row.typed)
                                << QString::fromUtf8(row.key);
}

void TForm2Test::typedKeyReplacesTheUntouchedPresetHoweverTheFieldIsEntered()
{
    QFETCH(QString, typedFirst);
    QFETCH(bool, byClick);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QLineEdit* field = ui.EdtHaslo;
    if (!typedFirst.isEmpty()) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, typedFirst);
    }
    // From the control before it in the Tab order, or from anywhere by a
    // click past the text's end.
    ui.Button1->setFocus(Qt::TabFocusReason);
    if (byClick)
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    else
        QTest::keyClick(ui.Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), key);
}

void TForm2Test::tabCyclesThroughTheVisiblePageOnly_data()
{
    QTest::addColumn<int>("page");
    QTest::addRow("first page") << 0;
    QTest::addRow("second page") << 1;
}

void TForm2Test::tabCyclesThroughTheVisiblePageOnly()
{
    QFETCH(int, page);
    ui.PageControl1->setCurrentIndex(page);
    ui.PageControl1->tabBar()->setFocus();
    QAbstractButton* pageButton = page == 0 ? ui.Button2 : ui.Button3;
    const QList<QWidget*> cycle = {pageButton, ui.EdtNazwaPliku, ui.Button1, ui.EdtHaslo, ui.PageControl1->tabBar()};
    for (QWidget* expected : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    for (auto it = cycle.rbegin() + 1; it != cycle.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), *it);
    }
}

void TForm2Test::ctrlTabSwitchesPagesWithWrapAround()
{
    QTabWidget* pages = ui.PageControl1;
    QTest::keyClick(pages->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 1);
    QTest::keyClick(pages->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 0);
    QTest::keyClick(pages->tabBar(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pages->currentIndex(), 1);

    // From a control of a page as well, and not from a field outside the pages.
    ui.Button3->setFocus();
    QTest::keyClick(ui.Button3, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 0);
    ui.EdtNazwaPliku->setFocus();
    QTest::keyClick(ui.EdtNazwaPliku, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 0);
}

void TForm2Test::labelsStandThreePixelsAboveTheirFields()
{
    QCOMPARE(ui.EdtNazwaPlikuLabel->text(), QStringLiteral("Ścieżka do pliku"));
    QCOMPARE(ui.EdtHasloLabel->text(), QStringLiteral("Hasło"));
    for (auto [label, edit] :
         {std::pair{ui.EdtNazwaPlikuLabel, ui.EdtNazwaPliku}, std::pair{ui.EdtHasloLabel, ui.EdtHaslo}}) {
        QCOMPARE(label->x(), edit->x());
        QCOMPARE(label->geometry().bottom() + 1 + 3, edit->y());
        QVERIFY(label->width() >= label->sizeHint().width());
    }
}

void TForm2Test::resizingMovesNoControl()
{
    // The form's own controls: not those of a dialog it owns (the file
    // dialog's list fills, and gets its scroll bar, as its folder loads).
    QList<QWidget*> children;
    QList<QRect> before;
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->window() == form.get()) {
            children << child;
            before << child->geometry();
        }
    }
    form->resize(800, 600);
    form->showMaximized();
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < children.size(); ++i)
        QCOMPARE(children[i]->geometry(), before[i]);
    form->resize(100, 80);  // smaller than its controls: still no scroll bar, nothing moves
    QCOMPARE(ui.PageControl1->geometry(), QRect(24, 160, 337, 153));
}

void TForm2Test::scaledWindowIsOneAndAHalfTimesItsSize()
{
    if (qgetenv("QT_SCALE_FACTOR") != "1.5")
        QSKIP("runs in the ctest entry that sets QT_SCALE_FACTOR=1.5");
    QCOMPARE(form->devicePixelRatioF(), 1.5);
    const auto& area = window_cases::kStartClientArea;
    QCOMPARE(form->size(), QSize(area.width, area.height));                         // in 96-DPI units
    QCOMPARE(form->grab().size(), QSize(area.widthAt144Dpi, area.heightAt144Dpi));  // device pixels at 1.5
}

void TForm2Test::encryptsAndDecryptsRealFiles()
{
    const Bytes content = RandomBytes(1000, 5);
    WriteFile(*folder / "raport.pdf", content);
    const QString source = Q(*folder / "raport.pdf");
    ui.EdtNazwaPliku->setText(source);
    ui.EdtHaslo->setText(QStringLiteral("Łódź 🔑"));

    ShownDialog shown = clickAndHandle(ui.Button2);
    QCOMPARE(form->TaskDialog1.Text,
             QStringLiteral("Zaszyfrowano plik : ") + source + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("Nowy zaszyfrowany plik to : ") + source + QStringLiteral(".enc"));
    QCOMPARE(shown.title, QStringLiteral("Informacja"));
    QCOMPARE(shown.icon, QMessageBox::Information);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(shown.okIsDefault);
    // What reads the same: the box keeps names whole with no-break spaces
    // and word joiners.
    QCOMPARE(QString(shown.text).replace(QChar::Nbsp, u' ').remove(QChar(0x2060)),
             QString(form->TaskDialog1.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(shown.position, CentredOn(form.get(), shown.frameSize));
    QCOMPARE(ReadFile(*folder / "raport.pdf.enc"), ExpectedEncryptedFile(content, u"Łódź \U0001F511"));
    QCOMPARE(ui.EdtNazwaPliku->text(), source);  // the command changes no field

    ui.EdtNazwaPliku->setText(source + QStringLiteral(".enc"));
    shown = clickAndHandle(ui.Button3, [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QCOMPARE(form->TaskDialog1.Text,
             QStringLiteral("Zaszyfrowany plik to : ") + source + QStringLiteral(".enc\r\n\r\n") +
                 QStringLiteral("Nowy odszyfrowany plik to : ") + source + QStringLiteral(".dec"));
    QCOMPARE(shown.title, QStringLiteral("Informacja"));
    QCOMPARE(ReadFile(*folder / "raport.pdf.dec"), content);
    QCOMPARE(folder->entries(), (std::vector<std::string>{"raport.pdf", "raport.pdf.dec", "raport.pdf.enc"}));
}

// A path with spaces, too long for the result box: its lines break only
// after a path separator, never at a space, so the user sees where each name
// ends.
void TForm2Test::resultBoxBreaksAPathOnlyAfterASeparator()
{
    const fs::path nested = *folder / "katalog z odstępami" / "drugi katalog z odstępami";
    fs::create_directories(nested);
    const fs::path source = nested / "mój plik z odstępami.txt";
    WriteFile(source, ToBytes("abc"));
    ui.EdtNazwaPliku->setText(Q(source));

    std::vector<QString> brokenLines;  // each line that a break ends, but for a paragraph's last
    clickAndHandle(ui.Button2, [&](QWidget* box) {
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // Laid out as the label lays it out: its font, its width, word wrap.
        for (const QString& paragraph : label->text().split(u'\n')) {
            QTextLayout layout(paragraph, label->font());
            layout.setTextOption(QTextOption(Qt::AlignLeft));
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(label->contentsRect().width());
            layout.endLayout();
            for (int i = 0; i + 1 < layout.lineCount(); ++i)
                brokenLines.push_back(paragraph.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()));
        }
        PressOk(box);
    });
    QVERIFY2(!brokenLines.empty(), "the paths fit the box: no break to check");
    for (const QString& line : brokenLines)
        QVERIFY2(line.endsWith(u'/'), qPrintable(line));
    QCOMPARE(form->TaskDialog1.Text,
             QStringLiteral("Zaszyfrowano plik : ") + Q(source) + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("Nowy zaszyfrowany plik to : ") + Q(source) + QStringLiteral(".enc"));
}

void TForm2Test::missingPathShowsTheCommandsMessage_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("path");  // relative to the folder; "" is the empty path
    for (const auto& row : window_cases::kMissingPaths)
        QTest::newRow(row.name) << row.encrypt << QString::fromUtf8(row.path);
    // Linux only: Wine makes no symbolic links for the Windows window's driver.
    QTest::newRow("encrypt_dangling_link") << true << QStringLiteral("dangling");
    QTest::newRow("decrypt_dangling_link") << false << QStringLiteral("dangling");
}

void TForm2Test::missingPathShowsTheCommandsMessage()
{
    QFETCH(bool, encrypt);
    QFETCH(QString, path);
    fs::create_directory(*folder / "katalog");
    fs::create_symlink(*folder / "gone", *folder / "dangling");
    const auto before = folder->entries();
    ui.EdtNazwaPliku->setText(path.isEmpty() ? QString() : Q(*folder / path.toStdString()));
    ui.EdtHaslo->clear();  // the path is tested before the key is looked at

    const ShownDialog shown = clickAndHandle(encrypt ? ui.Button2 : ui.Button3);
    QCOMPARE(shown.text, encrypt ? QStringLiteral("Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...")
                                 : QStringLiteral("Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ..."));
    QCOMPARE(shown.title, ApplicationTitle());
    QCOMPARE(shown.icon, QMessageBox::NoIcon);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(shown.position, CentredOn(form.get(), shown.frameSize));
    QCOMPARE(folder->entries(), before);
    QVERIFY(form->TaskDialog1.Text.isEmpty());
}

// The program's own set-up (PrepareProcess, in initTestCase) makes a reader
// that goes away a write error, not the end of the window.
void TForm2Test::pipeTargetWhoseReaderLeavesShowsTheErrorAndTheWindowStays()
{
    // More than the pipe holds, so that the window still writes once the reader is gone.
    WriteFile(*folder / "a.bin", RandomBytes(3 * kFileChunkSize, 5));
    QCOMPARE(mkfifo((*folder / "a.bin.enc").c_str(), 0600), 0);
    const auto before = folder->entries();
    ui.EdtNazwaPliku->setText(Q(*folder / "a.bin"));
    const LeavingReader reader(*folder / "a.bin.enc", 1000);

    const ShownDialog error = clickAndHandle(ui.Button2);
    QCOMPARE(error.text, QStringLiteral("Stream write error: Broken pipe."));
    QCOMPARE(error.icon, QMessageBox::Critical);
    QVERIFY(form->isVisible());
    QCOMPARE(folder->entries(), before);
    QVERIFY(form->TaskDialog1.Text.isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(ui.Button2->isEnabled());
}

void TForm2Test::errorBoxShowsTheMessageByTheFullStopRule_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("shown");
    for (const auto& row : window_cases::kErrorBoxes)
        QTest::newRow(row.name) << QString::fromUtf8(row.file)
                                << QByteArray(row.content.data(), static_cast<qsizetype>(row.content.size()))
                                << QString::fromUtf8(row.key) << row.encrypt << QString::fromUtf8(row.shown);
}

void TForm2Test::errorBoxShowsTheMessageByTheFullStopRule()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(bool, encrypt);
    QFETCH(QString, shown);
    const fs::path source = *folder / file.toStdString();
    WriteFile(source, Bytes(content.begin(), content.end()));
    if (shown.isEmpty()) {
        // The cipher's own message, whose system part is the system's wording.
        try {
            const std::u16string path = U16(source);
            (encrypt ? XorEncryptFile : XorDecryptFile)(path, path.substr(0, path.size() - 4) + u".dec", u"1", {},
                                                        nullptr, nullptr, ExistingTarget::Replace);
        } catch (const Exception& error) {
            shown = QString::fromUtf8(error.what());
        }
        QVERIFY(!shown.isEmpty() && shown.back() > u'.');
        shown += u'.';
    }
    ui.EdtNazwaPliku->setText(Q(source));
    ui.EdtHaslo->setText(key);

    const ShownDialog error = clickAndHandle(encrypt ? ui.Button2 : ui.Button3);
    QCOMPARE(error.text, shown);
    QCOMPARE(error.title, ApplicationTitle());
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(error.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(error.owner == form.get());
    QCOMPARE(ReadFile(source), Bytes(content.begin(), content.end()));
    QCOMPARE(folder->entries(), std::vector<std::string>{file.toStdString()});
    // The window is as it was, and usable.
    QVERIFY(form->TaskDialog1.Text.isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(ui.EdtNazwaPliku->text(), Q(source));
    QVERIFY(ui.Button2->isEnabled() && ui.Button3->isEnabled());
}

void TForm2Test::handlerErrorStopsAtTheHandlerAndShowsInTheErrorBox_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("shown");
    QTest::newRow("std::exception") << QStringLiteral("std::runtime_error") << QStringLiteral("Stream read error.");
    QTest::newRow("std::bad_alloc") << QStringLiteral("std::bad_alloc") << QStringLiteral("Out of memory.");
    QTest::newRow("anything else") << QStringLiteral("int") << QStringLiteral("Unknown exception.");
    // Its text cannot be built: the box still tells that the command failed.
    QTest::newRow("a message that is not UTF-8") << QStringLiteral("not UTF-8") << QStringLiteral("");
    QTest::newRow("a cancelled run: no box") << QStringLiteral("EAbort") << QString();
}

void TForm2Test::handlerErrorStopsAtTheHandlerAndShowsInTheErrorBox()
{
    QFETCH(QString, thrown);
    QFETCH(QString, shown);
    FailingHandler handler{form.get(), thrown};
    QPushButton button;
    connect(&button, &QPushButton::clicked, &button, Guarded(form.get(), &handler, &FailingHandler::Run));
    const QWidget* grabberUnderTheBox = form.get();
    ModalDialog dialog([&](QWidget* box) {
        grabberUnderTheBox = QWidget::mouseGrabber();
        PressOk(box);
    });
    // click() emits the signal directly, with no event and so no
    // TApplication::notify on the way: an exception that got past the
    // handler's own catch would reach this test.
    button.click();
    QCOMPARE(dialog.fired(), !shown.isNull());
    if (!dialog.fired())
        return;
    QCOMPARE(dialog.shown().text, shown);
    QCOMPARE(dialog.shown().title, ApplicationTitle());
    QCOMPARE(dialog.shown().icon, QMessageBox::Critical);
    QCOMPARE(dialog.shown().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(!grabberUnderTheBox, "the mouse was still grabbed under the error box");
}

void TForm2Test::everyBoxIsOwnedByTheWindowWhateverWindowIsActive_data()
{
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QMessageBox::Icon>("icon");  // tells which box came up
    QTest::newRow("result dialog") << true << QStringLiteral("1") << QMessageBox::Information;
    QTest::newRow("missing-path box") << false << QStringLiteral("1") << QMessageBox::NoIcon;
    QTest::newRow("error box") << true << QString() << QMessageBox::Critical;
}

void TForm2Test::everyBoxIsOwnedByTheWindowWhateverWindowIsActive()
{
    QFETCH(bool, existingFile);
    QFETCH(QString, key);
    QFETCH(QMessageBox::Icon, icon);
    WriteFile(*folder / "a.txt", ToBytes("abc"));
    ui.EdtNazwaPliku->setText(existingFile ? Q(*folder / "a.txt") : QString());
    ui.EdtHaslo->setText(key);
    // The user turned to another window while the command worked.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    ModalDialog dialog({}, ModalDialog::Wanted::NoProgress);
    ui.Button2->click();
    QVERIFY(dialog.fired());
    QCOMPARE(dialog.shown().icon, icon);
    QVERIFY(dialog.shown().owner == form.get());
}

void TForm2Test::pastedTextBeyondQtsDefaultLimitIsKeptWholeAndUsed()
{
    // 100,000 printable characters; QLineEdit's own default limit is 32767.
    QString text;
    for (std::uint8_t byte : RandomBytes(100'000, 11))
        text += QChar(u'!' + byte % 94);
    QGuiApplication::clipboard()->setText(text);
    for (QLineEdit* edit : {ui.EdtNazwaPliku, ui.EdtHaslo}) {
        edit->clear();
        edit->setFocus();
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text().size(), text.size());
        QVERIFY(edit->text() == text);
    }

    // Longer than the key, so that every key character is used.
    const Bytes content = RandomBytes(250'000, 12);
    WriteFile(*folder / "duzy.bin", content);
    ui.EdtNazwaPliku->setText(Q(*folder / "duzy.bin"));
    QCOMPARE(clickAndHandle(ui.Button2).title, QStringLiteral("Informacja"));
    QVERIFY(ReadFile(*folder / "duzy.bin.enc") == ExpectedEncryptedFile(content, text.toStdU16String()));
}

void TForm2Test::runningCommandStopsOnCancelOrClose_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("closeWindow");  // else the progress dialog's Cancel button
    for (const auto& row : window_cases::kCancels)
        QTest::newRow(row.name) << row.encrypt << row.byClosing;
}

void TForm2Test::runningCommandStopsOnCancelOrClose()
{
    QFETCH(bool, encrypt);
    QFETCH(bool, closeWindow);
    const fs::path source = *folder / "strumien.enc";
    QCOMPARE(mkfifo(source.c_str(), 0600), 0);
    const fs::path target = *folder / (encrypt ? "strumien.enc.enc" : "strumien.dec");
    WriteFile(target, ToBytes("poprzednia zawartość"));
    const auto before = folder->entries();
    ui.EdtNazwaPliku->setText(Q(source));
    // Base64 digits, so that decrypting takes them too.
    FifoFeeder feeder(source, Bytes(64 * 1024, 'Q'));

    QString label;
    bool busyBar = false;
    QString cancelText;
    bool otherCommandStarted = true;
    std::optional<ModalDialog> afterwards;  // any dialog once the run was stopped
    const ShownDialog shown = clickAndHandle(
        encrypt ? ui.Button2 : ui.Button3,
        [&](QWidget* widget) {
            // The run ends only once its source does; also when a check below fails.
            const auto stopFeeding = qScopeGuard([&] { feeder.Stop(); });
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            QVERIFY(progress);
            label = progress->labelText();
            const auto* bar = progress->findChild<QProgressBar*>();
            QVERIFY(bar);
            busyBar = bar->minimum() == 0 && bar->maximum() == 0;
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            cancelText = cancel->text();

            // No other command starts meanwhile: with the path field empty, one
            // would open the missing-path box or the file dialog at once.
            ui.EdtNazwaPliku->clear();
            {
                ModalDialog other;
                for (QAbstractButton* button : {ui.Button1, ui.Button2, ui.Button3})
                    button->click();
                otherCommandStarted = other.fired();
            }

            if (closeWindow)
                form->close();
            else
                QTest::mouseClick(cancel, Qt::LeftButton);
            afterwards.emplace();
        },
        ModalDialog::Wanted::AnyDialog);
    QCOMPARE(shown.className, QStringLiteral("QProgressDialog"));
    QCOMPARE(shown.title, ApplicationTitle());
    QVERIFY(shown.owner == form.get());
    // What is done to which file, and the whole MiB read: the size is unknown.
    const QString action = encrypt ? QStringLiteral("Szyfrowanie") : QStringLiteral("Deszyfrowanie");
    QVERIFY2(QRegularExpression(QStringLiteral("^%1: strumien\\.enc\n\\d+ MiB$").arg(action)).match(label).hasMatch(),
             qPrintable(label));
    QVERIFY2(busyBar, "a source of unknown size shows a busy bar");
    QCOMPARE(cancelText, QStringLiteral("Anuluj"));
    QVERIFY(!otherCommandStarted);

    QVERIFY(afterwards);
    QVERIFY2(!afterwards->fired(),
             qPrintable(afterwards->shown().className + QStringLiteral(": ") + afterwards->shown().text));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(form->isVisible(), !closeWindow);
    QCOMPARE(ReadFile(target), ToBytes("poprzednia zawartość"));
    QCOMPARE(folder->entries(), before);
    QVERIFY(form->TaskDialog1.Text.isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TForm2Test::failureAfterTheProgressDialogShowsOnceTheWindowIsUsable_data()
{
    QTest::addColumn<QString>("shown");
    for (const auto& row : window_cases::kFailuresAfterProgress)
        QTest::newRow(row.name) << QString::fromUtf8(row.shown);
}

void TForm2Test::failureAfterTheProgressDialogShowsOnceTheWindowIsUsable()
{
    QFETCH(QString, shown);
    // A source that lasts until the test has seen the progress dialog, then
    // ends in a byte that is no UTF-8.
    const fs::path source = *folder / "strumien.enc";
    QCOMPARE(mkfifo(source.c_str(), 0600), 0);
    const auto before = folder->entries();
    ui.EdtNazwaPliku->setText(Q(source));
    ui.EdtHaslo->setText(QStringLiteral("1"));
    FifoFeeder feeder(source, Bytes(64 * 1024, 'Q'));

    bool progressGone = false;
    bool windowEnabled = false;
    bool cursorRestored = false;
    ModalDialog errorBox(
        [&](QWidget* box) {
            progressGone = true;
            for (QWidget* widget : QApplication::topLevelWidgets())
                progressGone = progressGone && !(qobject_cast<QProgressDialog*>(widget) && widget->isVisible());
            windowEnabled = ui.PageControl1->isEnabled() && ui.EdtNazwaPliku->isEnabled();
            cursorRestored = !QGuiApplication::overrideCursor();
            PressOk(box);
        },
        "QMessageBox");
    const ShownDialog progress = clickAndHandle(
        ui.Button3, [&](QWidget*) { feeder.Stop(Bytes{0xFF}); }, ModalDialog::Wanted::AnyDialog);
    QCOMPARE(progress.className, QStringLiteral("QProgressDialog"));
    QVERIFY(errorBox.fired());
    QCOMPARE(errorBox.shown().text, shown);
    QCOMPARE(errorBox.shown().icon, QMessageBox::Critical);
    QVERIFY2(progressGone, "the progress dialog was still up under the error box");
    QVERIFY2(windowEnabled, "the window was still disabled under the error box");
    QVERIFY2(cursorRestored, "the busy cursor was still on under the error box");
    QVERIFY(form->isVisible());
    QCOMPARE(folder->entries(), before);
}

void TForm2Test::closeRequestFromTheWindowSystemCancelsTheRunAndCloses()
{
    // A regular file whose encryption lasts seconds: 1 GiB, sparse.
    const fs::path source = *folder / "duzy.bin";
    WriteFile(source, {});
    fs::resize_file(source, std::uintmax_t(1) << 30);
    WriteFile(*folder / "duzy.bin.enc", ToBytes("poprzednia zawartość"));
    const auto before = folder->entries();
    ui.EdtNazwaPliku->setText(Q(source));
    // Under a real window manager (close_box_test.sh) the request comes from
    // it, as the title bar's close box sends it; elsewhere from Qt's window
    // system interface, the road every platform's close request takes.
    const bool byWindowManager = qEnvironmentVariableIsSet("ZAMKOWNIK_TEST_CLOSE_WITH_WMCTRL");

    std::optional<ModalDialog> afterwards;
    QString label;
    const ShownDialog shown = clickAndHandle(
        ui.Button2,
        [&](QWidget* widget) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            QVERIFY(progress);
            // The percentage, once the run has said the source's size.
            QTRY_VERIFY(progress->labelText().endsWith(u'%'));
            label = progress->labelText();
            if (byWindowManager) {
                const QString window = QStringLiteral("0x%1").arg(form->winId(), 0, 16);
                QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"),
                                           {QStringLiteral("-i"), QStringLiteral("-c"), window}),
                         0);
            } else {
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                    form->windowHandle());
            }
            // The window manager's request comes in its own time: until then the
            // progress dialog stays, and only a box after it would be wrong.
            afterwards.emplace(std::function<void(QWidget*)>(), "QMessageBox");
        },
        ModalDialog::Wanted::AnyDialog);
    QCOMPARE(shown.className, QStringLiteral("QProgressDialog"));
    // What is done to which file, and the percentage: the size is known.
    QVERIFY2(QRegularExpression(QStringLiteral("^Szyfrowanie: duzy\\.bin\n\\d+%$")).match(label).hasMatch(),
             qPrintable(label));
    QVERIFY(afterwards);
    QVERIFY2(!afterwards->fired(),
             qPrintable(afterwards->shown().className + QStringLiteral(": ") + afterwards->shown().text));
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(ReadFile(*folder / "duzy.bin.enc"), ToBytes("poprzednia zawartość"));
    QCOMPARE(folder->entries(), before);
}

namespace {

// What the window manager lets the user do with a window (its
// _NET_WM_ALLOWED_ACTIONS, as xprop prints them); empty until it manages it.
QString AllowedActions(const QWidget* window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    if (!xprop.waitForFinished() || xprop.exitCode() != 0)
        return {};
    const QString printed = QString::fromUtf8(xprop.readAllStandardOutput());
    return printed.contains(QStringLiteral("_NET_WM_ACTION_")) ? printed : QString();
}

}  // namespace

// Under a real window manager (openbox, close_box_test.sh): neither a
// message box nor the progress dialog can be maximised. (openbox offers
// minimising for every window, whatever the window says.)
void TForm2Test::dialogsOfferNoMaximising()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X display with a window manager (close_box_test.sh)");
    QStringList actions;  // of the missing-path box, then of the progress dialog
    const auto readActions = [&](QWidget* dialog) {
        QTRY_VERIFY(!AllowedActions(dialog).isEmpty());
        actions << AllowedActions(dialog);
    };
    clickAndHandle(ui.Button2, [&](QWidget* box) {
        readActions(box);
        PressOk(box);
    });

    const fs::path source = *folder / "strumien.enc";
    QCOMPARE(mkfifo(source.c_str(), 0600), 0);
    ui.EdtNazwaPliku->setText(Q(source));
    FifoFeeder feeder(source, Bytes(64 * 1024, 'Q'));
    clickAndHandle(
        ui.Button2,
        [&](QWidget* progress) {
            const auto stopFeeding = qScopeGuard([&] { feeder.Stop(); });
            readActions(progress);
            progress->findChild<QPushButton*>()->click();
        },
        ModalDialog::Wanted::AnyDialog);

    QCOMPARE(actions.size(), 2);
    for (const QString& allowed : actions)
        QVERIFY2(!allowed.contains(QStringLiteral("MAXIMIZE")), qPrintable(allowed));
}

// Each size listed in app/resources/icon-sizes.txt is in the window's
// resources, rendered at that size, and in the window's icon.
void TForm2Test::windowIconHasEveryRenderedSize()
{
    QList<QSize> expected;
    for (int size : {ZAMKOWNIK_ICON_SIZES}) {
        const QString file = QStringLiteral(":/icons/Zamkownik-%1.png").arg(size);
        QCOMPARE(QImage(file).size(), QSize(size, size));
        expected << QSize(size, size);
    }
    QCOMPARE(form->windowIcon().availableSizes(), expected);
}

void TForm2Test::droppingOneLocalFileFillsThePath_data()
{
    QTest::addColumn<QStringList>("urls");  // "{dir}" stands for the test's folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("page");  // shown after the drop: 0 "Szyfrowanie", 1 "Deszyfrowanie"
    for (const auto& row : window_cases::kDrops) {
        QStringList urls;
        for (const char* file : row.files)
            if (file)
                urls << QStringLiteral("file://{dir}/") + QString::fromUtf8(file);
        QTest::newRow(row.name) << urls << row.accepted << row.page;
    }
    // Linux only: what a drag carries besides local files, which Windows'
    // WM_DROPFILES never does, a symbolic link and a FIFO, which Wine cannot make.
    QTest::newRow("a_link_to_a_file") << QStringList{QStringLiteral("file://{dir}/link")} << true << 0;
    // What the commands take, the drop takes: a FIFO too.
    QTest::newRow("a_fifo") << QStringList{QStringLiteral("file://{dir}/fifo")} << true << 0;
    QTest::newRow("a_web_address") << QStringList{QStringLiteral("https://example.org/plik.txt")} << false << 1;
    QTest::newRow("plain_text") << QStringList{} << false << 1;
}

void TForm2Test::droppingOneLocalFileFillsThePath()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, accepted);
    QFETCH(int, page);
    for (const char* name : window_cases::kDroppableFiles)
        WriteFile(*folder / name, ToBytes("x"));
    fs::create_directory(*folder / "katalog");
    fs::create_symlink(*folder / "plik.txt", *folder / "link");
    QCOMPARE(mkfifo((*folder / "fifo").c_str(), 0600), 0);
    QMimeData data;
    QList<QUrl> list;
    for (QString url : urls)
        list << QUrl(url.replace(QStringLiteral("{dir}"), Q(folder->path())));
    if (list.isEmpty())
        data.setText(Q(*folder / "plik.txt"));
    else
        data.setUrls(list);
    ui.EdtNazwaPliku->setText(QStringLiteral("poprzednia"));
    // An accepted drop starts on the other page, a refused one must stay on its own.
    ui.PageControl1->setCurrentIndex(accepted ? 1 - page : page);

    // The fields leave drops to the window, so a drop over them lands there too.
    QVERIFY(form->acceptDrops());
    QVERIFY(!ui.EdtNazwaPliku->acceptDrops());
    QVERIFY(!ui.EdtHaslo->acceptDrops());
    const QPoint over = ui.EdtNazwaPliku->geometry().center();
    QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDragMoveEvent move(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &move);
    QCOMPARE(move.isAccepted(), accepted);
    QDropEvent drop(QPointF(over), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);

    QCOMPARE(ui.EdtNazwaPliku->text(),
             accepted ? Q(*folder / urls[0].section(u'/', -1).toStdString()) : QStringLiteral("poprzednia"));
    QCOMPARE(ui.EdtHaslo->text(), QStringLiteral("7294"));
    QCOMPARE(ui.PageControl1->currentIndex(), page);
}

void TForm2Test::browseConfirmFillsTheFullPath()
{
    WriteFile(*folder / "wybrany.txt", ToBytes("x"));
    WriteFile(*folder / "poprzedni.txt", ToBytes("x"));
    // A file in another folder than the executable's.
    ui.EdtNazwaPliku->setText(Q(*folder / "poprzedni.txt"));
    ui.EdtHaslo->setText(QStringLiteral("klucz"));
    ui.PageControl1->setCurrentIndex(1);
    QString directory;
    QString fileNameBox;
    clickAndHandle(ui.Button1, [&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY(dialog);
        directory = dialog->directory().absolutePath();
        fileNameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        // As a user would: click into the file-name box (which also drops the
        // selection Qt made from its first text), type the name, press Enter.
        QApplication::setActiveWindow(dialog);
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        nameBox->setFocus();
        nameBox->setText(Q(*folder / "wybrany.txt"));
        QTest::keyClick(nameBox, Qt::Key_Return);
    });
    QCOMPARE(directory, QCoreApplication::applicationDirPath());
    QCOMPARE(fileNameBox, Q(*folder / "poprzedni.txt"));
    QCOMPARE(ui.EdtNazwaPliku->text(), Q(*folder / "wybrany.txt"));
    QCOMPARE(ui.EdtHaslo->text(), QStringLiteral("klucz"));
    QCOMPARE(ui.PageControl1->currentIndex(), 1);
}

void TForm2Test::browseCancelChangesNothing()
{
    for (const QString& text :
         {QString(), QStringLiteral("  \"ścieżka z odstępami\" "), QStringLiteral("/inny/katalog/plik.txt")}) {
        ui.EdtNazwaPliku->setText(text);
        QString directory;
        QString fileNameBox;
        clickAndHandle(ui.Button1, [&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            directory = dialog->directory().absolutePath();
            fileNameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            nameBox->setText(QStringLiteral("coś innego"));
            QTest::keyClick(nameBox, Qt::Key_Escape);
        });
        QCOMPARE(directory, QCoreApplication::applicationDirPath());
        QCOMPARE(fileNameBox, text);
        QCOMPARE(ui.EdtNazwaPliku->text(), text);
    }
}

void TForm2Test::browseListsAndPicksHiddenFiles()
{
    WriteFile(*folder / "widoczny.txt", ToBytes("x"));
    WriteFile(*folder / ".ukryty", ToBytes("x"));
    clickAndHandle(ui.Button1, [&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY(dialog);
        // The dialog starts in the executable's folder, which the tests leave
        // alone: the user goes to the folder with the files first.
        dialog->setDirectory(Q(folder->path()));
        auto* view = dialog->findChild<QAbstractItemView*>(
            dialog->viewMode() == QFileDialog::Detail ? QStringLiteral("treeView") : QStringLiteral("listView"));
        QVERIFY(view);
        QTRY_COMPARE(Listed(view), (QStringList{QStringLiteral(".ukryty"), QStringLiteral("widoczny.txt")}));

        // Clicked in the list, then Enter.
        const QModelIndexList hidden = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                            Qt::DisplayRole, QStringLiteral(".ukryty"));
        QCOMPARE(hidden.size(), 1);
        QApplication::setActiveWindow(dialog);
        view->scrollTo(hidden.constFirst());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(hidden.constFirst()).center());
        QTest::keyClick(view, Qt::Key_Return);
    });
    QCOMPARE(ui.EdtNazwaPliku->text(), Q(*folder / ".ukryty"));
}

void TForm2Test::browseOpensWithTheSameUsableLayoutEveryTime()
{
    // "plain text document" and "PDF document" are wider than Qt's default
    // type column.
    WriteFile(*folder / "raport kwartalny.txt", ToBytes("x"));
    WriteFile(*folder / "raport.pdf", ToBytes("%PDF-1.4"));
    for (int opening = 1; opening <= 2; ++opening) {
        clickAndHandle(ui.Button1, [&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            QVERIFY(dialog);
            dialog->setDirectory(Q(folder->path()));
            QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
            QCOMPARE(dialog->size(), kBrowseDialogSize);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            QTRY_COMPARE(Listed(view).size(), 2);
            // Size, type and date are whole; the name column takes the rest,
            // with no scrolling sideways.
            const QHeaderView* header = view->header();
            for (int column = 1; column <= 3; ++column) {
                QTRY_VERIFY2(header->sectionSize(column) >=
                                 static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                             qPrintable(view->model()->headerData(column, Qt::Horizontal).toString()));
                QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
            }
            QCOMPARE(header->length(), view->viewport()->width());
            // As a user might leave it: a list, small, a column narrowed.
            dialog->setViewMode(QFileDialog::List);
            dialog->resize(300, 200);
            dialog->reject();
        });
        // Closed, the columns are the user's to resize again, in the settings
        // that other programs read too.
        const QHeaderView* header = form->OpenDialog1->findChild<QTreeView*>(QStringLiteral("treeView"))->header();
        for (int column = 0; column < header->count(); ++column)
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
        // The next start of the program: a new window, whose dialog reads
        // what the last one saved.
        form.reset();
        form = std::make_unique<TForm2>();
        ui = ControlsOf(*form);
        Form2 = form.get();
        form->show();
    }
}

void TForm2Test::qtsOwnDialogsSpeakTheUsersLanguage_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<QStringList>("texts");  // the browse dialog's "Look in", "Open", "Cancel"
    QTest::newRow("Polish") << QLocale::Polish
                            << QStringList{QStringLiteral("Szukaj w:"), QStringLiteral("&Otwórz"),
                                           QStringLiteral("Anuluj")};
    QTest::newRow("C") << QLocale::C
                       << QStringList{QStringLiteral("Look in:"), QStringLiteral("&Open"), QStringLiteral("Cancel")};
}

void TForm2Test::qtsOwnDialogsSpeakTheUsersLanguage()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QStringList, texts);
    if (QLocale().language() != language)
        QSKIP("runs where LANG names this language (the ctest entries window_tests and window_tests_polish)");
    QStringList shown;
    clickAndHandle(ui.Button1, [&](QWidget* dialog) {
        const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        shown << dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()
              << buttons->button(QDialogButtonBox::Open)->text() << buttons->button(QDialogButtonBox::Cancel)->text();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QCOMPARE(shown, texts);
}

void TForm2Test::applicationIsNamedAfterItsDesktopEntry()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(ZAMKOWNIK_PROGRAM_ID));
    // WM_CLASS's class, whatever the executable is called (here window_tests).
    QCOMPARE(QCoreApplication::applicationName(), QString::fromLatin1(kWindowClass));
}

void TForm2Test::applicationTitle_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("title");
    for (const auto& row : window_cases::kTitles)
        QTest::newRow(row.name) << QStringLiteral("/opt/v1.0/") + QString::fromUtf8(row.executable)
                                << QString::fromUtf8(row.title);
}

void TForm2Test::applicationTitle()
{
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFromPath(executable), title);
}

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TForm2Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "TForm2Test.moc"
