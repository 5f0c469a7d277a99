// The browse dialog stores nothing between runs: with HOME a folder of the
// test's own, the window is opened, the dialog browsed and cancelled, the
// window closed, and the folder is still empty; a window opened afterwards
// shows the dialog as the first one did.
#include "Application.h"
#include "FormControls.h"
#include "ModalDialog.h"
#include "Unit2.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What the user sees of the dialog's layout: its size and the side panel's width.
struct DialogLayout {
    QSize size;
    QList<int> panes;
    bool operator==(const DialogLayout&) const = default;
};

char* toString(const DialogLayout& layout)
{
    QString panes;
    for (int pane : layout.panes)
        panes += QString::number(pane) + u' ';
    return qstrdup(
        qPrintable(QStringLiteral("%1x%2, panes %3").arg(layout.size.width()).arg(layout.size.height()).arg(panes)));
}

QStringList EntriesUnder(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

}  // namespace

class BrowseSettingsTest : public QObject {
    Q_OBJECT

public:
    explicit BrowseSettingsTest(QString home) : home_(std::move(home)) {}

private slots:
    void browsingWritesNothingUnderHome();

private:
    // Opens the window, browses twice and cancels each time, the second time
    // after dragging the side panel narrower, then closes the window. The
    // dialog's layout as the first browse showed it.
    DialogLayout browseTwiceAndClose();

    QString home_;
};

DialogLayout BrowseSettingsTest::browseTwiceAndClose()
{
    DialogLayout first;
    auto form = std::make_unique<TForm2>();
    Form2 = form.get();
    form->show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(form.get())); }();
    for (bool dragPanel : {false, true}) {
        ModalDialog dialog([&](QWidget* widget) {
            auto* splitter = widget->findChild<QSplitter*>(QStringLiteral("splitter"));
            QVERIFY(splitter);
            if (!dragPanel) {
                first = {widget->size(), splitter->sizes()};
            } else {
                const QList<int> sizes = splitter->sizes();
                splitter->setSizes({20, sizes[0] + sizes[1] - 20});
            }
            QTest::keyClick(widget, Qt::Key_Escape);
        });
        QTest::mouseClick(ControlsOf(*form).Button1, Qt::LeftButton);
        [&] { QVERIFY2(dialog.fired(), "no dialog came up"); }();
    }
    form->close();
    Form2 = nullptr;
    form.reset();  // the dialog, the window's child, goes with it
    return first;
}

void BrowseSettingsTest::browsingWritesNothingUnderHome()
{
    const DialogLayout firstRun = browseTwiceAndClose();
    QCOMPARE(EntriesUnder(home_), QStringList());
    QVERIFY(!firstRun.panes.isEmpty());
    QCOMPARE(browseTwiceAndClose(), firstRun);
    QCOMPARE(EntriesUnder(home_), QStringList());
}

int main(int argc, char** argv)
{
    // HOME is an empty folder of this test's, and the XDG base folders are
    // unset, so that HOME is where anything Qt keeps for the user would land.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    TApplication application(argc, argv);
    BrowseSettingsTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "BrowseSettingsTest.moc"
