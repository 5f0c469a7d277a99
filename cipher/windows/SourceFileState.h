// What a source file holds on Windows; the target made for it reads its stop
// signal.
#pragma once

#include "SystemFiles.h"
#include "UniqueHandles.h"

struct SourceFile::State {
    unique_hfile handle;
    bool isDisk = false;
    const StopSignal* stop = nullptr;
};
