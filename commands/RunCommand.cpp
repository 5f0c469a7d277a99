/*
 * Chooses the encrypt or decrypt file routine by command and passes every argument to it
 * unchanged.
 */
#include "RunCommand.h"

void RunCommand(Command command, const FileEnd& source, const FileEnd& target, std::u16string_view key,
                const Progress& progress, const StopSignal* stop, RunWorkspace* workspace, ExistingTarget existing)
{
    (command == Command::Encrypt ? XorEncryptFile
                                 : XorDecryptFile)(source, target, key, progress, stop, workspace, existing);
}
