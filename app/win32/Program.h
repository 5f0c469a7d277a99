// The program on Windows from its start to its end: one window, until it is
// closed. The main routine runs it; a test's program runs it too, on a clock
// of its own.
#pragma once

#include "CommandRunner.h"

#include <windows.h>

// Readies the process, shows the window as whoever started the program asked
// and runs its messages until it is closed; returns the exit code, 0.
int RunProgram(HINSTANCE instance, CommandRunner::Clock clock = CommandRunner::SteadyNow);
