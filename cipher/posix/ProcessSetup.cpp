#include "ProcessSetup.h"

#include "SystemFiles.h"

#include <signal.h>
#include <sys/resource.h>

void PrepareProcess()
{
    // Before the handlers: they leave an ignored signal alone.
    signal(SIGPIPE, SIG_IGN);
    RemoveTemporaryFilesOnInterrupt();
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}
