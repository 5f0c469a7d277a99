// Owners of what only a window and its tests hold: windows, fonts, device
// contexts, COM interfaces and the strings COM hands out. In the manner of
// UniqueHandles.h, which they build on.
#pragma once

#include "UniqueHandles.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace handles {

// Named releasers, not lambdas: a lambda's type in a header would give a
// class with such a member internal linkage (-Wsubobject-linkage).
inline void DeleteFont(HFONT font) noexcept
{
    DeleteObject(font);
}

inline void FreeCoTaskMemString(wchar_t* text) noexcept
{
    CoTaskMemFree(text);
}

}  // namespace handles

using unique_hwnd = handles::unique_any<handles::null_invalid_traits<HWND, DestroyWindow>>;
using unique_hfont = handles::unique_any<handles::null_invalid_traits<HFONT, handles::DeleteFont>>;
// A string the shell allocated for us with CoTaskMemAlloc.
using unique_cotaskmem_string =
    handles::unique_any<handles::null_invalid_traits<wchar_t*, handles::FreeCoTaskMemString>>;
// A BSTR a COM call gave us, freed with SysFreeString (oleaut32).
using unique_bstr = handles::unique_any<handles::null_invalid_traits<BSTR, SysFreeString>>;

// A window's device context, given back to its window with ReleaseDC.
class unique_hdc_window {
public:
    explicit unique_hdc_window(HWND window) noexcept : window_(window), context_(GetDC(window)) {}
    ~unique_hdc_window()
    {
        if (context_)
            ReleaseDC(window_, context_);
    }
    unique_hdc_window(const unique_hdc_window&) = delete;
    unique_hdc_window& operator=(const unique_hdc_window&) = delete;
    [[nodiscard]] HDC get() const noexcept { return context_; }
    explicit operator bool() const noexcept { return context_ != nullptr; }

private:
    HWND window_;
    HDC context_;
};

// An object selected into a device context, the previous one selected back
// when this ends.
class unique_select_object {
public:
    unique_select_object(HDC context, HGDIOBJ object) noexcept
        : context_(context),
          previous_(SelectObject(context, object))
    {
    }
    ~unique_select_object()
    {
        if (previous_ && previous_ != HGDI_ERROR)
            SelectObject(context_, previous_);
    }
    unique_select_object(const unique_select_object&) = delete;
    unique_select_object& operator=(const unique_select_object&) = delete;

private:
    HDC context_;
    HGDIOBJ previous_;
};

// A COM interface pointer that releases its reference; put() for the
// functions that hand one out through a parameter.
template <class Interface>
class com_ptr {
public:
    com_ptr() noexcept = default;
    ~com_ptr() { reset(); }
    com_ptr(com_ptr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;

    [[nodiscard]] Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }
    void reset() noexcept
    {
        if (Interface* old = std::exchange(pointer_, nullptr))
            old->Release();
    }
    [[nodiscard]] Interface** put() noexcept
    {
        reset();
        return &pointer_;
    }
    // For the functions that take void** with an interface's IID.
    [[nodiscard]] void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    Interface* pointer_ = nullptr;
};
