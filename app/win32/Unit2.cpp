/*
 * Builds the main window and carries out its side of the commands. The constructor registers a
 * page class and a window class, creates the window with the form as its creation parameter, then
 * creates the controls and lays them out for the window's DPI. WindowProc stores the form's
 * pointer on WM_NCCREATE and passes every later message through RunGuarded to Dispatch, while the
 * pages send their controls' messages up to the window. The buttons hand this window, as its
 * CommandWindow, to RunSelectedFile, whose overrides here read the fields, run the command and
 * show its boxes. While Run holds a command's dialog in run_, button clicks are ignored, and
 * closing the window cancels the run and waits for it.
 */
#include "Unit2.h"

#include "Application.h"
#include "FormLayout.h"
#include "PresetKey.h"
#include "PresetKeySelection.h"
#include "RunCommand.h"
#include "WideText.h"
#include "WipeMemory.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

TForm2* Form2 = nullptr;

namespace {

constexpr wchar_t kWindowClass[] = L"TForm2";
constexpr wchar_t kSheetClass[] = L"TTabSheet";
constexpr int kLabelGap = 3;  // between a label's bottom and its field's top, at 96 DPI

// Gives a control the name screen readers say instead of its text, through
// Active Accessibility's annotation of the control's standard proxy. Without
// the annotation service the control keeps its text as its name.
void NameForScreenReaders(HWND control, const wchar_t* name)
{
    com_ptr<IAccPropServices> services;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                services.put_void())))
        return;
    // OBJID_CLIENT with CHILDID_SELF annotates the control itself rather than any child element of
    // it.
    services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, name);
}

// Converts 96-DPI units to the given DPI, rounded to nearest by MulDiv: at 144 DPI, 75 becomes 75
// * 144 / 96 = 112.5, rounded to 113.
int Scale(int value, UINT dpi)
{
    return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void Place(HWND control, int x, int y, int width, int height)
{
    SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each of the four values is scaled on its own, so the right edge is Scale(x) + Scale(width),
// which can differ by a pixel from Scale(x + width).
void Place(HWND control, form::Rect rect, UINT dpi)
{
    Place(control, Scale(rect.x, dpi), Scale(rect.y, dpi), Scale(rect.width, dpi), Scale(rect.height, dpi));
}

// Every control starts visible with an empty rectangle at 0,0, and ApplyDpi gives it its place and
// size. The id travels in the HMENU parameter, as child windows take it, and WM_COMMAND carries it
// back in LOWORD(wParam). A failure throws, so no form is built with a control missing.
HWND CreateControl(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, HWND parent, int id,
                   HINSTANCE instance)
{
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!control)
        throw std::runtime_error("CreateWindowEx failed");
    return control;
}

// The preset key's variable, in UTF-16 as Windows keeps the environment (the
// C library's getenv would pass it through the ANSI code page); none when it
// is unset.
std::optional<std::u16string> PresetKeyVariable()
{
    const std::wstring name(kPresetKeyVariable.begin(), kPresetKeyVariable.end());
    // A size of 0 with any error other than ERROR_ENVVAR_NOT_FOUND counts as a set, empty
    // variable. Clearing the last error first keeps an earlier call's not-found from being read as
    // this call's.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::u16string>(u"");
    // The first call's size counts the terminating null, and the second returns the length without
    // it: a five-character value gives size 6, then a resize to 5.
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return U16(value);
}

}  // namespace

std::wstring WindowText(HWND window)
{
    // Allocates the length plus one for the null GetWindowTextW writes, then trims to the count it
    // reports. An empty control gives a one-unit buffer and an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

TForm2::TForm2(HINSTANCE instance, CommandRunner::Clock clock) : clock_(std::move(clock))
{
    // The standard, tab and progress classes must be registered before any control of theirs is
    // created.
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpfnWndProc = SheetProc;
    windowClass.lpszClassName = kSheetClass;
    // The page class is registered before the icons are loaded, so pages carry none. The main
    // class then reuses the same structure with its icons, procedure and name changed.
    RegisterClassExW(&windowClass);
    // MAINICON: the window's and the taskbar's icon.
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                   LR_DEFAULTCOLOR));
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);

    // this is the creation parameter, which WindowProc stores on WM_NCCREATE, so messages sent
    // during creation already reach Dispatch.
    window_.reset(CreateWindowExW(0, kWindowClass, form::kCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this));
    if (!window_)
        throw std::runtime_error("CreateWindowEx failed");
    // Should the rest fail, the window goes with window_, and its procedure
    // must not reach this half-made form on the way.
    auto detach = scope_exit([this] { SetWindowLongPtrW(Handle, GWLP_USERDATA, 0); });
    // The task dialog gets its owner only now that the window exists.
    TaskDialog1.Owner = Handle;
    CreateControls(instance);
    ApplyDpi(GetDpiForWindow(Handle));
    // The client size is the form's 96-DPI size scaled to the window's DPI;
    // AdjustWindowRectExForDpi grows it by that DPI's frame and caption to the outer size, while
    // the position stays where CW_USEDEFAULT put it.
    RECT frame{0, 0, Scale(form::kClientWidth, dpi_), Scale(form::kClientHeight, dpi_)};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_EXSTYLE)), dpi_);
    SetWindowPos(Handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(windowClass.hIcon));
    SendMessageW(Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(windowClass.hIconSm));
    // Dropped files then arrive as WM_DROPFILES, which DropFiles handles.
    DragAcceptFiles(Handle, TRUE);
    FormCreate();
    // From here the form is whole, and the window keeps reaching it.
    detach.release();
}

