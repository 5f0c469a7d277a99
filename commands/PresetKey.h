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

// The key field while it holds the preset key: a whole that typing replaces.
// A click into an edit field puts the caret where it lands, so a key typed
// after a click into the preset would be added to it ("7294" and "tajne"
// giving "7294tajne"), and no error would ever tell. So, until the field's
// text first changes, entering the field by any means (Tab, a click, the
// window coming back) selects all of it; from then on it behaves as any
// edit field.
class PresetKeyField {
public:
    // The field's text has changed, by typing, pasting or any other way.
    void Changed() noexcept { untouched_ = false; }
    // Whether entering the field, or clicking into it, selects all its text.
    [[nodiscard]] bool SelectsAllOnEntry() const noexcept { return untouched_; }

private:
    bool untouched_ = true;
};
