// The cases both windows must agree on, one row each, read by the Qt window's
// suite (TForm2Test.cpp) and the Win32 window's suite
// (windows/TForm2WindowsTest.cpp): a row that one window fails is a drift
// between them. Paths are names in the test's temporary folder; texts are
// UTF-8.
#pragma once

#include <array>
#include <string_view>

namespace window_cases {

// The window's client area at start: its designed size at 96 DPI, and one
// and a half times that, rounded up, on a screen of 144 DPI.
struct ClientArea {
    int width;
    int height;
    int widthAt144Dpi;
    int heightAt144Dpi;
};

inline constexpr ClientArea kStartClientArea{443, 345, 665, 518};

// The key field at start: the form's preset key "7294" unless
// ZAMKOWNIK_PRESET_KEY is set, then the variable's value, empty included.
struct PresetKey {
    const char* name;
    const char* variable;  // nullptr: unset
    const char* key;       // the field's text; "": empty, which the commands refuse
};

inline constexpr std::array kPresetKeys{
    PresetKey{"unset_the_forms_default", nullptr, "7294"},
    PresetKey{"set", "tajne hasło", "tajne hasło"},
    PresetKey{"set_and_empty", "", ""},
};

// A key typed after entering the key field. While the field holds the
// preset key untouched, any way in selects all of it, so that the typed key
// replaces it; once its text has changed, a click places the caret as in
// any field. The preset is the form's "7294".
struct KeyEntry {
    const char* name;
    const char* typedFirst;  // typed after entering by Tab, before the entry tried; nullptr: none
    bool byClick;            // entered by a click at the right end of the field; else by Tab
    const char* typed;
    const char* key;  // the key the field then holds
};

inline constexpr std::array kKeyEntries{
    KeyEntry{"tab_replaces_the_preset", nullptr, false, "tajne", "tajne"},
    KeyEntry{"click_replaces_the_preset", nullptr, true, "tajne", "tajne"},
    KeyEntry{"click_after_typing_places_the_caret", "ab", true, "cd", "abcd"},
};

// A path that names no file: the command's missing-path box, nothing written.
struct MissingPath {
    const char* name;
    bool encrypt;
    const char* path;  // "": the empty path; "katalog" is a folder
};

inline constexpr std::array kMissingPaths{
    MissingPath{"encrypt_empty_path", true, ""},           MissingPath{"encrypt_folder", true, "katalog"},
    MissingPath{"encrypt_missing_file", true, "brak.enc"}, MissingPath{"decrypt_empty_path", false, ""},
    MissingPath{"decrypt_folder", false, "katalog"},       MissingPath{"decrypt_missing_file", false, "brak.enc"},
};

// A command that fails: the error box shows the message by the full-stop
// rule, the source stays as it was and nothing else is written.
struct ErrorBox {
    const char* name;
    const char* file;
    std::string_view content;
    const char* key;
    bool encrypt;
    // The text shown; "": the cipher's own message for the case (its wording
    // is the system's), which ends in a letter and so gets the full stop.
    const char* shown;
};

inline constexpr std::array kErrorBoxes{
    // Ends in a full stop: shown as it is.
    ErrorBox{"empty_key", "a.txt", "abc", "", true, "Klucz nie może być pusty."},
    // Ends in a letter: the box adds the full stop.
    ErrorBox{"not_utf8", "zly.enc", "\xff\xfe", "1", false,
             "No mapping for the Unicode character exists in the target multi-byte code page."},
    // Decrypting x.dec would write over the source itself.
    ErrorBox{"dec_onto_itself", "x.dec", "QUJD", "1", false, ""},
};

// The application title, from the name the executable was started by.
struct Title {
    const char* name;
    const char* executable;  // file name; the Qt suite puts it after a folder
    const char* title;
};

inline constexpr std::array kTitles{
    Title{"capitals", "ZAMKOWNIK.EXE", "Zamkownik"},
    Title{"several_dots", "my.prog.exe", "my"},
    Title{"first_kept_rest_lowered", "zAMEK.exe", "zamek"},
    Title{"polish_letters", "ŁÓDŹ.exe", "Łódź"},
};

// A drop of files on the window: one existing file fills the path field and
// brings up its command's page; anything else is refused and changes nothing.
struct Drop {
    const char* name;
    std::array<const char*, 2> files;  // nullptr: no second file
    bool accepted;
    int page;  // shown after the drop: 0 "Szyfrowanie", 1 "Deszyfrowanie"; a refused
               // drop leaves the page it started on
};

// The files the drops name that exist; "katalog" is a folder, "brak.txt" is missing.
inline constexpr std::array kDroppableFiles{"plik.txt", "drugi.txt", "plik.txt.enc", "plik.enc.txt"};

inline constexpr std::array kDrops{
    Drop{"one_file", {"plik.txt", nullptr}, true, 0},
    Drop{"an_encrypted_file", {"plik.txt.enc", nullptr}, true, 1},
    Drop{"enc_inside_the_name", {"plik.enc.txt", nullptr}, true, 0},
    Drop{"two_files", {"plik.txt", "drugi.txt"}, false, 1},
    Drop{"a_folder", {"katalog", nullptr}, false, 1},
    Drop{"a_missing_file", {"brak.txt", nullptr}, false, 1},
};

// A long run that fails on its own after its progress dialog came up:
// decrypting a source whose last byte is no UTF-8. The dialog goes, the
// window is usable again, then the error box shows this; nothing is written.
struct FailureAfterProgress {
    const char* name;
    const char* shown;
};

inline constexpr std::array kFailuresAfterProgress{
    FailureAfterProgress{"decrypt_not_utf8_at_the_end",
                         "No mapping for the Unicode character exists in the target multi-byte code page."},
};

// A long run stopped by the user: with the progress dialog's "Anuluj", or by
// closing the window, which then closes. The target keeps its content,
// nothing else is left, and no dialog follows.
struct Cancel {
    const char* name;
    bool encrypt;
    bool byClosing;
};

inline constexpr std::array kCancels{
    Cancel{"encrypt_anuluj", true, false},
    Cancel{"encrypt_closing_the_window", true, true},
    Cancel{"decrypt_anuluj", false, false},
    Cancel{"decrypt_closing_the_window", false, true},
};

}  // namespace window_cases
