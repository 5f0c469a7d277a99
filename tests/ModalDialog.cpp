#include "ModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {

// The dialog in front of the window: a modal one, or the progress dialog of
// a long run, which is not modal (the window is disabled instead, so that a
// close request still reaches it).
QWidget* DialogInFront()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

}  // namespace

ModalDialog::ModalDialog(std::function<void(QWidget*)> action, Wanted wanted) : ModalDialog(std::move(action))
{
    wanted_ = wanted;
}

ModalDialog::ModalDialog(std::function<void(QWidget*)> action, const char* onlyClass)
    : action_(std::move(action)),
      onlyClass_(onlyClass)
{
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalDialog::poll);
    timer_.start();
}

void ModalDialog::poll()
{
    QWidget* dialog = DialogInFront();
    if (!dialog || !dialog->isVisible() || (onlyClass_ && !dialog->inherits(onlyClass_)))
        return;
    if (wanted_ == Wanted::NoProgress && qobject_cast<QProgressDialog*>(dialog))
        return;
    timer_.stop();
    fired_ = true;
    shown_.className = QString::fromLatin1(dialog->metaObject()->className());
    shown_.title = dialog->windowTitle();
    shown_.position = dialog->frameGeometry().topLeft();
    shown_.frameSize = dialog->frameGeometry().size();
    shown_.owner = dialog->parentWidget();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        shown_.text = box->text();
        shown_.icon = box->icon();
        shown_.buttons = box->standardButtons();
        shown_.okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
    }
    const QPointer<QWidget> guard(dialog);
    if (action_)
        action_(dialog);
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    // An action stopped by a failed check leaves its dialog open, and the
    // test would wait on it until its time limit.
    if (QTest::currentTestFailed() && guard && guard->isVisible())
        guard->close();
}

void PressOk(QWidget* dialog)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    QVERIFY(box);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}
