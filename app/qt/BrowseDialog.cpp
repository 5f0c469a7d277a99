#include "BrowseDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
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
        &dialog, &QDialog::finished, header,
        [header] { header->setSectionResizeMode(QHeaderView::Interactive); }, Qt::SingleShotConnection);
}
