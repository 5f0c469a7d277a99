// What a screen reader must find in both windows, one row each, read by the
// Qt window's suites (AccessibleNamesTest.cpp in process, atspi_test.py over
// the AT-SPI bus through screen_reader_cases_json) and the Win32 window's
// (windows/TForm2WindowsTest.cpp, through Active Accessibility from another
// process). Texts are UTF-8; roles are named as AT-SPI names them, the
// Windows suite maps them to MSAA's.
#pragma once

#include <array>

namespace screen_reader {

// The preset key of the form, and the key the tests type: no character of
// either may reach a reader.
inline constexpr const char* kPresetKey = "7294";
inline constexpr const char* kTypedKey = "abc";

// A control of the main window.
struct Control {
    const char* object;  // the form's object name, which finds it in either window
    const char* role;
    const char* name;  // what a reader says: for a field, its label's text
    int tabStop;       // its place in the Tab cycle from the tab strip; -1: Tab never stops there
    int page;          // -1: shown whatever the page; 0 or 1: shown only with that page
    bool secret;       // the key: protected, its text never read, no character in an event
};

// The visible page's button is the second stop: on either page the cycle is
// strip, button, path, "...", key.
inline constexpr std::array kControls{
    Control{"PageControl1", "page tab list", "", 0, -1, false},
    Control{"Button2", "push button", "Zaszyfruj plik", 1, 0, false},
    Control{"Button3", "push button", "Odszyfruj plik", 1, 1, false},
    Control{"EdtNazwaPliku", "text", "Ścieżka do pliku", 2, -1, false},
    // Shows "...": named for what it does.
    Control{"Button1", "push button", "Wybierz plik", 3, -1, false},
    Control{"EdtHaslo", "password text", "Hasło", 4, -1, true},
    Control{"EdtNazwaPlikuLabel", "label", "Ścieżka do pliku", -1, -1, false},
    Control{"EdtHasloLabel", "label", "Hasło", -1, -1, false},
};

// The tab strip's tabs, as a reader announces them, in order.
inline constexpr std::array kTabs{"Szyfrowanie", "Deszyfrowanie"};

// A dialog the encrypt command shows, started from its button by the
// keyboard, and closed by the keyboard: its text (the start of it where a
// path follows), its buttons, and the control that has the focus once it
// has closed.
struct Dialog {
    const char* name;
    const char* source;  // what the path field names, in the test's folder: "": nothing;
                         // "plik.txt": a file; "potok": a pipe whose writer sends nothing
    const char* key;
    const char* text;
    std::array<const char*, 1> buttons;
    bool progress;  // a run's progress dialog, with its bar; closed with its button
    const char* focusAfter;
};

inline constexpr std::array kDialogs{
    Dialog{"missing_path",
           "",
           kTypedKey,
           "Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...",
           {"OK"},
           false,
           "Button2"},
    Dialog{"failure", "plik.txt", "", "Klucz nie może być pusty.", {"OK"}, false, "Button2"},
    Dialog{"result", "plik.txt", kTypedKey, "Zaszyfrowano plik : ", {"OK"}, false, "Button2"},
    Dialog{"progress", "potok", kTypedKey, "Szyfrowanie: ", {"Anuluj"}, true, "Button2"},
};

}  // namespace screen_reader
