/*
 * True only the first time a folder is recorded, or when recording throws.
 */
#include "SystemFiles.h"

bool SweptFolders::firstTime(std::string_view folder) noexcept
{
    try {
        return swept_.emplace(folder).second;
    } catch (...) {
        return true;
    }
}
