#include "CommandRunnerDialog.h"

#include "Application.h"
#include "Dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QProgressDialog>

#include <utility>

namespace {

// The busy cursor, while a command works on its files and nothing else shows
// it; restored on every path, before any dialog comes up.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

constexpr std::chrono::milliseconds kProgressRefresh{100};

QString FromU16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CommandRunnerDialog::CommandRunnerDialog(QWidget* owner, Command command, std::u16string source,
                                         CommandRunner::Clock clock)
    : owner_(owner),
      command_(command),
      source_(std::move(source)),
      clock_(std::move(clock))
{
    delay_.setSingleShot(true);
    ticker_.setInterval(kProgressRefresh);
    QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { RunGuarded(owner_, [this] { ShowProgress(); }); });
}

CommandRunnerDialog::~CommandRunnerDialog()
{
    CloseProgressDialog();
}

void CommandRunnerDialog::Run(CommandRunner::Routine routine)
{
    std::optional<BusyCursor> busy(std::in_place);
    QObject::connect(&delay_, &QTimer::timeout, &delay_, [this, &busy] {
        RunGuarded(owner_, [&] {
            busy.reset();
            ShowProgressDialog();
        });
    });
    // Posted: the loop quits on the GUI thread, once it runs.
    runner_.emplace(
        std::move(routine), [this] { QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection); },
        clock_);
    delay_.start(runner_->UntilProgressDialog());
    loop_.exec();
    // The loop also ends when the program quits, with the worker still busy.
    if (!runner_->Ended())
        runner_->Cancel();

    delay_.stop();
    ticker_.stop();
    CloseProgressDialog();
    busy.reset();
    runner_->Finish();
}

void CommandRunnerDialog::Cancel()
{
    if (runner_)
        runner_->Cancel();
    delay_.stop();
    ticker_.stop();
    if (dialog_)
        dialog_->hide();
}

void CommandRunnerDialog::ShowProgressDialog()
{
    // Qt's own delay (minimumDuration) is not used: it is shown here, now.
    dialog_ = std::make_unique<QProgressDialog>(owner_, kDialogFlags);
    // Not modal: Qt drops a close request to a window that a modal dialog
    // blocks, and closing the window must cancel the run. The window takes
    // no input all the same: its controls are disabled while the dialog is up.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setWindowTitle(ApplicationTitle());
    dialog_->setCancelButtonText(FromU16(kCancelButtonText));
    // Stays as it is until the run ends, whatever the bar shows.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    // A bar of its own, set directly: QProgressDialog::setValue would also
    // handle events of its own accord, and show or reset the dialog.
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);  // the label says how far the run has come
    dialog_->setBar(bar_);
    // The Cancel button, Esc and closing the dialog all emit canceled; the
    // dialog hides itself.
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] { runner_->Cancel(); });
    ShowProgress();
    focusBeforeDialog_ = QApplication::focusWidget();
    DisableControls();
    dialog_->show();
    ticker_.start();
}

void CommandRunnerDialog::DisableControls()
{
    // Not the window itself: that would disable its dialogs, which are its
    // children, the progress dialog among them.
    for (QWidget* control : owner_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow() || !control->isEnabled())
            continue;
        control->setEnabled(false);
        disabled_.push_back(control);
    }
}

void CommandRunnerDialog::ShowProgress()
{
    // Only when it changes: a new text lays the dialog out again.
    if (const QString text = LabelText(ProgressDialogText(command_, source_, runner_->State()));
        text != dialog_->labelText()) {
        dialog_->setLabelText(text);
        // A size of its own, growing with its text only: a window manager
        // offers no maximising for it (openbox ignores the window flags' word).
        dialog_->setFixedSize(dialog_->size().expandedTo(dialog_->sizeHint()));
    }
    const std::optional<int> percent = runner_->Percent();
    if (!percent) {
        bar_->setRange(0, 0);  // a busy indicator
        return;
    }
    bar_->setRange(0, 100);
    bar_->setValue(*percent);
}

void CommandRunnerDialog::CloseProgressDialog()
{
    if (!dialog_)
        return;
    dialog_.reset();
    for (const QPointer<QWidget>& control : disabled_)
        if (control)
            control->setEnabled(true);
    disabled_.clear();
    if (focusBeforeDialog_)
        focusBeforeDialog_->setFocus();
}
