// Zamkownik.exe's tests, driven from outside as a user drives it
// (WindowDriver.h): every dialog it shows is found, read and closed. The
// cases both windows share come from one table (tests/WindowCases.h), which
// the Qt window's suite reads too.
#include "Errors.h"
#include "FormLayout.h"
#include "ScreenReaderCases.h"
#include "TestFiles.h"
#include "WindowCases.h"
#include "WindowDriver.h"
#include "WindowHandles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>  // CoInitialize
#include <oleacc.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A dialog owned by the window and centred on the work area of its monitor.
void ExpectOwnedAndCentred(const Program& program, const ShownDialog& shown)
{
    EXPECT_EQ(shown.owner, program.window);
    const POINT centred = CentredFor(program.window, shown.frame);
    EXPECT_EQ(shown.frame.left, centred.x);
    EXPECT_EQ(shown.frame.top, centred.y);
}

class WindowTest : public ::testing::Test {
protected:
    std::wstring InFolder(const std::string& name) const { return (folder / name).wstring(); }

    // Clicks the command's button (turning to its page first, from the tab
    // strip) and returns the dialog it shows, pressed closed with OK.
    ShownDialog RunCommand(const Program& program, bool encrypt) const
    {
        if (program.Page() != (encrypt ? 0 : 1)) {
            program.Type({VK_CONTROL, VK_TAB});
            EXPECT_TRUE(WaitUntil([&] { return program.Page() == (encrypt ? 0 : 1); })) << "the page did not turn";
        }
        program.Click(encrypt ? form::kButton2Id : form::kButton3Id);
        const ShownDialog dialog = program.WaitForDialog();
        Program::Press(dialog, IDOK);
        return dialog;
    }

    TemporaryFolder folder;
};

TEST_F(WindowTest, StartsWithTheFirstPageTheMaskedPresetKeyAndTheFocusOnTheTabStrip)
{
    const Program program;
    EXPECT_EQ(TextOf(program.window), L"Szyfrowanie/Deszyfrowanie;  autor: Wertolin");
    RECT client{};
    GetClientRect(program.window, &client);
    EXPECT_EQ(client.right, window_cases::kStartClientArea.width);
    EXPECT_EQ(client.bottom, window_cases::kStartClientArea.height);
    EXPECT_EQ(program.Page(), 0);
    EXPECT_EQ(SendMessageW(program.Control(form::kPageControl1Id), TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_TRUE(IsWindowVisible(program.Control(form::kButton2Id)));
    EXPECT_FALSE(IsWindowVisible(program.Control(form::kButton3Id)));
    EXPECT_EQ(Text(program, form::kButton1Id), L"...");
    EXPECT_EQ(Text(program, form::kButton2Id), L"Zaszyfruj plik");
    EXPECT_EQ(Text(program, form::kButton3Id), L"Odszyfruj plik");
    EXPECT_EQ(Text(program, form::kEdtNazwaPlikuId), L"");
    HWND key = program.Control(form::kEdtHasloId);
    EXPECT_TRUE(GetWindowLongW(key, GWL_STYLE) & ES_PASSWORD);
    EXPECT_NE(SendMessageW(key, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_EQ(SendMessageW(key, WM_GETTEXTLENGTH, 0, 0), 4);  // "7294", checked by use in PresetKeyTest
    EXPECT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kPageControl1Id); }));

    // Each label stands 3 px above its field, aligned with its left edge.
    for (auto [label, field, text] :
         {std::tuple{form::kEdtNazwaPlikuLabelId, form::kEdtNazwaPlikuId, L"Ścieżka do pliku"},
          std::tuple{form::kEdtHasloLabelId, form::kEdtHasloId, L"Hasło"}}) {
        EXPECT_EQ(Text(program, label), text);
        const RECT labelRect = WindowRect(program.Control(label));
        const RECT fieldRect = WindowRect(program.Control(field));
        EXPECT_EQ(labelRect.left, fieldRect.left);
        EXPECT_EQ(labelRect.bottom + 3, fieldRect.top);
        EXPECT_GT(labelRect.right, labelRect.left);
    }
    EXPECT_EQ(program.Close(), 0u);
}

// The screen's DPI for the programs started while it lives, set in this Wine
// prefix's registry (Wine reads LogPixels when a program starts); the old
// setting comes back at the end.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open the desktop settings");
        DWORD size = sizeof old_;
        hadOld_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
                  ERROR_SUCCESS;
        Set(dpi);
    }

    ~ScreenDpi()
    {
        if (hadOld_)
            Set(old_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }

    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    void Set(DWORD dpi) const
    {
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }

    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool hadOld_ = false;
};

