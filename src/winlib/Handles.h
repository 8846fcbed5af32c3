/*
 * Ties the release of each resource to the lifetime of a C++ object, so early returns and
 * exceptions free it too. UniqueHandle is a move-only owner whose traits class supplies the empty
 * value, the validity test and the closing call. The device context classes and SelectObjectScope
 * pair an acquiring call with its counterpart and can be neither copied nor moved. ComPtr shares
 * ownership through the COM reference count, while Bstr is a sole owner. Objects that depend on
 * each other rely on reverse destruction order, so declare the one that must be released last
 * first.
 */
#pragma once
// Owners for GDI, COM and kernel handles. A raw handle in a signature is borrowed.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace winlib {

// A handle that one object owns and frees with Traits::Close.
template <class Traits>
class UniqueHandle {
  public:
    using Handle = typename Traits::Handle;
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : m_handle(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // Detach empties the source before the old handle is closed, so exactly one owner remains.
        // The test keeps a self-move from doing needless work.
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle Get() const { return m_handle; }
    // Lends the handle to API calls; ownership stays here, so the receiver must not close it.
    operator Handle() const { return m_handle; }
    // Asks the traits instead of comparing with null, so a KernelHandle holding
    // INVALID_HANDLE_VALUE tests false.
    explicit operator bool() const { return Traits::IsValid(m_handle); }
    // The caller must now free the handle; the destructor will find nothing to close.
    Handle Detach() { return std::exchange(m_handle, Traits::Invalid()); }
    void Reset(Handle handle = Traits::Invalid()) {
        if (Traits::IsValid(m_handle)) Traits::Close(m_handle);
        m_handle = handle;
    }

  private:
    Handle m_handle = Traits::Invalid();
};

template <class H>
struct GdiObjectTraits {
    using Handle = H;
    static H Invalid() { return nullptr; }
    static bool IsValid(H h) { return h != nullptr; }
    // DeleteObject fails for an object still selected into a DC, so a SelectObjectScope using it
    // must end before its owner does.
    static void Close(H h) { ::DeleteObject(h); }
};
using Bitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using Brush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using Font = UniqueHandle<GdiObjectTraits<HFONT>>;

struct IconTraits {
    using Handle = HICON;
    static HICON Invalid() { return nullptr; }
    static bool IsValid(HICON h) { return h != nullptr; }
    static void Close(HICON h) { ::DestroyIcon(h); }
};
using Icon = UniqueHandle<IconTraits>;

struct KernelHandleTraits {
    using Handle = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    // Some kernel calls report failure with null and others, such as CreateFile, with
    // INVALID_HANDLE_VALUE; neither may be closed.
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

struct ModuleTraits {
    using Handle = HMODULE;
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};
using Module = UniqueHandle<ModuleTraits>;

// A memory device context (CreateCompatibleDC); deleted on destruction.
class MemoryDC {
  public:
    explicit MemoryDC(HDC compatibleWith) : m_hdc(::CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC() {
        if (m_hdc) ::DeleteDC(m_hdc);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    operator HDC() const { return m_hdc; }

  private:
    HDC m_hdc;
};

// The device context of a window (GetDC), released on destruction.
class WindowDC {
  public:
    // A null window gives the DC of the whole screen.
    explicit WindowDC(HWND hwnd) : m_hwnd(hwnd), m_hdc(::GetDC(hwnd)) {}
    ~WindowDC() {
        if (m_hdc) ::ReleaseDC(m_hwnd, m_hdc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    operator HDC() const { return m_hdc; }

  private:
    HWND m_hwnd;
    HDC m_hdc;
};

// BeginPaint / EndPaint.
class PaintDC {
  public:
    // Construct it only while handling WM_PAINT: BeginPaint also validates the update region,
    // which ends the stream of paint messages.
    explicit PaintDC(HWND hwnd) : m_hwnd(hwnd), m_hdc(::BeginPaint(hwnd, &m_ps)) {}
    ~PaintDC() { ::EndPaint(m_hwnd, &m_ps); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    operator HDC() const { return m_hdc; }
    const PAINTSTRUCT& Info() const { return m_ps; }

  private:
    HWND m_hwnd;
    // Must stay declared before m_hdc. Members are initialised in declaration order, and
    // BeginPaint fills this structure while m_hdc is being initialised; the other way round, the
    // braces would clear it again.
    PAINTSTRUCT m_ps{};
    HDC m_hdc;
};

// Selects a GDI object into a DC and selects the previous one back.
class SelectObjectScope {
  public:
    // A null object selects nothing, and the destructor then restores nothing. The DC must outlive
    // this scope.
    SelectObjectScope(HDC hdc, HGDIOBJ object)
        : m_hdc(hdc), m_previous(object ? ::SelectObject(hdc, object) : nullptr) {}
    ~SelectObjectScope() {
        if (m_previous) ::SelectObject(m_hdc, m_previous);
    }
    SelectObjectScope(const SelectObjectScope&) = delete;
    SelectObjectScope& operator=(const SelectObjectScope&) = delete;

  private:
    HDC m_hdc;
    HGDIOBJ m_previous;
};

// A counted COM reference.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        // No AddRef here: the caller's reference becomes this object's, and the caller must not
        // release it.
        ComPtr result;
        result.m_p = p;
        return result;
    }
    ComPtr(const ComPtr& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // The by-value parameter serves both copy and move. After the swap it holds the old pointer
    // and releases it on return, which also makes self-assignment harmless.
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr() { Release(); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: frees what is held first.
    T** Put() {
        // The callee overwrites the pointer without releasing it, so a reference still held here
        // would leak.
        Release();
        return &m_p;
    }
    void Release() {
        // The member is cleared before the call, so code that runs during the final Release and
        // comes back here finds null and cannot release twice.
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }
    template <class Q>
    HRESULT As(REFIID iid, ComPtr<Q>& out) const {
        // On this path out keeps what it held; past it, Put empties out even if the query then
        // fails.
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(out.Put()));
    }

  private:
    T* m_p = nullptr;
};

// A BSTR owned by one object.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : m_b(text ? ::SysAllocString(text) : nullptr) {}
    // SysFreeString accepts null, so an empty object needs no test.
    ~Bstr() { ::SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_b; }
    BSTR* Put() {
        ::SysFreeString(std::exchange(m_b, nullptr));
        return &m_b;
    }
    // Counts characters without the terminator; 0 for a null string.
    UINT Length() const { return ::SysStringLen(m_b); }

  private:
    BSTR m_b = nullptr;
};

}  // namespace winlib
