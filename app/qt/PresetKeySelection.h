// The key field's preset kept whole in the Qt window (PresetKeyField).
#pragma once

#include "PresetKey.h"

#include <QObject>

class QLineEdit;

// Watches field: until its text first changes, the field gets all its text
// selected whenever it gets the focus, and a left click into it selects all
// instead of placing the caret (Qt's line edit would place it where the
// click lands, after the focus came). A child of field.
class PresetKeySelection : public QObject {
public:
    explicit PresetKeySelection(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    PresetKeyField rule_;
};
