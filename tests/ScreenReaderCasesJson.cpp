// Writes the screen reader's table (ScreenReaderCases.h) as JSON on standard
// output, for the AT-SPI test (atspi_test.py), which cannot read C++.
#include "ScreenReaderCases.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

// Quotes text as a JSON string by putting a backslash before each double quote and backslash, so
// a"b becomes "a\"b"; every other byte, UTF-8 included, is copied unchanged.
std::string Json(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Spelled out because streaming a bool prints 1 or 0, which JSON would read as a number.
const char* JsonBool(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

int main()
{
    using namespace screen_reader;
    std::cout << "{\"presetKey\": " << Json(kPresetKey) << ", \"typedKey\": " << Json(kTypedKey)
              << ",\n \"controls\": [";
    // Comes before each row: the first row gets only a line break and indent, and each later row
    // is preceded by a comma.
    const char* separator = "\n  ";
    for (const Control& c : kControls) {
        std::cout << separator << "{\"object\": " << Json(c.object) << ", \"role\": " << Json(c.role)
                  << ", \"name\": " << Json(c.name) << ", \"tabStop\": " << c.tabStop << ", \"page\": " << c.page
                  << ", \"secret\": " << JsonBool(c.secret) << '}';
        separator = ",\n  ";
    }
    std::cout << "],\n \"tabs\": [";
    // The tabs stay on one line, so the first has no prefix.
    separator = "";
    for (const char* tab : kTabs) {
        std::cout << separator << Json(tab);
        separator = ", ";
    }
    std::cout << "],\n \"dialogs\": [";
    separator = "\n  ";
    for (const Dialog& d : kDialogs) {
        std::cout << separator << "{\"name\": " << Json(d.name) << ", \"source\": " << Json(d.source) << ", \"key\": "
                  << Json(d.key) << ", \"text\": " << Json(d.text) << ", \"buttons\": [" << Json(d.buttons[0])
                  << "], \"progress\": " << JsonBool(d.progress) << ", \"focusAfter\": " << Json(d.focusAfter) << '}';
        separator = ",\n  ";
    }
    // Closes the dialogs array and the outer object.
    std::cout << "]}\n";
}
