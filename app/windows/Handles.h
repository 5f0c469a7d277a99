// Owners of Win32 handles and COM interfaces: each a std::unique_ptr over one deleter.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
// A kernel object: an event, a process, a thread.
using unique_handle = std::unique_ptr<void, HandleCloser>;

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
using unique_hfont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct ComReleaser {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
};
template <class Interface>
using com_ptr = std::unique_ptr<Interface, ComReleaser>;

struct CoTaskMemFreer {
    void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
// A string the shell allocated for us.
using unique_cotaskmem_string = std::unique_ptr<wchar_t, CoTaskMemFreer>;
