#include "PresetKeySelection.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

PresetKeySelection::PresetKeySelection(QLineEdit* field) : QObject(field), field_(field)
{
    connect(field, &QLineEdit::textChanged, this, [this] { rule_.Changed(); });
    field->installEventFilter(this);
}

bool PresetKeySelection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || !rule_.SelectsAllOnEntry())
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        field_->selectAll();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // The focus has come with the press already (Qt gives it before the
        // widget sees the press); the press, and a drag after it, would only
        // move the caret. Other buttons keep their ways: a middle-button
        // paste replaces the selection.
        if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) {
            field_->selectAll();
            return true;
        }
        return false;
    default:
        return false;
    }
}