SIZE ClientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// Where each of the form's controls (identifiers from 1001 up) stands in the
// client area (left, top, right, bottom), by identifier.
using Box = std::array<LONG, 4>;
std::map<int, Box> ControlBoxes(const Program& program)
{
    std::map<int, Box> boxes;
    for (HWND child : Descendants(program.window)) {
        if (const int id = GetDlgCtrlID(child); id > 1000) {
            RECT rect = WindowRect(child);
            MapWindowPoints(nullptr, program.window, reinterpret_cast<POINT*>(&rect), 2);
            boxes[id] = {rect.left, rect.top, rect.right, rect.bottom};
        }
    }
    return boxes;
}

TEST(DpiTest, ScalesTheWindowAtStartAndWhenTheDpiChanges)
{
    const auto& area = window_cases::kStartClientArea;
    std::map<int, Box> startedAt144;
    {
        const ScreenDpi dpi(144);
        const Program program;
        const SIZE client = ClientSize(program.window);
        EXPECT_EQ(client.cx, area.widthAt144Dpi);
        EXPECT_EQ(client.cy, area.heightAt144Dpi);
        startedAt144 = ControlBoxes(program);
    }

    const Program program;
    ASSERT_EQ(ClientSize(program.window).cx, area.width) << "the prefix's DPI is not 96";
    const std::map<int, Box> at96 = ControlBoxes(program);
    // The frame the system suggests for the new DPI. Wine draws frames at
    // one size whatever the DPI, so it is the window's own frame around the
    // 144-DPI client area.
    const RECT frame = WindowRect(program.window);
    const SIZE client = ClientSize(program.window);
    const RECT suggested{frame.left, frame.top, frame.right + area.widthAt144Dpi - client.cx,
                         frame.bottom + area.heightAt144Dpi - client.cy};
    SendMessageW(program.window, WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(program.CopyIntoProgram(&suggested, sizeof suggested)));

    EXPECT_EQ(ClientSize(program.window).cx, area.widthAt144Dpi);
    EXPECT_EQ(ClientSize(program.window).cy, area.heightAt144Dpi);
    const std::map<int, Box> rescaled = ControlBoxes(program);
    EXPECT_EQ(rescaled, startedAt144) << "the controls stand elsewhere than in a window started at 144 DPI";
    // The labels follow the font, half as large again.
    for (int label : {form::kEdtNazwaPlikuLabelId, form::kEdtHasloLabelId}) {
        const LONG before = at96.at(label)[3] - at96.at(label)[1];
        EXPECT_NEAR(rescaled.at(label)[3] - rescaled.at(label)[1], before * 3 / 2, 1);
    }
}

struct StartupShow {
    const char* name;
    WORD showCommand;
    bool maximised;
    bool minimised;
};

class ShowCommandTest : public ::testing::TestWithParam<StartupShow> {};

