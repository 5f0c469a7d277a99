#include "ProcessSetup.h"

#include "SystemFiles.h"

#include <windows.h>
#include <werapi.h>

void PrepareProcess()
{
    RemoveTemporaryFilesOnInterrupt();
    // Windows writes no core file of its own; what a crash sends is the error
    // report, which then holds no heap, where the key lies.
    WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP);
}
