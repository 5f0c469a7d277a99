#include "Application.h"

#include "DesktopIntegration.h"
#include "Dialogs.h"
#include "ErrorDisplay.h"
#include "KeyFieldAccessibility.h"
#include "Unit2.h"

#include <QIcon>
#include <QLocale>
#include <QWidget>

namespace {

std::u16string Lower(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdU16String();
}

} // namespace

QString ApplicationTitleFromPath(const QString& executablePath)
{
    return QString::fromStdU16String(::ApplicationTitleFromPath(executablePath.toStdU16String(), Lower));
}

QString ApplicationTitle()
{
    return ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
}

void ShowError(QWidget* owner, const QString& message)
{
    const QString text = QString::fromStdU16String(ErrorDisplayText(message.toStdU16String()));
    ShowMessageBox(owner, ApplicationTitle(), text, QMessageBox::Critical, Placement::ByQt);
}

void ShowHandlerError(QWidget* owner, const std::exception_ptr& error) noexcept
{
    try {
        const std::optional<std::string> message = ErrorMessageOf(error);
        if (!message)
            return;  // the user stopped the run: nothing to tell
        // A button or a drag that grabbed the mouse would keep it from the box.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        ShowError(owner, QString::fromStdString(*message));
    } catch (...) {
        // No memory even for the box: nothing more can be shown.
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // MAINICON: the window's and the taskbar's icon.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/Zamkownik-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    TieToDesktopEntry();
    InstallQtTranslations(*this, QLocale());
    KeepPasswordTextOffTheAccessibilityBus();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = true;
    RunGuarded(Form2, [&] { result = QApplication::notify(receiver, event); });
    return result;
}
