#include "RunCommand.h"

#include <optional>

void RunCommand(Command command, const FileEnd& source, const FileEnd& target, std::u16string_view key,
                const Progress& progress, const StopSignal* stop)
{
    RequireKey(key);  // before a standard stream is taken
    const bool encrypt = command == Command::Encrypt;
    const auto* sourcePath = std::get_if<std::u16string>(&source);
    const auto* targetPath = std::get_if<std::u16string>(&target);
    if (sourcePath && targetPath) {
        (encrypt ? XorEncryptFile : XorDecryptFile)(*sourcePath, *targetPath, key, progress, stop);
        return;
    }
    // A standard stream at either end: the files opened here, in the order
    // the routines would open them.
    std::optional<SourceFile> input;
    if (sourcePath)
        input.emplace(*sourcePath, stop);
    else
        input.emplace(StandardStream{}, stop);
    std::optional<TargetFile> output;
    if (targetPath)
        output.emplace(*targetPath, *input);
    else
        output.emplace(StandardStream{}, stop);
    (encrypt ? XorEncrypt : XorDecrypt)(*input, *output, key, progress);
}
