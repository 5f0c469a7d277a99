/*
 * Returns the variable's value whenever it is set, even if empty; otherwise formKey.
 */
#include "PresetKey.h"

std::u16string PresetKey(std::u16string_view formKey, const std::optional<std::u16string>& variable)
{
    return variable.value_or(std::u16string(formKey));
}
