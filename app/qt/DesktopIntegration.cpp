#include "DesktopIntegration.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale)
{
    // qtbase holds the texts of Qt's widgets and dialogs; load() tries each
    // of the locale's UI languages, "pl_PL" then "pl" and so on.
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void TieToDesktopEntry()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(ZAMKOWNIK_PROGRAM_ID));
    // By default the class comes from the name the program was started by,
    // which is "zamkownik" when started through the lower-case command.
    QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass));
}
