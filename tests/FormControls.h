// The Qt window's controls, found by their object names in the form
// definition, as a test or an accessibility tool finds them.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

struct FormControls {
    QTabWidget* PageControl1;
    QLabel* EdtNazwaPlikuLabel;
    QLineEdit* EdtNazwaPliku;
    QPushButton* Button1;
    QLabel* EdtHasloLabel;
    QLineEdit* EdtHaslo;
    QPushButton* Button2;
    QPushButton* Button3;
};

// The control of that name; the test ends at once when there is none.
template <class Control>
Control* ControlNamed(const QWidget& form, const char* name)
{
    auto* control = form.findChild<Control*>(QString::fromLatin1(name));
    if (!control)
        qFatal("The window has no %s named %s", Control::staticMetaObject.className(), name);
    return control;
}

inline FormControls ControlsOf(const QWidget& form)
{
    return {ControlNamed<QTabWidget>(form, "PageControl1"), ControlNamed<QLabel>(form, "EdtNazwaPlikuLabel"),
            ControlNamed<QLineEdit>(form, "EdtNazwaPliku"), ControlNamed<QPushButton>(form, "Button1"),
            ControlNamed<QLabel>(form, "EdtHasloLabel"),    ControlNamed<QLineEdit>(form, "EdtHaslo"),
            ControlNamed<QPushButton>(form, "Button2"),     ControlNamed<QPushButton>(form, "Button3")};
}
