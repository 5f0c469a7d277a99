// What a screen reader is told of the window's controls, read through Qt's
// accessibility interface: each control's role and name, and the fields'
// names coming from their labels.
#include "Application.h"
#include "Unit2.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>

#include <memory>

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private slots:
    void controlsAreNamedForWhatTheyDo_data();
    void controlsAreNamedForWhatTheyDo();
};

void AccessibleNamesTest::controlsAreNamedForWhatTheyDo_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownText");
    // The browse button shows "..." but is named for what it does.
    QTest::newRow("browse button") << "Button1" << int(QAccessible::Button) << "Wybierz plik" << "...";
    QTest::newRow("encrypt button") << "Button2" << int(QAccessible::Button) << "Zaszyfruj plik" << "Zaszyfruj plik";
    QTest::newRow("decrypt button") << "Button3" << int(QAccessible::Button) << "Odszyfruj plik" << "Odszyfruj plik";
    // The fields have no name of their own: their labels (buddies) name them.
    QTest::newRow("path field") << "EdtNazwaPliku" << int(QAccessible::EditableText) << "Ścieżka do pliku" << "";
    QTest::newRow("key field") << "EdtHaslo" << int(QAccessible::EditableText) << "Hasło" << "";
}

void AccessibleNamesTest::controlsAreNamedForWhatTheyDo()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, shownText);

    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), shownText);
}

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    AccessibleNamesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibleNamesTest.moc"
