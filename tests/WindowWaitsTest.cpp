// The window while its run waits on a pipe that sends nothing: "Anuluj" and
// the close box end the wait at once, and an ending signal ends the program
// with nothing left behind, whichever of its threads it reaches, on a file
// system without unnamed files.
#include "Application.h"
#include "FormControls.h"
#include "ModalDialog.h"
#include "ProcessSetup.h"
#include "ProgressClock.h"
#include "SystemFiles.h"
#include "TestFiles.h"
#include "Unit2.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

constexpr char kRunUntilSignal[] = "--run-until-signal";

// The child's part of signalEndsTheRunAndLeavesNothing: the window, as the
// program sets it up, encrypting source until a signal ends it.
int RunUntilSignal(const char* source)
{
    PrepareProcess();
    TForm2 window;
    Form2 = &window;
    window.show();
    const FormControls ui = ControlsOf(window);
    ui.EdtNazwaPliku->setText(QString::fromLocal8Bit(source));
    ui.EdtHaslo->setText(QStringLiteral("k"));
    ui.Button2->click();
    return 3;  // the run ended without the signal
}

}  // namespace

class WindowWaitsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopEndsAWaitForData_data();
    void stopEndsAWaitForData();
    void signalEndsTheRunAndLeavesNothing_data();
    void signalEndsTheRunAndLeavesNothing();

private:
    QTemporaryDir home;
    std::unique_ptr<TForm2> form;
    FormControls ui{};  // form's
    std::unique_ptr<TemporaryFolder> folder;
};

// The window keeps the file dialog's settings under HOME: a folder of this
// run, in Qt's test mode.
void WindowWaitsTest::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void WindowWaitsTest::init()
{
    folder = std::make_unique<TemporaryFolder>();
    form = std::make_unique<TForm2>(nullptr, ProgressDueAtOnce());
    ui = ControlsOf(*form);
    Form2 = form.get();
    form->show();
}

void WindowWaitsTest::cleanup()
{
    Form2 = nullptr;
    form.reset();
    folder.reset();
}

void WindowWaitsTest::stopEndsAWaitForData_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("closeWindow");  // else the progress dialog's "Anuluj"
    for (bool encrypt : {true, false}) {
        const char* command = encrypt ? "encrypt" : "decrypt";
        QTest::addRow("%s, Anuluj", command) << encrypt << false;
        QTest::addRow("%s, the close box", command) << encrypt << true;
    }
}

// A pipe with a writer that sends nothing: the run waits in its first read.
// The click returns only once the run has ended.
void WindowWaitsTest::stopEndsAWaitForData()
{
    QFETCH(bool, encrypt);
    QFETCH(bool, closeWindow);
    const fs::path source = *folder / "pusty.enc";
    QCOMPARE(mkfifo(source.c_str(), 0600), 0);
    const int writer = open(source.c_str(), O_RDWR | O_CLOEXEC);  // a writer that never writes
    QVERIFY(writer >= 0);
    const auto closeWriter = qScopeGuard([writer] { close(writer); });
    const auto before = folder->entries();
    ui.EdtNazwaPliku->setText(Q(source));
    ui.EdtHaslo->setText(QStringLiteral("k"));
    QPushButton* const button = encrypt ? ui.Button2 : ui.Button3;
    ui.PageControl1->setCurrentWidget(button->parentWidget());

    std::optional<ModalDialog> afterwards;  // any dialog once the run was stopped
    ModalDialog progress([&](QWidget* widget) {
        auto* dialog = qobject_cast<QProgressDialog*>(widget);
        if (closeWindow)
            form->close();
        else if (dialog && dialog->findChild<QPushButton*>())
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        afterwards.emplace();
    });
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(progress.fired());
    QCOMPARE(progress.shown().className, QStringLiteral("QProgressDialog"));
    QVERIFY(afterwards);
    QVERIFY2(!afterwards->fired(),
             qPrintable(afterwards->shown().className + QStringLiteral(": ") + afterwards->shown().text));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(form->isVisible(), !closeWindow);
    QCOMPARE(folder->entries(), before);
    if (closeWindow)
        return;

    // Usable again: the next command runs, here to its missing-path message,
    // which needs no file work that a loaded machine could make slow.
    afterwards.reset();
    ui.EdtNazwaPliku->setText(Q(*folder / "brak.txt"));
    ui.PageControl1->setCurrentWidget(ui.Button2->parentWidget());
    ModalDialog missing;
    QTest::mouseClick(ui.Button2, Qt::LeftButton);
    QVERIFY(missing.fired());
    QCOMPARE(missing.shown().className, QStringLiteral("QMessageBox"));
    QCOMPARE(folder->entries(), before);
}

void WindowWaitsTest::signalEndsTheRunAndLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("afterData");  // else as soon as the temporary file exists
    for (int signal : {SIGINT, SIGTERM}) {
        QTest::addRow("%s, at once", strsignal(signal)) << signal << false;
        QTest::addRow("%s, after data", strsignal(signal)) << signal << true;
    }
}

// The window's run goes on a thread of its own, and the result's writes on
// another: the signal may reach any of them. The window runs in a child
// process with every signal's default disposition back.
void WindowWaitsTest::signalEndsTheRunAndLeavesNothing()
{
#ifndef ZAMKOWNIK_NO_UNNAMED_FILES
    QSKIP("needs the library that hides unnamed files, which the sanitizer builds cannot preload");
#else
    QFETCH(int, signal);
    QFETCH(bool, afterData);
    const fs::path source = *folder / "strumien";
    QCOMPARE(mkfifo(source.c_str(), 0600), 0);

    const pid_t child = fork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int each = 1; each < NSIG; ++each)
            ::signal(each, SIG_DFL);
        setenv("LD_PRELOAD", ZAMKOWNIK_NO_UNNAMED_FILES, 1);
        execl("/proc/self/exe", "window_waits_tests", kRunUntilSignal, source.c_str(), nullptr);
        _exit(127);
    }
    QVERIFY(child > 0);
    const auto endChild = qScopeGuard([child] {
        int status;
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    });

    // The run under way: its source opened, its named temporary file made.
    int writer = -1;
    const auto closeWriter = qScopeGuard([&writer] {
        if (writer >= 0)
            close(writer);
    });
    const auto temporaryExists = [&] {
        for (const std::string& entry : folder->entries()) {
            if (entry.starts_with(".zamkownik-"))
                return true;
        }
        return false;
    };
    int status = 0;
    (void)WaitUntil(
        [&] {
            if (writer < 0)
                writer = open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until the run reads
            return (writer >= 0 && temporaryExists()) || waitpid(child, &status, WNOHANG) != 0;
        },
        [] { QTest::qWait(1); });
    QVERIFY2(writer >= 0 && temporaryExists(), "the window's run did not start");
    if (afterData) {
        const Bytes data(60000, 'x');
        QCOMPARE(write(writer, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }
    QCOMPARE(kill(child, signal), 0);
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit status %1").arg(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(folder->entries(), std::vector<std::string>{"strumien"});
#endif
}

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kRunUntilSignal) == 0)
        return RunUntilSignal(argv[2]);
    WindowWaitsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowWaitsTest.moc"
