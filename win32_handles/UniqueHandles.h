// Owners of Win32 kernel handles, one small type per kind, in the manner of
// WIL's wil/resource.h: each knows its handle's invalid value and the one call
// that releases it, so no error path calls CloseHandle, FindClose or LocalFree
// by hand. The window's and COM's owners are in WindowHandles.h.
#pragma once

#include <windows.h>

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

}  // namespace handles

// A kernel object whose failure value is null: an event, a thread, a process.
using unique_handle = handles::unique_any<handles::null_invalid_traits<HANDLE, CloseHandle>>;
// A file, pipe or device handle from CreateFileW, whose failure value is INVALID_HANDLE_VALUE.
using unique_hfile = handles::unique_any<handles::file_invalid_traits<CloseHandle>>;
// A search from FindFirstFileW.
using unique_hfind = handles::unique_any<handles::file_invalid_traits<FindClose>>;
// Memory the system allocated with LocalAlloc for us (FormatMessageW's buffer).
using unique_hlocal = handles::unique_any<handles::null_invalid_traits<HLOCAL, LocalFree>>;
// This process's environment block from GetEnvironmentStringsW.
using unique_environstrings_ptr = handles::unique_any<handles::null_invalid_traits<wchar_t*, FreeEnvironmentStringsW>>;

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
