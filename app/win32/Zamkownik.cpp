// The main routine of Zamkownik on Windows: one window, until it is closed.
#include "Program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return RunProgram(instance);
}