TEST_P(ShowCommandTest, FollowsTheStartupInformation)
{
    const Program program(ProgramPath(), {}, GetParam().showCommand);
    EXPECT_EQ(IsZoomed(program.window) != FALSE, GetParam().maximised);
    EXPECT_EQ(IsIconic(program.window) != FALSE, GetParam().minimised);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowCommandTest,
                         ::testing::Values(StartupShow{"maximised", SW_SHOWMAXIMIZED, true, false},
                                           StartupShow{"minimised", SW_SHOWMINNOACTIVE, false, true},
                                           StartupShow{"normal", SW_SHOWNORMAL, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key the window starts with, found by using it.
class PresetKeyTest : public WindowTest, public ::testing::WithParamInterface<window_cases::PresetKey> {};

TEST_P(PresetKeyTest, ComesFromTheFormOrTheEnvironment)
{
    const window_cases::PresetKey& row = GetParam();
    const Bytes content = ToBytes("Ala ma kota");
    WriteFile(folder / "a.txt", content);
    std::vector<std::wstring> environment;
    if (row.variable)
        environment.push_back(L"ZAMKOWNIK_PRESET_KEY=" + Wide(row.variable));
    const Program program(ProgramPath(), environment);
    program.SetText(form::kEdtNazwaPlikuId, InFolder("a.txt"));
    const ShownDialog shown = RunCommand(program, true);
    const std::wstring key = Wide(row.key);
    if (!key.empty()) {
        EXPECT_EQ(shown.caption, L"Informacja");
        const std::u16string key16(key.begin(), key.end());
        EXPECT_EQ(ReadFile(folder / "a.txt.enc"), ExpectedEncryptedFile(content, key16));
    } else {
        EXPECT_EQ(shown.texts, std::vector<std::wstring>{L"Klucz nie może być pusty."});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetKeyTest, ::testing::ValuesIn(window_cases::kPresetKeys), [](const auto& info) {
    return std::string(info.param.name);
});

// The control of the form that the tables name.
int IdOf(std::string_view object)
{
    for (const form::NamedId& named : form::kIds)
        if (object == named.name)
            return named.id;
    throw std::invalid_argument("no control named " + std::string(object));
}

// The Tab cycle on a page, from the screen reader's table: from the strip
// round to the strip again.
std::vector<HWND> TabCycle(const Program& program, int page)
{
    std::map<int, HWND> stops;
    for (const screen_reader::Control& row : screen_reader::kControls)
        if (row.tabStop >= 0 && (row.page == -1 || row.page == page))
            stops[row.tabStop] = program.Control(IdOf(row.object));
    std::vector<HWND> cycle;
    for (auto stop = std::next(stops.begin()); stop != stops.end(); ++stop)
        cycle.push_back(stop->second);
    cycle.push_back(stops.begin()->second);
    return cycle;
}

class TabCycleTest : public ::testing::TestWithParam<int> {};

TEST_P(TabCycleTest, GoesThroughTheVisiblePageOnly)
{
    const int page = GetParam();
    const Program program;
    program.SetText(form::kEdtNazwaPlikuId, L"abc");
    HWND strip = program.Control(form::kPageControl1Id);
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == strip; }));
    if (page == 1) {
        program.Type({VK_CONTROL, VK_TAB});
        ASSERT_TRUE(WaitUntil([&] { return program.Page() == 1; }));
    }
    const std::vector<HWND> cycle = TabCycle(program, page);
    HWND path = program.Control(form::kEdtNazwaPlikuId);
    for (HWND expected : cycle) {
        program.Type({VK_TAB});
        EXPECT_TRUE(WaitUntil([&] { return program.Focus() == expected; }));
        // The path field, entered by keyboard, has all its text selected.
        if (expected == path) {
            EXPECT_EQ(SendMessageW(path, EM_GETSEL, 0, 0), MAKELONG(0, 3));
        }
    }
    for (auto expected = cycle.rbegin() + 1; expected != cycle.rend(); ++expected) {
        program.Type({VK_SHIFT, VK_TAB});
        EXPECT_TRUE(WaitUntil([&] { return program.Focus() == *expected; }));
    }
    EXPECT_EQ(program.Page(), page);
}

INSTANTIATE_TEST_SUITE_P(Pages, TabCycleTest, ::testing::Values(0, 1));

TEST(CtrlTabTest, TurnsThePagesWithWrapAroundFromTheStripAndThePagesOnly)
{
    const Program program;
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kPageControl1Id); }));
    const std::vector<std::pair<std::vector<WORD>, int>> turns = {
        {{VK_CONTROL, VK_TAB}, 1}, {{VK_CONTROL, VK_TAB}, 0}, {{VK_CONTROL, VK_SHIFT, VK_TAB}, 1}};
    for (const auto& [keys, page] : turns) {
        program.Type(keys);
        EXPECT_TRUE(WaitUntil([&] { return program.Page() == page; })) << page;
    }
    // From the page's button as well...
    program.Type({VK_TAB});
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kButton3Id); }));
    program.Type({VK_CONTROL, VK_TAB});
    EXPECT_TRUE(WaitUntil([&] { return program.Page() == 0; }));
    // ...and not from a field outside the pages.
    program.Type({VK_SHIFT, VK_TAB});
    program.Type({VK_SHIFT, VK_TAB});
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kButton1Id); }));
    program.Type({VK_CONTROL, VK_TAB});
    program.Type({VK_SHIFT, VK_TAB});
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kEdtNazwaPlikuId); }));
    EXPECT_EQ(program.Page(), 0);
}

TEST_F(WindowTest, EncryptsAndDecryptsRealFiles)
{
    const Bytes content = RandomBytes(1000, 5);
    WriteFile(folder / "raport.pdf", content);
    const std::wstring source = InFolder("raport.pdf");
    const std::wstring key = L"Łódź 🔑";
    const Program program;
    program.SetText(form::kEdtNazwaPlikuId, source);
    program.SetText(form::kEdtHasloId, key);

    ShownDialog shown = RunCommand(program, true);
    EXPECT_EQ(shown.caption, L"Informacja");
    EXPECT_EQ(shown.texts, std::vector<std::wstring>{L"Zaszyfrowano plik : " + source + L"\r\n\r\n" +
                                                     L"Nowy zaszyfrowany plik to : " + source + L".enc"});
    EXPECT_TRUE(shown.icon);
    EXPECT_EQ(shown.buttons.size(), 1u);
    ExpectOwnedAndCentred(program, shown);
    const std::u16string key16(key.begin(), key.end());
    XorEncryptFile(U16(folder / "raport.pdf"), U16(folder / "by-the-core.enc"), key16);
    EXPECT_EQ(ReadFile(folder / "raport.pdf.enc"), ReadFile(folder / "by-the-core.enc"));
    EXPECT_EQ(Text(program, form::kEdtNazwaPlikuId), source);  // the command changes no field

    program.SetText(form::kEdtNazwaPlikuId, source + L".enc");
    shown = RunCommand(program, false);
    EXPECT_EQ(shown.caption, L"Informacja");
    EXPECT_EQ(shown.texts, std::vector<std::wstring>{L"Zaszyfrowany plik to : " + source + L".enc\r\n\r\n" +
                                                     L"Nowy odszyfrowany plik to : " + source + L".dec"});
    EXPECT_EQ(ReadFile(folder / "raport.pdf.dec"), content);
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"by-the-core.enc", "raport.pdf", "raport.pdf.dec", "raport.pdf.enc"}));
}

