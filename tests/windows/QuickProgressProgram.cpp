// Zamkownik.exe's window on a clock on which a run's progress dialog is due
// at once, for the window tests that drive a long run: none of them waits
// the real delay.
#include "Program.h"
#include "ProgressClock.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return RunProgram(instance, ProgressDueAtOnce());
}
