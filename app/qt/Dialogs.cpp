#include "Dialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// left = area left + (area width - box width) / 2, the half truncated toward
// zero; the same for the top.
void CentreOnScreenOf(QWidget& box, const QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QRect frame = box.frameGeometry();
    box.move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
}

// Runs a message box as ShowBox tells.
void ShowMessageBox(QWidget* owner, const QString& caption, const QString& text, QMessageBox::Icon icon,
                    BoxPlacement placement, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setWindowFlags(kDialogFlags);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok);
    if (placement == BoxPlacement::CentredOnOwnersMonitor) {
        // Moved once it is laid out, when its size is known.
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        CentreOnScreenOf(box, owner);
    }
    box.exec();
}

QMessageBox::Icon IconOf(BoxIcon icon) noexcept
{
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(BoxButtons) noexcept
{
    return QMessageBox::Ok;
}

}  // namespace

void ShowBox(QWidget* owner, const Box& box)
{
    ShowMessageBox(owner, QString::fromStdU16String(box.caption), LabelText(box.text), IconOf(box.icon), box.placement,
                   ButtonsOf(box.buttons));
}

QString LabelText(std::u16string_view text)
{
    QString shown = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

TTaskDialog::TTaskDialog(QWidget* owner) : owner_(owner)
{
}

void TTaskDialog::Take(const Box& box)
{
    Caption = QString::fromStdU16String(box.caption);
    Text = QString::fromStdU16String(box.text);
    CommonButtons = ButtonsOf(box.buttons);
    MainIcon = IconOf(box.icon);
}

void TTaskDialog::Execute() const
{
    // The text names paths: no-break spaces, and a word joiner after each
    // hyphen, keep a name whole, so that a line breaks only after a path
    // separator (which Qt's line breaking allows) and the user sees where
    // each name ends.
    QString shown = LabelText(Text.toStdU16String());
    shown.replace(u' ', QChar::Nbsp);
    shown.replace(QStringLiteral("-"), QStringLiteral("-\u2060"));
    ShowMessageBox(owner_, Caption, shown, MainIcon, BoxPlacement::CentredOnOwnersMonitor, CommonButtons);
}
