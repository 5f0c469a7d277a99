// Owners of Win32 handles and COM interfaces, one small type per kind, in the
// manner of WIL's wil/resource.h: each knows its handle's invalid value and the
// one call that releases it, so no error path calls CloseHandle, FindClose or
// LocalFree by hand.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace handles {

// Owns one handle described by Traits: Traits::type, Traits::invalid() and
// Traits::close(handle). Move-only; releases what it holds on destruction.
template <class Traits>
class unique_any {
public:
    using pointer = typename Traits::type;

    unique_any() noexcept = default;
    explicit unique_any(pointer value) noexcept : value_(value) {}
    ~unique_any() { reset(); }
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;

    [[nodiscard]] pointer get() const noexcept { return value_; }
    [[nodiscard]] bool is_valid() const noexcept { return value_ != Traits::invalid(); }
    explicit operator bool() const noexcept { return is_valid(); }

    // Releases what is held and takes value instead.
    void reset(pointer value = Traits::invalid()) noexcept
    {
        const pointer old = std::exchange(value_, value);
        if (old != Traits::invalid())
            Traits::close(old);
    }
    // Gives up ownership without releasing.
    [[nodiscard]] pointer release() noexcept { return std::exchange(value_, Traits::invalid()); }
    // For a function that fills in a handle: releases what is held first.
    [[nodiscard]] pointer* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    pointer value_ = Traits::invalid();
};

template <class Type, auto Close>
struct null_invalid_traits {
    using type = Type;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type value) noexcept { Close(value); }
};

template <auto Close>
struct file_invalid_traits {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type value) noexcept { Close(value); }
};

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

} // namespace handles

// A kernel object whose failure value is null: an event, a thread, a process.
using unique_handle = handles::unique_any<handles::null_invalid_traits<HANDLE, CloseHandle>>;
// A file, pipe or device handle from CreateFileW, whose failure value is INVALID_HANDLE_VALUE.
using unique_hfile = handles::unique_any<handles::file_invalid_traits<CloseHandle>>;
// A search from FindFirstFileW.
using unique_hfind = handles::unique_any<handles::file_invalid_traits<FindClose>>;
// Memory the system allocated with LocalAlloc for us (FormatMessageW's buffer).
using unique_hlocal = handles::unique_any<handles::null_invalid_traits<HLOCAL, LocalFree>>;
using unique_hicon = handles::unique_any<handles::null_invalid_traits<HICON, DestroyIcon>>;
using unique_hwnd = handles::unique_any<handles::null_invalid_traits<HWND, DestroyWindow>>;
using unique_hfont = handles::unique_any<handles::null_invalid_traits<HFONT, handles::DeleteFont>>;
// A string the shell allocated for us with CoTaskMemAlloc.
using unique_cotaskmem_string = handles::unique_any<handles::null_invalid_traits<wchar_t*, handles::FreeCoTaskMemString>>;
// A BSTR a COM call gave us, freed with SysFreeString (oleaut32).
using unique_bstr = handles::unique_any<handles::null_invalid_traits<BSTR, SysFreeString>>;
// This process's environment block from GetEnvironmentStringsW.
using unique_environstrings_ptr = handles::unique_any<handles::null_invalid_traits<wchar_t*, FreeEnvironmentStringsW>>;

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
    unique_select_object(HDC context, HGDIOBJ object) noexcept : context_(context), previous_(SelectObject(context, object)) {}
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

// Runs a function when the scope ends, however it ends, unless released.
template <class Function>
class scope_exit_t {
public:
    explicit scope_exit_t(Function function) noexcept : function_(std::move(function)) {}
    ~scope_exit_t()
    {
        if (armed_)
            function_();
    }
    scope_exit_t(const scope_exit_t&) = delete;
    scope_exit_t& operator=(const scope_exit_t&) = delete;
    void release() noexcept { armed_ = false; }

private:
    Function function_;
    bool armed_ = true;
};

// auto restore = scope_exit([&] { EnableWindow(owner, TRUE); });
template <class Function>
[[nodiscard]] scope_exit_t<Function> scope_exit(Function function) noexcept
{
    return scope_exit_t<Function>(std::move(function));
}
