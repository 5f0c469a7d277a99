/*
 * Adapts the commands' title rule and failure box to Qt. The title is built on UTF-16 strings with
 * Qt's lower-casing, and an exception that ended a handler becomes a FailureBox shown over its
 * owner. The application object sets up the window and guards each event delivery, reporting over
 * Form2.
 */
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
    // fromRawData wraps the view's characters without copying them, so the view needs to live only
    // until toLower has made its own string.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdU16String();
}

}  // namespace

QString ApplicationTitleFromPath(const QString& executablePath)
{
    return QString::fromStdU16String(::ApplicationTitleFromPath(executablePath.toStdU16String(), Lower));
}

QString ApplicationTitle()
{
    return ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
}

std::u16string ApplicationTitleU16()
{
    return ApplicationTitle().toStdU16String();
}

void ShowHandlerError(QWidget* owner, const std::exception_ptr& error) noexcept
{
    // Built before anything else, so that for an EAbort even a mouse grab is left untouched.
    const std::optional<Box> box = FailureBox(error, ApplicationTitleU16);
    if (!box)
        return;
    // The function is noexcept: an exception leaving it would end the program through
    // std::terminate.
    try {
        // A button or a drag that grabbed the mouse would keep it from the box.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        ShowBox(owner, *box);
    } catch (...) {
        // No memory even for the box: nothing more can be shown.
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // MAINICON: the window's and the taskbar's icon.
    QIcon icon;
    for (int size : {ZAMKOWNIK_ICON_SIZES})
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
