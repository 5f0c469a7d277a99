// The window's peak memory while it encrypts and then decrypts one file, the
// progress dialog and all: presses the buttons as a user would, closes the
// result dialogs, and prints the process's peak resident set size.
// Usage: window_memory FILE (run with QT_QPA_PLATFORM=offscreen without a display)
#include "Application.h"
#include "Unit2.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    TForm2 window;
    Form2 = &window;
    window.show();

    // Whatever modal dialog a command ends with is answered at once.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && !dialog->inherits("QProgressDialog"))
            dialog->close();
    });
    answer.start(50);

    // The controls by their object names, as the form names them.
    auto* fileName = window.findChild<QLineEdit*>(QStringLiteral("EdtNazwaPliku"));
    auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("Button2"));
    auto* decrypt = window.findChild<QPushButton*>(QStringLiteral("Button3"));
    if (!fileName || !encrypt || !decrypt) {
        std::fprintf(stderr, "the window lacks the controls this benchmark presses\n");
        return 1;
    }
    QTimer::singleShot(0, [&] {
        fileName->setText(QString::fromLocal8Bit(argv[1]));
        encrypt->click();
        fileName->setText(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".enc"));
        decrypt->click();
        QApplication::quit();
    });
    application.exec();
    Form2 = nullptr;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window peak RSS: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
