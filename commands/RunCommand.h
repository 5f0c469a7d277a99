// The one entry that runs a command: every face (both windows and the tool)
// hands it what the user chose, and only this layer calls the cipher's file
// routines.
#pragma once

#include "CommandRules.h"
#include "RunWorkspace.h"
#include "SystemFiles.h"
#include "XorFile.h"

#include <string_view>

// Runs command from source into target with key (FileEnd: a path or a
// standard stream), reporting to progress and stopping for stop (when given).
// A target path gets the result only once it is complete; on any failure it
// keeps what it held. Throws what the file routines throw (see XorFile.h),
// EEmptyKey before anything is opened. A run over many files hands each call
// the same workspace; without one, the call makes its own. existing set to
// Keep never replaces a file at the target's name (ETargetExists).
void RunCommand(Command command, const FileEnd& source, const FileEnd& target, std::u16string_view key,
                const Progress& progress = {}, const StopSignal* stop = nullptr, RunWorkspace* workspace = nullptr,
                ExistingTarget existing = ExistingTarget::Replace);