TForm2::~TForm2()
{
    // A window still there (the loop ended otherwise than by closing it) is
    // destroyed by window_, without reaching this form any more.
    if (window_)
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
}

void TForm2::CreateControls(HINSTANCE instance)
{
    // Created top to bottom of the stacking order: the pages lie over the
    // tab control's display area, which leaves them unpainted.
    TabSheet1 = CreateControl(WS_EX_CONTROLPARENT, kSheetClass, L"", 0, Handle, form::kTabSheet1Id, instance);
    TabSheet2 = CreateControl(WS_EX_CONTROLPARENT, kSheetClass, L"", 0, Handle, form::kTabSheet2Id, instance);
    Button2 = CreateControl(0, WC_BUTTONW, form::kButton2Text, WS_TABSTOP | BS_PUSHBUTTON, TabSheet1, form::kButton2Id,
                            instance);
    Button3 = CreateControl(0, WC_BUTTONW, form::kButton3Text, WS_TABSTOP | BS_PUSHBUTTON, TabSheet2, form::kButton3Id,
                            instance);
    PageControl1 = CreateControl(0, WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, Handle, form::kPageControl1Id,
                                 instance);
    // Each title is inserted at the current item count, so the tabs come in list order: index 0
    // for the first page and 1 for the second, the indexes ShowPage takes.
    for (const wchar_t* title : {form::kTabSheet1Title, form::kTabSheet2Title}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(title);
        SendMessageW(PageControl1, TCM_INSERTITEMW,
                     static_cast<WPARAM>(SendMessageW(PageControl1, TCM_GETITEMCOUNT, 0, 0)),
                     reinterpret_cast<LPARAM>(&item));
    }
    EdtNazwaPlikuLabel = CreateControl(0, WC_STATICW, form::kEdtNazwaPlikuLabelText, SS_LEFT | SS_NOPREFIX, Handle,
                                       form::kEdtNazwaPlikuLabelId, instance);
    EdtNazwaPliku = CreateControl(WS_EX_CLIENTEDGE, WC_EDITW, form::kEdtNazwaPlikuText, WS_TABSTOP | ES_AUTOHSCROLL,
                                  Handle, form::kEdtNazwaPlikuId, instance);
    Button1 = CreateControl(0, WC_BUTTONW, form::kButton1Text, WS_TABSTOP | BS_PUSHBUTTON, Handle, form::kButton1Id,
                            instance);
    // Gives the browse button a spoken name distinct from its caption.
    NameForScreenReaders(Button1, form::kButton1AccessibleName);
    EdtHasloLabel = CreateControl(0, WC_STATICW, form::kEdtHasloLabelText, SS_LEFT | SS_NOPREFIX, Handle,
                                  form::kEdtHasloLabelId, instance);
    // The key field starts with the text PresetKey picks from the form's text and the
    // environment's preset. It is masked only when the form asks for a password field.
    EdtHaslo = CreateControl(WS_EX_CLIENTEDGE, WC_EDITW,
                             Wide(PresetKey(U16(form::kEdtHasloText), PresetKeyVariable())).c_str(),
                             WS_TABSTOP | ES_AUTOHSCROLL | (form::kEdtHasloPassword ? ES_PASSWORD : 0), Handle,
                             form::kEdtHasloId, instance);
    KeepPresetKeyWhole(EdtHaslo);
    // No limit of the fields' own (0: the most the control can hold).
    for (HWND edit : {EdtNazwaPliku, EdtHaslo})
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
}