using window_cases::MissingPath;

class MissingPathTest : public WindowTest, public ::testing::WithParamInterface<MissingPath> {};

TEST_P(MissingPathTest, ShowsTheCommandsMessageWithNoIcon)
{
    fs::create_directory(folder / "katalog");
    const auto before = folder.entries();
    const Program program;
    const std::string path = GetParam().path;
    program.SetText(form::kEdtNazwaPlikuId, path.empty() ? std::wstring() : InFolder(path));
    program.SetText(form::kEdtHasloId, L"");  // the path is tested before the key is looked at

    const ShownDialog shown = RunCommand(program, GetParam().encrypt);
    EXPECT_EQ(shown.texts, std::vector<std::wstring>{
                               GetParam().encrypt ? L"Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ..."
                                                  : L"Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ..."});
    EXPECT_EQ(shown.caption, L"Zamkownik");
    EXPECT_FALSE(shown.icon);
    EXPECT_EQ(shown.buttons.size(), 1u);
    ExpectOwnedAndCentred(program, shown);
    EXPECT_EQ(folder.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingPathTest, ::testing::ValuesIn(window_cases::kMissingPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Windows only: a DOS device's name, with any extension and in any folder,
// never passes for a file (Linux has no such names).
constexpr MissingPath kDeviceNames[] = {
    {"encrypt_nul", true, "NUL"},   {"encrypt_nul_txt", true, "nul.txt"},   {"encrypt_aux_txt", true, "aux.txt"},
    {"encrypt_com1", true, "COM1"}, {"encrypt_lpt1_dat", true, "Lpt1.dat"}, {"decrypt_nul_enc", false, "NUL.enc"},
};

INSTANTIATE_TEST_SUITE_P(DeviceNames, MissingPathTest, ::testing::ValuesIn(kDeviceNames), [](const auto& info) {
    return std::string(info.param.name);
});

using ErrorCase = window_cases::ErrorBox;

class ErrorBoxTest : public WindowTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorBoxTest, ShowsTheMessageWithTheStopIconAndTheFullStopRule)
{
    const ErrorCase& row = GetParam();
    WriteFile(folder / row.file, ToBytes(row.content));
    std::wstring expected = Wide(row.shown);
    if (expected.empty()) {
        try {
            const std::u16string source = U16(folder / row.file);
            XorDecryptFile(source, source.substr(0, source.size() - 4) + u".dec", u"1");
        } catch (const Exception& error) {
            expected = Wide(error.what());
        }
        ASSERT_FALSE(expected.empty());
        ASSERT_GT(expected.back(), L'.');
        expected += L'.';
    }
    const Program program;
    program.SetText(form::kEdtNazwaPlikuId, InFolder(row.file));
    program.SetText(form::kEdtHasloId, Wide(row.key));
    const ShownDialog shown = RunCommand(program, row.encrypt);
    EXPECT_EQ(shown.texts, std::vector<std::wstring>{expected});
    EXPECT_EQ(shown.caption, L"Zamkownik");
    EXPECT_TRUE(shown.icon);
    EXPECT_EQ(shown.buttons.size(), 1u);
    EXPECT_EQ(shown.owner, program.window);
    EXPECT_EQ(ReadFile(folder / row.file), ToBytes(row.content));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{row.file});
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorBoxTest, ::testing::ValuesIn(window_cases::kErrorBoxes), [](const auto& info) {
    return std::string(info.param.name);
});

using TitleCase = window_cases::Title;

class TitleTest : public WindowTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, ComesFromTheExecutablesName)
{
    const fs::path copy = folder.path() / fs::path(Wide(GetParam().executable));
    fs::copy_file(fs::path(ProgramPath()), copy);
    const Program program(copy.wstring());
    program.Click(form::kButton2Id);  // the empty path: the box has the title for caption
    const ShownDialog shown = program.WaitForDialog();
    Program::Press(shown, IDOK);
    EXPECT_EQ(shown.caption, Wide(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleTest, ::testing::ValuesIn(window_cases::kTitles), [](const auto& info) {
    return std::string(info.param.name);
});

// The browse dialog, with the program copied into the test's folder: it
// opens there whatever the path field names, so a bare name typed in it is a
// file of that folder.
struct BrowseCase {
    const char* name;
    const wchar_t* field;  // the path field's text before
    bool confirmed;        // "wybrany.txt" typed and confirmed; else cancelled
};

class BrowseTest : public WindowTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseTest, OpensInTheProgramsFolderWithTheFieldsTextAndFillsTheFieldOnlyWhenConfirmed)
{
    constexpr int kFileNameBox = 0x480;  // edt1, as in every open dialog
    const fs::path copy = folder.path() / "Zamkownik.exe";
    fs::copy_file(fs::path(ProgramPath()), copy);
    WriteFile(folder / "wybrany.txt", ToBytes("x"));
    const Program program(copy.wstring());
    program.SetText(form::kEdtNazwaPlikuId, GetParam().field);
    program.Click(form::kButton1Id);
    const ShownDialog dialog = program.WaitForDialog();
    EXPECT_EQ(dialog.owner, program.window);
    HWND nameBox = nullptr;
    for (HWND child : Descendants(dialog.window))
        nameBox = GetDlgCtrlID(child) == kFileNameBox ? child : nameBox;
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(TextOf(nameBox), GetParam().field);
    if (GetParam().confirmed) {
        SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"wybrany.txt"));
        Program::Press(dialog, IDOK);
        EXPECT_EQ(Text(program, form::kEdtNazwaPlikuId), InFolder("wybrany.txt"));
    } else {
        Program::Press(dialog, IDCANCEL);
        EXPECT_EQ(Text(program, form::kEdtNazwaPlikuId), GetParam().field);
    }
    EXPECT_EQ(SendMessageW(program.Control(form::kEdtHasloId), WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(program.Page(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowseTest,
    ::testing::Values(BrowseCase{"a_bare_name", L"poprzedni.txt", true},
                      BrowseCase{"a_path_in_another_folder", L"C:\\windows\\win.ini", true},
                      BrowseCase{"an_empty_field", L"", true}, BrowseCase{"cancelled", L"poprzedni.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

using DropCase = window_cases::Drop;

class DropTest : public WindowTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, OneFileFillsThePathAndShowsItsPageAnythingElseIsRefused)
{
    const DropCase& row = GetParam();
    for (const char* name : window_cases::kDroppableFiles)
        WriteFile(folder / name, ToBytes("x"));
    fs::create_directory(folder / "katalog");
    const Program program;
    program.SetText(form::kEdtNazwaPlikuId, L"poprzednia");
    // An accepted drop starts on the other page, a refused one must stay on its own.
    const int start = row.accepted ? 1 - row.page : row.page;
    if (program.Page() != start) {
        program.Type({VK_CONTROL, VK_TAB});
        ASSERT_TRUE(WaitUntil([&] { return program.Page() == start; }));
    }
    std::vector<std::wstring> paths;
    for (const char* file : row.files)
        if (file)
            paths.push_back(InFolder(file));
    program.Drop(paths);
    EXPECT_EQ(Text(program, form::kEdtNazwaPlikuId), row.accepted ? paths.front() : L"poprzednia");
    EXPECT_EQ(program.Page(), row.page);
    EXPECT_EQ(SendMessageW(program.Control(form::kEdtHasloId), WM_GETTEXTLENGTH, 0, 0), 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropTest, ::testing::ValuesIn(window_cases::kDrops), [](const auto& info) {
    return std::string(info.param.name);
});

// The tests that need a held run say why they cannot run without one.
#define SKIP_WITHOUT(held)                                                                                             \
    if (!(held).Available()) {                                                                                         \
        std::cout << "skipped: no held source (scripts/test-windows.sh mounts one and sets ZAMKOWNIK_HELD_FOLDER)\n";  \
        GTEST_SKIP() << "no held source";                                                                              \
    }

// How a long run is stopped: with the progress dialog's button, or by
// closing the window.
class CancelTest : public WindowTest, public ::testing::WithParamInterface<window_cases::Cancel> {};

TEST_P(CancelTest, StopsALongRunLeavingTheTargetAsItWasAndNoDialog)
{
    const window_cases::Cancel& row = GetParam();
    const HeldSource held;
    SKIP_WITHOUT(held);
    const fs::path source = held.folder / "duzy.bin";
    const std::string target = row.encrypt ? "duzy.bin.enc" : "duzy.dec";
    WriteFile(held.folder / target, ToBytes("poprzednia zawartość"));
    const auto before = EntriesOf(held.folder);
    Program program(QuickProgressProgramPath());
    program.SetText(form::kEdtNazwaPlikuId, source.wstring());
    if (!row.encrypt) {
        program.Type({VK_CONTROL, VK_TAB});
        ASSERT_TRUE(WaitUntil([&] { return program.Page() == 1; }));
    }
    program.Click(row.encrypt ? form::kButton2Id : form::kButton3Id);
    // The percentage shows once the run has reported a chunk read.
    ShownDialog progress;
    ASSERT_TRUE(WaitUntil([&] {
        progress = program.WaitForDialog(true);
        return !progress.texts.empty() && progress.texts.front().back() == L'%';
    })) << "no percentage came up";
    EXPECT_EQ(progress.caption, L"Zamkownik");
    EXPECT_EQ(progress.buttons, std::vector<std::wstring>{L"Anuluj"});
    EXPECT_EQ(progress.owner, program.window);
    // What is done to which file, and its percentage on the line below: the size is known.
    const std::wstring first = std::wstring(row.encrypt ? L"Szyfrowanie" : L"Deszyfrowanie") + L": duzy.bin\r\n";
    EXPECT_EQ(progress.texts.front().rfind(first, 0), 0u) << progress.texts.front().c_str();
    // The stop is asked for while the run is held, and only then does the
    // run go on: it must see the stop at its next step.
    if (row.byClosing) {
        program.RequestClose();
        held.Release();
        EXPECT_EQ(program.ExitCode(), 0u);
    } else {
        SendMessageTimeoutW(progress.window, TDM_CLICK_BUTTON, IDCANCEL, 0, SMTO_NORMAL, static_cast<UINT>(kPatienceMs),
                            nullptr);
        held.Release();
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(progress.window) && IsWindowEnabled(program.window); }));
        EXPECT_TRUE(program.OpenDialogs().empty());
    }
    EXPECT_EQ(ReadFile(held.folder / target), ToBytes("poprzednia zawartość"));
    EXPECT_EQ(EntriesOf(held.folder), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelTest, ::testing::ValuesIn(window_cases::kCancels), [](const auto& info) {
    return std::string(info.param.name);
});

class FailureAfterProgressTest : public WindowTest,
                                 public ::testing::WithParamInterface<window_cases::FailureAfterProgress> {};

TEST_P(FailureAfterProgressTest, ClosesTheProgressDialogThenShowsTheErrorAndLeavesTheWindowUsable)
{
    const HeldSource held;
    SKIP_WITHOUT(held);
    const fs::path source = held.folder / "duzy.enc";
    const auto before = EntriesOf(held.folder);
    const Program program(QuickProgressProgramPath());
    program.SetText(form::kEdtNazwaPlikuId, source.wstring());
    program.Type({VK_CONTROL, VK_TAB});
    ASSERT_TRUE(WaitUntil([&] { return program.Page() == 1; }));
    program.Click(form::kButton3Id);
    program.WaitForDialog(true);
    held.Release();
    std::vector<ShownDialog> open;
    ASSERT_TRUE(WaitUntil([&] {
        open = program.OpenDialogs();
        return !open.empty() && !Program::IsProgressDialog(open.front()) && !open.front().buttons.empty();
    }));
    ASSERT_EQ(open.size(), 1u) << "the progress dialog was still up under the error box";
    EXPECT_EQ(open.front().texts, std::vector<std::wstring>{Wide(GetParam().shown)});
    EXPECT_EQ(open.front().caption, L"Zamkownik");
    Program::Press(open.front(), IDOK);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(program.window) != FALSE; }));
    EXPECT_TRUE(program.OpenDialogs().empty());
    EXPECT_EQ(EntriesOf(held.folder), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureAfterProgressTest, ::testing::ValuesIn(window_cases::kFailuresAfterProgress),
                         [](const auto& info) { return std::string(info.param.name); });

// Tabs forward until the control has the focus.
void TabTo(const Program& program, int id)
{
    for (int tries = 0; tries < 8 && program.Focus() != program.Control(id); ++tries) {
        const HWND before = program.Focus();
        program.Type({VK_TAB});
        (void)WaitUntil([&] { return program.Focus() != before; });
    }
    ASSERT_EQ(program.Focus(), program.Control(id)) << "Tab never reached control " << id;
}

// The key field's preset, entered and typed over: the key is what the command uses.
class KeyEntryTest : public WindowTest, public ::testing::WithParamInterface<window_cases::KeyEntry> {};

TEST_P(KeyEntryTest, TypedKeyReplacesTheUntouchedPresetHoweverTheFieldIsEntered)
{
    const window_cases::KeyEntry& row = GetParam();
    const Bytes content = ToBytes("Ala ma kota");
    WriteFile(folder / "a.txt", content);
    const Program program;
    program.SetText(form::kEdtNazwaPlikuId, InFolder("a.txt"));
    const HWND field = program.Control(form::kEdtHasloId);
    std::wstring expected = Wide(row.typedFirst ? row.typedFirst : "");
    if (row.typedFirst) {
        TabTo(program, form::kEdtHasloId);
        program.TypeText(expected);
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(field, WM_GETTEXTLENGTH, 0, 0) == LRESULT(expected.size()); }));
    }
    // From the control before it in the Tab order, or by a click past the text's end.
    TabTo(program, form::kButton1Id);
    if (row.byClick) {
        RECT client{};
        GetClientRect(field, &client);
        program.ClickAt(field, {client.right - 4, client.bottom / 2});
    } else {
        program.Type({VK_TAB});
    }
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == field; }));
    program.TypeText(Wide(row.typed));
    expected = Wide(row.key);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(field, WM_GETTEXTLENGTH, 0, 0) == LRESULT(expected.size()); }))
        << SendMessageW(field, WM_GETTEXTLENGTH, 0, 0) << " characters";
    const ShownDialog shown = RunCommand(program, true);
    EXPECT_EQ(shown.caption, L"Informacja");
    EXPECT_EQ(ReadFile(folder / "a.txt.enc"),
              ExpectedEncryptedFile(content, std::u16string(expected.begin(), expected.end())));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyEntryTest, ::testing::ValuesIn(window_cases::kKeyEntries), [](const auto& info) {
    return std::string(info.param.name);
});

