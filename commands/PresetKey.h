// The key the window's key field starts with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The environment variable that replaces the form's preset key; set and
// empty, it leaves the field empty.
inline constexpr std::string_view kPresetKeyVariable = "ZAMKOWNIK_PRESET_KEY";

// The preset key: formKey, the form definition's, unless the variable is set
// (variable: its value as the window's toolkit reads the environment, none
// when unset), even to nothing; then its value.
[[nodiscard]] std::u16string PresetKey(std::u16string_view formKey, const std::optional<std::u16string>& variable);
