#include "BrowseDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTreeView>

void LayOutBrowseDialog(QFileDialog& dialog)
{
    dialog.setViewMode(QFileDialog::Detail);
    const QScreen* screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : dialog.screen();
    dialog.resize(kBrowseDialogSize.boundedTo(screen->availableGeometry().size()));

    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    QObject::connect(
        &dialog, &QDialog::finished, header, [header] { header->setSectionResizeMode(QHeaderView::Interactive); },
        Qt::SingleShotConnection);
}

void ForgetFileDialogSettings()
{
    // The user-scope settings files of this process go below /dev/null, where
    // no file can be created or read, by root neither: the dialog starts from
    // Qt's defaults and its settings are dropped when it is destroyed.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}