void TForm2::ApplyDpi(UINT dpi)
{
    // dpi_ is stored first, since the constructor reads it right after this call to size the
    // window.
    dpi_ = dpi;
    LOGFONTW description{};
    // A negative height asks for a character height rather than a cell height: 12 units at 96 DPI,
    // so -18 at 144.
    description.lfHeight = -Scale(12, dpi);
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(description.lfFaceName, L"Segoe UI", LF_FACESIZE);
    unique_hfont font(CreateFontIndirectW(&description));
    // Every control gets the new font before it replaces font_, so none still holds the old font
    // when unique_hfont frees it. FALSE skips the redraw, which the InvalidateRect at the end
    // covers.
    for (HWND control :
         {PageControl1, EdtNazwaPlikuLabel, EdtNazwaPliku, Button1, EdtHasloLabel, EdtHaslo, Button2, Button3})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    font_ = std::move(font);

    Place(PageControl1, form::kPageControl1, dpi);
    // The pages' rectangle starts as the tab control's own, in the window's coordinates.
    // TCM_ADJUSTRECT with FALSE shrinks it to the display area below the tabs, where both pages
    // are laid, one of them hidden.
    RECT pages{Scale(form::kPageControl1.x, dpi), Scale(form::kPageControl1.y, dpi), 0, 0};
    pages.right = pages.left + Scale(form::kPageControl1.width, dpi);
    pages.bottom = pages.top + Scale(form::kPageControl1.height, dpi);
    SendMessageW(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pages));
    for (HWND sheet : {TabSheet1, TabSheet2})
        Place(sheet, pages.left, pages.top, pages.right - pages.left, pages.bottom - pages.top);
    Place(Button2, form::kButton2, dpi);
    Place(Button3, form::kButton3, dpi);
    Place(EdtNazwaPliku, form::kEdtNazwaPliku, dpi);
    Place(Button1, form::kButton1, dpi);
    Place(EdtHaslo, form::kEdtHaslo, dpi);

    // A label is as large as its text in the window's font, and stands
    // kLabelGap pixels above its field, aligned with its left edge.
    const unique_hdc_window context(Handle);
    // The font must be selected for the extents to measure the labels as they are drawn. The
    // selection, declared after the context, is undone before the context is released.
    const unique_select_object selected(context.get(), font_.get());
    for (auto [label, field] :
         {std::pair{EdtNazwaPlikuLabel, form::kEdtNazwaPliku}, std::pair{EdtHasloLabel, form::kEdtHaslo}}) {
        const std::wstring text = WindowText(label);
        SIZE size{};
        GetTextExtentPoint32W(context.get(), text.c_str(), static_cast<int>(text.size()), &size);
        // The label's top is the field's top less the gap and the text height: a field at y 40 at
        // 96 DPI, with a 16-pixel text, puts the label at 40 - 3 - 16 = 21.
        Place(label, Scale(field.x, dpi), Scale(field.y, dpi) - Scale(kLabelGap, dpi) - size.cy, size.cx, size.cy);
    }
    // Repaints the whole window, since the controls were moved and given fonts without redrawing.
    InvalidateRect(Handle, nullptr, TRUE);
}

void TForm2::FormCreate()
{
    // Starts on the first page with the tab strip focused. lastFocus_ is seeded so that activating
    // the window returns there even before any deactivation.
    ShowPage(0);
    lastFocus_ = PageControl1;
    SetFocus(PageControl1);
}

void TForm2::Button1Click()
{
    // Always the executable's folder; the name box starts with the field's
    // text as it stands.
    OpenDialog1.InitialDir = ExecutableFolder();
    OpenDialog1.FileName = WindowText(EdtNazwaPliku);
    // A cancelled picker leaves the field as it was.
    if (OpenDialog1.Execute(Handle))
        SetWindowTextW(EdtNazwaPliku, OpenDialog1.FileName.c_str());
}

void TForm2::Button2Click()
{
    EncryptSelectedFile();
}

void TForm2::Button3Click()
{
    DecryptSelectedFile();
}

void TForm2::EncryptSelectedFile()
{
    RunSelectedFile(*this, Command::Encrypt);
}

void TForm2::DecryptSelectedFile()
{
    RunSelectedFile(*this, Command::Decrypt);
}

std::u16string TForm2::PathText() const
{
    return U16(WindowText(EdtNazwaPliku));
}

std::u16string TForm2::KeyText() const
{
    // The caller gets a UTF-16 copy of the key, and this wide copy is wiped when the function
    // leaves, after the return value is built.
    std::wstring typed = WindowText(EdtHaslo);
    const WipedOnExit wipeTyped(typed);
    return U16(typed);
}

