// The one entry that runs a command: every face (both windows and the tool)
// hands it what the user chose, and only this layer calls the cipher's file
// routines.
#pragma once

#include "CommandRules.h"
#include "SystemFiles.h"
#include "XorFile.h"

#include <string>
#include <string_view>
#include <variant>

// Where a command reads or writes: a file named by its path, or the process's
// standard input or output (the tool's "-").
using FileEnd = std::variant<std::u16string, StandardStream>;

// Runs command from source into target with key, reporting to progress and
// stopping for stop (when given). A target path gets the result only once it
// is complete; on any failure it keeps what it held. Throws what the file
// routines throw (see XorFile.h), EEmptyKey first of all.
void RunCommand(Command command, const FileEnd& source, const FileEnd& target, std::u16string_view key,
                const Progress& progress = {}, const StopSignal* stop = nullptr);
