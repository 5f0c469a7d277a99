#include "PresetKeySelection.h"

#include "PresetKey.h"

#include <commctrl.h>

#include <memory>

namespace {

constexpr UINT_PTR kSubclassId = 1;

LRESULT CALLBACK PresetKeyProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) noexcept
{
    auto* rule = reinterpret_cast<PresetKeyField*>(data);
    switch (message) {
    case WM_SETTEXT:
        rule->Changed();
        break;
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
        // The edit sets its modified flag when the user changes its text.
        if (SendMessageW(field, EM_GETMODIFY, 0, 0))
            rule->Changed();
        if (!rule->SelectsAllOnEntry())
            break;
        if (message == WM_SETFOCUS) {
            const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
            SendMessageW(field, EM_SETSEL, 0, -1);
            return result;
        }
        // A press would place the caret, a drag would select from it: the
        // click gives the focus, which selects all, and goes no further.
        if (message != WM_MOUSEMOVE)
            SetFocus(field);
        else if (!(wParam & MK_LBUTTON))
            break;
        return 0;
    }
    case WM_NCDESTROY: {
        RemoveWindowSubclass(field, PresetKeyProc, kSubclassId);
        const std::unique_ptr<PresetKeyField> owned(rule);  // freed with the field
        break;
    }
    default:
        break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

}  // namespace

void KeepPresetKeyWhole(HWND field)
{
    // The text as it stands is the preset: Wine's edit comes out of its
    // creation with the modified flag set by the text it was created with.
    SendMessageW(field, EM_SETMODIFY, FALSE, 0);
    auto rule = std::make_unique<PresetKeyField>();
    if (SetWindowSubclass(field, PresetKeyProc, kSubclassId, reinterpret_cast<DWORD_PTR>(rule.get())))
        (void)rule.release();  // the subclass's now, until WM_NCDESTROY
}
