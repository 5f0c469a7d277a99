/*
 * Turns exceptions and the executable's path into the texts that the windows' boxes and the tool
 * show. The exception_ptr overload rethrows to sort by type, then defers to the std::exception
 * overload. ErrorDescriptionOf also uses that overload, then adds ContextOf's context in brackets.
 */
#include "ErrorDisplay.h"

#include "CommandRules.h"
#include "Errors.h"
#include "Texts.h"

#include <algorithm>
#include <new>

std::u16string ApplicationTitleFromPath(std::u16string_view executablePath, LowerCase lower)
{
    std::u16string name = FileNameOf(executablePath);
    // find gives npos when there is no dot, so min keeps the whole name; ".profile" is cut to
    // empty.
    name.resize(std::min(name.size(), name.find(u'.')));
    if (name.size() <= 1)
        return name;
    return name.substr(0, 1) + lower(std::u16string_view(name).substr(1));
}

std::u16string ErrorDisplayText(std::u16string_view message)
{
    std::u16string text(message);
    // An empty message stays empty, with no lone full stop added.
    if (!text.empty() && text.back() > u'.')
        text += u'.';
    return text;
}

std::string_view ErrorMessageOf(const std::exception& error) noexcept
{
    if (dynamic_cast<const EEmptyKey*>(&error))
        return kEmptyKeyMessage;
    // The cipher's own message for memory running out, written once there.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return kOutOfMemoryMessage;
    return error.what();
}

std::optional<std::string> ErrorMessageOf(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the stored object's type is reached; EAbort is caught first, so it
        // never becomes a message.
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const std::exception& exception) {
        return std::string(ErrorMessageOf(exception));
    } catch (...) {
        return std::string(kUnknownExceptionMessage);
    }
}

namespace {

// What the tool says beside the message: what a kind of error means, or the
// context the cipher gave it.
std::string_view ContextOf(const std::exception& error) noexcept
{
    if (dynamic_cast<const ETargetIsSource*>(&error))
        return kTargetIsSourceContext;
    if (dynamic_cast<const ENotUtf8Text*>(&error))
        return kNotUtf8TextContext;
    if (dynamic_cast<const ERangeError*>(&error))
        return kTooLargeContext;
    // The three fixed contexts are tested before the general cipher Exception, so a type that
    // matches one of them takes its fixed text over any context() it carries.
    if (const auto* cipherError = dynamic_cast<const Exception*>(&error))
        return cipherError->context();
    return {};
}

}  // namespace

std::string ErrorDescriptionOf(const std::exception& error)
{
    const std::string_view context = ContextOf(error);
    if (context.empty())
        return std::string(ErrorMessageOf(error));
    return std::string(ErrorMessageOf(error)) + " (" + std::string(context) + ")";
}
