// What a program that writes targets sets up once at start, the same for the
// window and the command-line tool; implemented for each system in posix/
// and windows/.
#pragma once

// Readies the process:
// - on Linux, standard input, output and error that the process was started
//   without are held by /dev/null, opened so that they still fail as closed
//   ones would: no file the program opens takes their numbers;
// - a temporary file under way is removed when a signal ends the program
//   (RemoveTemporaryFilesOnInterrupt);
// - a reader that goes away is a write error to report, not a silent end
//   (SIGPIPE ignored);
// - a crash writes no memory out: neither a core dump nor, on Windows, the
//   heap in an error report, since the key the user typed is in memory.
// Call it before any thread starts.
void PrepareProcess();
