// The main routine of Zamkownik: one window, until it is closed.
#include "Application.h"
#include "ProcessSetup.h"
#include "Unit2.h"

int main(int, char** argv)
{
    // Qt gets the program's name only: no argument, Qt's own -style or
    // -platform included, has any effect.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    PrepareProcess();  // before Qt starts a thread
    TApplication application(qtArgc, qtArgv);
    application.setApplicationVersion(QStringLiteral(ZAMKOWNIK_VERSION));

    TForm2 window;
    Form2 = &window;
    window.show();
    application.exec();
    Form2 = nullptr;
    return 0;
}