// COM on the test's thread, for Active Accessibility.
struct ComInitialised {
    ComInitialised() { CoInitialize(nullptr); }
    ~ComInitialised() { CoUninitialize(); }
    ComInitialised(const ComInitialised&) = delete;
    ComInitialised& operator=(const ComInitialised&) = delete;
};

// What a role of the table is to Active Accessibility, and the window class
// whose standard proxy gives that role on Windows.
struct RoleOnWindows {
    long role;
    const wchar_t* windowClass;
};

const std::map<std::string_view, RoleOnWindows> kRolesOnWindows = {
    {"push button", {ROLE_SYSTEM_PUSHBUTTON, L"Button"}},
    {"text", {ROLE_SYSTEM_TEXT, L"Edit"}},
    {"password text", {ROLE_SYSTEM_TEXT, L"Edit"}},
    {"label", {ROLE_SYSTEM_STATICTEXT, L"Static"}},
    {"page tab list", {ROLE_SYSTEM_PAGETABLIST, WC_TABCONTROLW}},
};

// Whether the annotation service that names "..." for readers
// (IAccPropServices::SetHwndPropStr) does anything here: Wine 8 has it as a
// stub that answers E_NOTIMPL.
bool AnnotationsWork()
{
    com_ptr<IAccPropServices> services;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                services.put_void())))
        return false;
    return services->SetHwndPropStr(GetDesktopWindow(), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                    L"x") != E_NOTIMPL;
}

