#include "ProcessSetup.h"

#include "SystemFiles.h"

#include <windows.h>

// From werapi.h (kernel32), which MinGW-w64's copy cannot compile on its own:
// it uses HREPORT and WER_MAX_PREFERRED_MODULES_BUFFER without defining them.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD kWerFaultReportingFlagNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

void PrepareProcess()
{
    RemoveTemporaryFilesOnInterrupt();
    // Windows writes no core file of its own; what a crash sends is the error
    // report, which then holds no heap, where the key lies.
    WerSetFlags(kWerFaultReportingFlagNoHeap);
}
