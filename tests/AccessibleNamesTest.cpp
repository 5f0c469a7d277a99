// What a screen reader is told of the window's controls, read through Qt's
// accessibility interface in the window's own process: each control's role
// and name, the fields' names coming from their labels, and nothing of the
// key. The rows are the screen reader's table (ScreenReaderCases.h), which
// atspi_test.py also reads over the AT-SPI bus.
#include "Application.h"
#include "ScreenReaderCases.h"
#include "Unit2.h"

#include <QAccessible>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <map>
#include <string_view>

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private slots:
    void controlsAreNamedForWhatTheyDo_data();
    void controlsAreNamedForWhatTheyDo();
};

void AccessibleNamesTest::controlsAreNamedForWhatTheyDo_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secret");
    for (const screen_reader::Control& row : screen_reader::kControls)
        QTest::newRow(row.object) << QString::fromUtf8(row.object) << QString::fromUtf8(row.role)
                                  << QString::fromUtf8(row.name) << row.secret;
}

void AccessibleNamesTest::controlsAreNamedForWhatTheyDo()
{
    QFETCH(QString, control);
    QFETCH(QString, role);
    QFETCH(QString, name);
    QFETCH(bool, secret);
    // The roles as AT-SPI names them, Qt's own.
    static const std::map<QString, QAccessible::Role> roles = {
        {QStringLiteral("push button"), QAccessible::Button},
        {QStringLiteral("text"), QAccessible::EditableText},
        {QStringLiteral("password text"), QAccessible::EditableText},
        {QStringLiteral("label"), QAccessible::StaticText},
        {QStringLiteral("page tab list"), QAccessible::PageTabList}};

    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget);
    // The tab strip a reader meets is the tab widget's bar, named by its current tab.
    if (auto* pages = qobject_cast<QTabWidget*>(widget))
        widget = pages->tabBar();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), roles.at(role));
    if (!name.isEmpty())
        QCOMPARE(accessible->text(QAccessible::Name), name);
    if (secret) {
        QVERIFY(accessible->state().passwordEdit);
        QVERIFY(accessible->textInterface());
        QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()), QString());
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            for (QChar character : QString::fromUtf8(screen_reader::kPresetKey))
                QVERIFY2(!accessible->text(kind).contains(character), qPrintable(accessible->text(kind)));
    }
}

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    AccessibleNamesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibleNamesTest.moc"