class ScreenReaderTest : public ::testing::TestWithParam<screen_reader::Control> {};

// Asked from this process, as a screen reader asks: Active Accessibility's
// proxies for the standard controls.
TEST_P(ScreenReaderTest, FindsEachControlAsTheTableSays)
{
    const screen_reader::Control& row = GetParam();
    const ComInitialised com;
    const Program program;
    const HWND control = program.Control(IdOf(row.object));
    ASSERT_NE(control, nullptr);
    const AccessibleFacts facts = AccessibleFactsOf(control);
    ASSERT_TRUE(SUCCEEDED(facts.error)) << std::hex << static_cast<unsigned long>(facts.error);

    // Shown on its page (the first is shown at start), and a Tab stop where the table has one.
    EXPECT_EQ(IsWindowVisible(control) != FALSE, row.page != 1);
    EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0, row.tabStop >= 0);
    // The role: Windows' proxy gives it from the window class. Wine 8's
    // proxies answer "client" for every control; there the class is all
    // that can be checked.
    const RoleOnWindows& role = kRolesOnWindows.at(row.role);
    EXPECT_EQ(ClassOf(control), role.windowClass);
    if (UnderWine() && facts.role == ROLE_SYSTEM_CLIENT)
        std::cout << row.object << ": Wine's proxy answers the role \"client\"; its window class was checked\n";
    else
        EXPECT_EQ(facts.role, role.role);
    // The name: a field's from its label, a button's its text, "..." the
    // annotation's, which Wine keeps not.
    if (*row.name) {
        if (facts.name == TextOf(control) && facts.name != Wide(row.name) && !AnnotationsWork())
            std::cout << row.object << ": named \"" << row.name
                      << "\" by an annotation, which this system's SetHwndPropStr does not keep (E_NOTIMPL)\n";
        else
            EXPECT_EQ(facts.name, Wide(row.name));
    }
    if (row.page == -1 && std::string_view(row.role) == "page tab list") {
        std::vector<std::wstring> tabs;
        for (const char* tab : screen_reader::kTabs)
            tabs.push_back(Wide(tab));
        const std::vector<std::wstring> named = AccessibleChildNames(control);
        if (named.empty() && UnderWine())
            std::cout << "Wine's proxy gives the tab control no children: the tabs are not read\n";
        else
            EXPECT_EQ(named, tabs);
    }
    if (row.secret) {
        EXPECT_TRUE(GetWindowLongW(control, GWL_STYLE) & ES_PASSWORD);
        EXPECT_TRUE(facts.state & STATE_SYSTEM_PROTECTED) << std::hex << facts.state;
        EXPECT_TRUE(FAILED(facts.valueError) || facts.value.empty()) << "the key's value reads";
        for (const std::wstring& told : {facts.name, facts.description, facts.value})
            for (char digit : std::string_view(screen_reader::kPresetKey))
                EXPECT_EQ(told.find(static_cast<wchar_t>(digit)), std::wstring::npos);
    }
    EXPECT_EQ(program.Close(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenReaderTest, ::testing::ValuesIn(screen_reader::kControls), [](const auto& info) {
    return std::string(info.param.object);
});

// Every action of the window with the keyboard alone: a page picked, the
// browse dialog opened and closed, paths and keys typed, each dialog of the
// encrypt command shown, read and closed with a key, a long run cancelled
// from its progress dialog; the focus back where the table says.
TEST_F(WindowTest, EverythingIsDoneWithTheKeyboardAlone)
{
    const HeldSource held;
    WriteFile(folder / "plik.txt", ToBytes("Ala ma kota"));
    const Program program;
    ASSERT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kPageControl1Id); }));
    for (int page : {1, 0}) {
        program.Type({VK_CONTROL, VK_TAB});
        ASSERT_TRUE(WaitUntil([&] { return program.Page() == page; }));
    }

    TabTo(program, form::kButton1Id);
    program.Type({VK_SPACE});
    const ShownDialog browse = program.WaitForDialog();
    program.Type({VK_ESCAPE}, browse.window);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(browse.window); })) << "the file dialog stayed on Esc";
    EXPECT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(form::kButton1Id); }));

    for (const screen_reader::Dialog& row : screen_reader::kDialogs) {
        SCOPED_TRACE(row.name);
        std::wstring source = *row.source ? InFolder(row.source) : std::wstring();
        if (row.progress) {
            if (!held.Available()) {
                std::cout << "the progress dialog not walked: no held source (scripts/test-windows.sh mounts one)\n";
                continue;
            }
            source = (held.folder / "duzy.bin").wstring();
        }
        // Entered by Tab, a field has all its text selected.
        const std::pair<int, std::wstring> fields[] = {{form::kEdtNazwaPlikuId, source},
                                                       {form::kEdtHasloId, Wide(row.key)}};
        for (const auto& [field, text] : fields) {
            TabTo(program, field);
            program.Type({VK_BACK});
            program.TypeText(text);
            ASSERT_TRUE(WaitUntil([&] {
                return SendMessageW(program.Control(field), WM_GETTEXTLENGTH, 0, 0) == LRESULT(text.size());
            }));
        }
        TabTo(program, form::kButton2Id);
        program.Type({VK_SPACE});
        const ShownDialog shown = program.WaitForDialog(row.progress);
        ASSERT_EQ(shown.texts.empty(), false);
        EXPECT_EQ(shown.texts.front().rfind(Wide(row.text), 0), 0u) << shown.texts.front().c_str();
        EXPECT_EQ(shown.buttons, std::vector<std::wstring>{Wide(row.buttons[0])});
        program.Type({VK_SPACE}, shown.window);
        if (row.progress)
            held.Release();
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(shown.window); })) << "the dialog stayed on Space";
        EXPECT_TRUE(WaitUntil([&] { return program.Focus() == program.Control(IdOf(row.focusAfter)); }));
    }
    const std::wstring key = Wide(screen_reader::kTypedKey);
    EXPECT_EQ(ReadFile(folder / "plik.txt.enc"),
              ExpectedEncryptedFile(ToBytes("Ala ma kota"), std::u16string(key.begin(), key.end())));
}

}  // namespace
