#include "CommandRun.h"

#include "Application.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QProgressDialog>

#include <algorithm>
#include <optional>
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

} // namespace

int PercentDone(std::uint64_t done, std::uint64_t total) noexcept
{
    if (done >= total)
        return 100;
    constexpr std::uint64_t kExactBelow = std::numeric_limits<std::uint64_t>::max() / 100;
    if (total <= kExactBelow)
        return static_cast<int>(done * 100 / total);  // done < total: no overflow
    // Sizes beyond any file: near enough, and never 100 before the end.
    return static_cast<int>(std::min<std::uint64_t>(done / (total / 100), 99));
}

TCommandRun::TCommandRun(QWidget* owner, QString fileName) : owner_(owner), fileName_(std::move(fileName))
{
    delay_.setSingleShot(true);
    delay_.setInterval(kProgressDelay);
    ticker_.setInterval(kProgressRefresh);
    QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { RunGuarded([this] { ShowProgress(); }); });
}

TCommandRun::~TCommandRun()
{
    if (worker_.joinable()) {
        cancelled_ = true;
        stop_.Stop();
        worker_.join();
    }
}

void TCommandRun::Execute(Routine routine)
{
    std::optional<BusyCursor> busy(std::in_place);
    QObject::connect(&delay_, &QTimer::timeout, &delay_, [this, &busy] {
        RunGuarded([&] {
            busy.reset();
            ShowProgressDialog();
        });
    });
    delay_.start();

    worker_ = std::thread([this, routine = std::move(routine)] {
        try {
            routine([this](std::uint64_t done, std::optional<std::uint64_t> total) {
                done_ = done;
                total_ = total.value_or(kUnknownSize);
                return !cancelled_;
            }, &stop_);
        } catch (...) {
            error_ = std::current_exception();
        }
        finished_ = true;
        // Posted: the loop quits on the GUI thread, once it runs.
        QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop_.exec();
    // The loop also ends when the program quits, with the worker still busy.
    if (!finished_) {
        cancelled_ = true;
        stop_.Stop();
    }
    worker_.join();

    delay_.stop();
    ticker_.stop();
    dialog_.reset();
    busy.reset();
    if (error_)
        std::rethrow_exception(error_);
}

void TCommandRun::Cancel()
{
    cancelled_ = true;
    stop_.Stop();
    delay_.stop();
    ticker_.stop();
    if (dialog_)
        dialog_->cancel();
}

void TCommandRun::ShowProgressDialog()
{
    // Qt's own delay (minimumDuration) is not used: it is shown here, now.
    dialog_ = std::make_unique<QProgressDialog>(owner_);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setWindowTitle(ApplicationTitle());
    dialog_->setLabelText(fileName_);
    dialog_->setCancelButtonText(QStringLiteral("Anuluj"));
    // Stays as it is until the run ends, whatever the bar shows.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    // A bar of its own, set directly: QProgressDialog::setValue would also
    // handle events of its own accord, and show or reset the dialog.
    bar_ = new QProgressBar;
    dialog_->setBar(bar_);
    // The Cancel button, Esc and closing the dialog all emit canceled; the
    // dialog hides itself.
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] {
        cancelled_ = true;
        stop_.Stop();
    });
    ShowProgress();
    dialog_->show();
    ticker_.start();
}

void TCommandRun::ShowProgress()
{
    const std::uint64_t total = total_;
    if (total == kUnknownSize) {
        bar_->setRange(0, 0);  // a busy indicator
        return;
    }
    bar_->setRange(0, 100);
    bar_->setValue(PercentDone(done_, total));
}
