/*
 * Drives a command from the window's fields to its boxes, and builds the boxes that the windows'
 * handlers show after failures and drops. RunSelectedFile calls the window in a fixed order: it
 * reads PathText first. If the path names no file, it shows the missing-path box and returns.
 * Otherwise it reads KeyText, calls Run, and shows the result box.
 */
#include "CommandFlow.h"

#include "ErrorDisplay.h"
#include "SystemFiles.h"
#include "TextConversion.h"
#include "WipeMemory.h"

#include <utility>

void RunSelectedFile(CommandWindow& window, Command command)
{
    const std::u16string source = window.PathText();
    if (!IsExistingFile(source)) {
        window.Show(MissingPathBox(command, window.ApplicationTitle()));
        return;
    }
    const std::u16string target = TargetFor(command, source);
    std::u16string key = window.KeyText();
    // The guard covers this copy of the key for the rest of the call, including when Run throws.
    const WipedOnExit wipeKey(key);
    if (window.Run(command, source, target, key))
        window.Show(ResultBox(command, source, target));
}

Box MissingPathBox(Command command, std::u16string applicationTitle)
{
    return {BoxKind::MissingPath,
            std::move(applicationTitle),
            Utf16FromUtf8(MissingPathText(command)),
            BoxIcon::None,
            BoxButtons::Ok,
            BoxPlacement::CentredOnOwnersMonitor};
}

Box ResultBox(Command command, std::u16string_view source, std::u16string_view target)
{
    return {
        BoxKind::Result, std::u16string(kResultCaption),      ResultText(command, source, target), BoxIcon::Information,
        BoxButtons::Ok,  BoxPlacement::CentredOnOwnersMonitor};
}

std::optional<Box> FailureBox(const std::exception_ptr& error, std::u16string (*applicationTitle)()) noexcept
{
    // Kind, icon and buttons are set before anything can fail, so a failure while building the
    // text or caption still leaves a box that can be shown.
    Box box{BoxKind::Error, {}, {}, BoxIcon::Stop, BoxButtons::Ok, BoxPlacement::System};
    try {
        const std::optional<std::string> message = ErrorMessageOf(error);
        if (!message)
            return std::nullopt;  // the user stopped the run: nothing to tell
        box.text = ErrorDisplayText(Utf16FromUtf8(*message));
    } catch (...) {
        box.text.clear();
    }
    // This try is separate from the text's, so a caption that fails keeps the text already built.
    try {
        box.caption = applicationTitle();
    } catch (...) {
        box.caption.clear();
    }
    return box;
}

std::optional<DroppedFile> FileForDrop(std::span<const std::u16string> paths)
{
    if (paths.size() != 1 || !IsExistingFile(paths.front()))
        return std::nullopt;
    return DroppedFile{paths.front(), PageForDroppedFile(paths.front())};
}
