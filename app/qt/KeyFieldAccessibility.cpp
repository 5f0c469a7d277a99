#include "KeyFieldAccessibility.h"

#include <QAccessible>
#include <QLineEdit>

// The platform's accessibility bridge, which an update handler of Qt's
// replaces and must therefore call itself: Qt has no public way to it.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

bool CarriesText(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
}

bool IsPasswordField(const QObject* object)
{
    const auto* edit = qobject_cast<const QLineEdit*>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

// What Qt does with an event when no handler is installed, less the
// password fields' text: the caret's moves, focus and selection still go out.
void PassOnAllButPasswordText(QAccessibleEvent* event)
{
    if (!QAccessible::isActive() || (CarriesText(event->type()) && IsPasswordField(event->object())))
        return;
    if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility* bridge = platform->accessibility())
            bridge->notifyAccessibilityUpdate(event);
}

}  // namespace

void KeepPasswordTextOffTheAccessibilityBus()
{
    QAccessible::installUpdateHandler(PassOnAllButPasswordText);
}