std::u16string TForm2::ApplicationTitle() const
{
    return ApplicationTitleU16();
}

bool TForm2::Run(Command command, const std::u16string& source, const std::u16string& target, const std::u16string& key)
{
    // run_ points at the dialog only while it runs: meanwhile Dispatch ignores button clicks, and
    // WM_CLOSE cancels the run instead of closing.
    CommandRunnerDialog run(command, source, clock_);
    run_ = &run;
    // Any exception from the run is caught into error, so run_ is cleared before anything is
    // reported and never outlives the dialog on the stack.
    const std::exception_ptr error = ExceptionFrom([&] {
        run.Run(Handle, [&](const Progress& progress, const StopSignal& stop) {
            ::RunCommand(command, source, target, key, progress, &stop);
        });
    });
    run_ = nullptr;
    // std::exchange reads and clears closeAfterRun_ at once, so a close asked during this run does
    // not carry over to the next. The callbacks report a failure over the window and post
    // WM_CLOSE, which, with run_ now cleared, destroys the window.
    return AfterRun(
        error, std::exchange(closeAfterRun_, false),
        [this](const std::exception_ptr& failure) { ShowHandlerError(Handle, failure); },
        [this] { PostMessageW(Handle, WM_CLOSE, 0, 0); });
}

void TForm2::Show(const Box& box)
{
    if (box.kind != BoxKind::Result)
        return ShowBox(Handle, box);
    // The dialog takes its caption, text, buttons and icon anew for each result, so nothing from
    // an earlier box lingers.
    TaskDialog1.Take(box);
    TaskDialog1.Execute();
}

void TForm2::ShowPage(int index)
{
    // Index 0 shows the first page; any other index shows the second.
    SendMessageW(PageControl1, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    HWND focus = GetFocus();
    const HWND hidden = index == 0 ? TabSheet2 : TabSheet1;
    ShowWindow(index == 0 ? TabSheet1 : TabSheet2, SW_SHOW);
    ShowWindow(hidden, SW_HIDE);
    // Focus never stays on a control nobody sees.
    if (focus && IsChild(hidden, focus))
        SetFocus(PageControl1);
}

void TForm2::MoveFocus(HWND control, bool byKeyboard)
{
    SetFocus(control);
    if (byKeyboard) {
        // Keyboard moves clear UISF_HIDEFOCUS, so focus rectangles show from then on.
        SendMessageW(Handle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        // An edit entered by keyboard has all its text selected.
        if (control == EdtNazwaPliku || control == EdtHaslo)
            SendMessageW(control, EM_SETSEL, 0, -1);
    }
}

bool TForm2::PreTranslateMessage(const MSG& message)
{
    // Only a Tab key down aimed at this window or one of its descendants is taken; any other
    // message goes on to translation and dispatch. The Handle check covers messages before the
    // window has a handle.
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || !Handle ||
        (message.hwnd != Handle && !IsChild(Handle, message.hwnd)))
        return false;
    // GetKeyState gives a negative value, its high bit set, while the key is down as of this
    // message.
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool backward = GetKeyState(VK_SHIFT) < 0;
    HWND focus = GetFocus();
    if (control) {
        // The pages turn from the tab strip or a page's control, not from a
        // field outside the pages.
        if (focus == PageControl1 || IsChild(TabSheet1, focus) || IsChild(TabSheet2, focus)) {
            const int count = static_cast<int>(SendMessageW(PageControl1, TCM_GETITEMCOUNT, 0, 0));
            const int current = static_cast<int>(SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0));
            // Adding count - 1 steps back one page through the modulo: with 2 pages, from page 0
            // both directions give 1, and from page 1 both give 0.
            ShowPage((current + (backward ? count - 1 : 1)) % count);
        }
        // Ctrl+Tab is used up even where no page turns, so it never reaches a control.
        return true;
    }
    // The form's tab order, less what cannot be seen: the hidden page's button.
    std::vector<HWND> stops;
    for (form::Stop stop : form::kTabOrder) {
        HWND window = nullptr;
        switch (stop) {
        case form::Stop::PageControl1:
            window = PageControl1;
            break;
        case form::Stop::Button2:
            window = Button2;
            break;
        case form::Stop::Button3:
            window = Button3;
            break;
        case form::Stop::EdtNazwaPliku:
            window = EdtNazwaPliku;
            break;
        case form::Stop::Button1:
            window = Button1;
            break;
        case form::Stop::EdtHaslo:
            window = EdtHaslo;
            break;
        }
        // Skipping hidden or disabled windows leaves out the button of the page not shown.
        if (IsWindowVisible(window) && IsWindowEnabled(window))
            stops.push_back(window);
    }
    if (stops.empty())
        return true;
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t index = std::find(stops.begin(), stops.end(), focus) - stops.begin();
    // With the focus on none of the stops, the step then lands on an end: forward from count - 1
    // wraps to 0, the first stop, and backward from 0 goes to count - 1, the last.
    if (index == count)
        index = backward ? 0 : count - 1;
    // With 5 stops and the focus on index 4, forward gives (4 + 1) % 5 = 0, and backward gives (4
    // + 4) % 5 = 3.
    MoveFocus(stops[static_cast<std::size_t>((index + (backward ? count - 1 : 1)) % count)], true);
    return true;
}

