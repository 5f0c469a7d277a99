/*
 * Builds the program's title from the executable's path, shapes error text for display, and shows
 * an exception that ended a handler in an error box. The application object sets up the icon, the
 * desktop ties and the translations. It also guards every event delivery with RunGuarded, so the
 * program keeps running after a handler throws.
 */
#include "Application.h"

#include "DesktopIntegration.h"
#include "Dialogs.h"
#include "Errors.h"

#include <QIcon>
#include <QLocale>
#include <QWidget>

#include <algorithm>
#include <new>

QString ApplicationTitleFromPath(const QString& executablePath)
{
#ifdef Q_OS_WIN
    // With no separator, lastIndexOf gives -1 and mid(0) keeps the whole path; "C:\Apps\ZAMEK.EXE"
    // gives "ZAMEK.EXE", then "ZAMEK", then "Zamek".
    const qsizetype separator = std::max(executablePath.lastIndexOf(u'\\'), executablePath.lastIndexOf(u'/'));
#else
    const qsizetype separator = executablePath.lastIndexOf(u'/');
#endif
    QString name = executablePath.mid(separator + 1);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    // The first character keeps its case: "zamek" stays "zamek", and an empty name gives an empty
    // title.
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    return ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
}

QString ErrorDisplayText(const QString& message)
{
    // A text ending in ")" or "," stays as it is, since both codes lie below that of ".".
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void ShowError(const QString& message)
{
    ShowMessageBox(ApplicationTitle(), ErrorDisplayText(message), QMessageBox::Critical, Placement::ByQt);
}

void ShowHandlerError(const std::exception_ptr& error)
{
    QString message;
    try {
        // Rethrown only to sort the error by type; the box comes after the catch blocks, once the
        // exception is done with.
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;  // the user stopped the run: nothing to tell
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& exception) {
        message = QString::fromUtf8(exception.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    // A button or a drag that grabbed the mouse would keep it from the box.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    ShowError(message);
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
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays true when the delivery throws, so that event counts as handled.
    bool result = true;
    RunGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
