// The window's peak memory while it encrypts and then decrypts one file, the
// progress dialog and all: presses the buttons as a user would, closes the
// result dialogs, and prints the process's peak resident set size.
// Usage: window_memory FILE (run with QT_QPA_PLATFORM=offscreen without a display)
#include "Application.h"
#include "Unit2.h"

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

    QTimer::singleShot(0, [&] {
        window.EdtNazwaPliku->setText(QString::fromLocal8Bit(argv[1]));
        window.Button2->click();
        window.EdtNazwaPliku->setText(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".enc"));
        window.Button3->click();
        QApplication::quit();
    });
    application.exec();
    Form2 = nullptr;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window peak RSS: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