void TForm2::DropFiles(HDROP drop)
{
    // DragFinish releases the drop on every way out, the early return and a throw included.
    const auto finish = scope_exit([drop] { DragFinish(drop); });
    // The index 0xFFFFFFFF asks for the number of files, which sizes the list.
    std::vector<std::u16string> paths(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
    for (UINT index = 0; index < paths.size(); ++index) {
        // The length leaves out the null, so the buffer holds length + 1 and is trimmed to the
        // count copied.
        const UINT length = DragQueryFileW(drop, index, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, index, path.data(), length + 1));
        paths[index] = U16(path);
    }
    // FileForDrop yields at most one file with its page; with none, the field and the page stay as
    // they were.
    const std::optional<DroppedFile> dropped = FileForDrop(paths);
    if (!dropped)
        return;
    SetWindowTextW(EdtNazwaPliku, Wide(dropped->path).c_str());
    // The page of the command the file most likely wants.
    ShowPage(static_cast<int>(dropped->page));
}

LRESULT TForm2::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // A command's own run keeps the buttons from starting another.
        if (HIWORD(wParam) == BN_CLICKED && !run_) {
            switch (LOWORD(wParam)) {
            case form::kButton1Id:
                Button1Click();
                return 0;
            case form::kButton2Id:
                Button2Click();
                return 0;
            case form::kButton3Id:
                Button3Click();
                return 0;
            default:
                break;
            }
        }
        break;
    case WM_NOTIFY:
        // Notifications from the pages' controls arrive here as well, but only the tab control's
        // selection change is handled. TCN_SELCHANGE comes once the new tab is current, so
        // TCM_GETCURSEL names the page to show.
        if (const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            header->hwndFrom == PageControl1 && header->code == TCN_SELCHANGE) {
            ShowPage(static_cast<int>(SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        // The new DPI is in the high word of wParam. The layout is redone for it before the window
        // takes the rectangle the system suggests.
        ApplyDpi(HIWORD(wParam));
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(Handle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_ACTIVATE:
        // Deactivation remembers which of the window's controls had the focus. Activation while
        // not minimised, with a zero high word, gives that control the focus back if it still
        // exists and is visible, and returns 0 so the default handling does not focus the window
        // itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus && IsChild(Handle, focus))
                lastFocus_ = focus;
        } else if (!HIWORD(wParam) && lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_)) {
            SetFocus(lastFocus_);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Closing cancels a run first; the window goes once it has stopped.
        if (run_) {
            // The close is remembered and the run cancelled; Run reads closeAfterRun_ once the run
            // returns and posts WM_CLOSE again.
            closeAfterRun_ = true;
            run_->Cancel();
            return 0;
        }
        DestroyWindow(Handle);
        return 0;
    case WM_DESTROY:
        // Destroying the main window ends RunProgram's message loop.
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The window is gone: nothing is left to destroy, and its procedure
        // reaches this form no more.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        (void)window_.release();
        break;
    default:
        break;
    }
    // Messages not handled above, and those that break out of the switch, get the default
    // handling.
    return DefWindowProcW(Handle, message, wParam, lParam);
}

LRESULT CALLBACK TForm2::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // WM_NCCREATE carries the creation parameter, from which the form gets Handle and the window
    // keeps the pointer for every later message. Messages before it, or after the pointer is
    // cleared, get default handling.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm2*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    // Dispatch runs inside RunGuarded with this window, and result keeps 0 unless Dispatch returns
    // a value.
    RunGuarded(window, [&] { result = form->Dispatch(message, wParam, lParam); });
    return result;
}

LRESULT CALLBACK TForm2::SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // A page passes what its buttons say on to the window.
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // Without this forwarding, WM_COMMAND from Button2 and Button3 would stop at the page. The
        // colour messages go up too, so controls on the pages are coloured by the window's
        // procedure as its own are.
        return SendMessageW(GetParent(window), message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
