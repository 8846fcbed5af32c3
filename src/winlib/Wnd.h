#pragma once
// Window objects: one window procedure for every window the program owns or subclasses,
// forwarding to each class's message table.
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <vector>

#include "winlib/String.h"

class CWnd;

// What a message table entry calls: a function that cracks the message, holding at most the
// member-function pointer it forwards to. Kept as those bytes and one plain function pointer:
// std::function's copying and type machinery, made once per entry, cost more of the program
// than the handlers themselves.
class MessageHandler {
  public:
    MessageHandler() = default;
    template <class F>
    MessageHandler(F f) : m_call(&Call<F>) {  // NOLINT: made from each entry's lambda
        static_assert(sizeof(F) <= sizeof(m_data) && alignof(F) <= alignof(void*) &&
                          std::is_trivially_copyable_v<F>,
                      "a handler holds a member-function pointer at most");
        ::new (static_cast<void*>(m_data)) F(f);
    }
    LRESULT operator()(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam) const {
        return m_call(m_data, wnd, message, wParam, lParam);
    }
    explicit operator bool() const { return m_call != nullptr; }

  private:
    using Call_t = LRESULT (*)(const void*, CWnd&, UINT, WPARAM, LPARAM);
    template <class F>
    static LRESULT Call(const void* data, CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return (*std::launder(static_cast<const F*>(data)))(wnd, message, wParam, lParam);
    }
    Call_t m_call = nullptr;
    alignas(void*) unsigned char m_data[4 * sizeof(void*)] = {};
};

// The handlers one window class adds to those of its base class.
class MessageTable {
  public:
    using Handler = MessageHandler;
    // Where a WM_COMMAND comes from: a control names itself in lParam; a menu item sends
    // code 0 and an accelerator code 1, both without a control.
    enum class CommandSource { Control, Menu, Accelerator };
    struct Entry {
        UINT first;            // message, or the first of a range
        UINT last;             // last message of the range
        UINT code;             // WM_COMMAND from a control: notification code
        UINT id;               // WM_COMMAND: control, menu item or accelerator id
        CommandSource source;  // WM_COMMAND: who sends it
        Handler handler;
    };
    MessageTable(const MessageTable* base, std::initializer_list<Entry> entries)
        : m_base(base), m_entries(entries) {}

    // The handler of this class or the nearest base class that has one.
    const Entry* Find(UINT message, WPARAM wParam, LPARAM lParam) const;

  private:
    const MessageTable* m_base;
    std::vector<Entry> m_entries;
};

// Typed handler entries for the window class T: each cracks the message's parameters.
template <class T>
struct Handlers {
    using Entry = MessageTable::Entry;
    static Entry Make(UINT message, MessageTable::Handler h) {
        return Entry{message, message, 0, 0, MessageTable::CommandSource::Control, std::move(h)};
    }
    static T& Self(CWnd& wnd) { return static_cast<T&>(wnd); }

    static Entry Message(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
        return Make(message,
                    [fn](CWnd& w, UINT, WPARAM wp, LPARAM lp) { return (Self(w).*fn)(wp, lp); });
    }
    static Entry Create(int (T::*fn)(LPCREATESTRUCTA)) {
        return Make(WM_CREATE, [fn](CWnd& w, UINT, WPARAM, LPARAM lp) -> LRESULT {
            return (Self(w).*fn)(reinterpret_cast<LPCREATESTRUCTA>(lp));
        });
    }
    static Entry Destroy(void (T::*fn)()) { return Void(WM_DESTROY, fn); }
    static Entry Close(void (T::*fn)()) { return Void(WM_CLOSE, fn); }
    static Entry Paint(void (T::*fn)()) { return Void(WM_PAINT, fn); }
    static Entry MouseLeave(void (T::*fn)()) { return Void(WM_MOUSELEAVE, fn); }
    static Entry EraseBkgnd(BOOL (T::*fn)(HDC)) {
        return Make(WM_ERASEBKGND, [fn](CWnd& w, UINT, WPARAM wp, LPARAM) -> LRESULT {
            return (Self(w).*fn)(reinterpret_cast<HDC>(wp));
        });
    }
    static Entry Move(void (T::*fn)(int x, int y)) {
        return Make(WM_MOVE, [fn](CWnd& w, UINT, WPARAM, LPARAM lp) -> LRESULT {
            (Self(w).*fn)(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
            return 0;
        });
    }
    static Entry Size(void (T::*fn)(UINT type, int cx, int cy)) {
        return Make(WM_SIZE, [fn](CWnd& w, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            (Self(w).*fn)(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
            return 0;
        });
    }
    // Mouse messages: (key flags, point in client coordinates).
    static Entry Mouse(UINT message, void (T::*fn)(UINT flags, POINT pt)) {
        return Make(message, [fn](CWnd& w, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            (Self(w).*fn)(static_cast<UINT>(wp), pt);
            return 0;
        });
    }
    static Entry LButtonDown(void (T::*fn)(UINT, POINT)) { return Mouse(WM_LBUTTONDOWN, fn); }
    static Entry LButtonUp(void (T::*fn)(UINT, POINT)) { return Mouse(WM_LBUTTONUP, fn); }
    static Entry LButtonDblClk(void (T::*fn)(UINT, POINT)) { return Mouse(WM_LBUTTONDBLCLK, fn); }
    static Entry MouseMove(void (T::*fn)(UINT, POINT)) { return Mouse(WM_MOUSEMOVE, fn); }
    static Entry Timer(void (T::*fn)(UINT_PTR id)) {
        return Make(WM_TIMER, [fn](CWnd& w, UINT, WPARAM wp, LPARAM) -> LRESULT {
            (Self(w).*fn)(static_cast<UINT_PTR>(wp));
            return 0;
        });
    }
    static Entry HotKey(void (T::*fn)(int id, UINT modifiers, UINT vk)) {
        return Make(WM_HOTKEY, [fn](CWnd& w, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            (Self(w).*fn)(static_cast<int>(wp), LOWORD(lp), HIWORD(lp));
            return 0;
        });
    }
    static Entry DropFiles(void (T::*fn)(HDROP)) {
        return Make(WM_DROPFILES, [fn](CWnd& w, UINT, WPARAM wp, LPARAM) -> LRESULT {
            (Self(w).*fn)(reinterpret_cast<HDROP>(wp));
            return 0;
        });
    }
    // WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC: (dc, control, CTLCOLOR_* kind).
    static Entry CtlColor(HBRUSH (T::*fn)(HDC, HWND, UINT kind)) {
        Entry e = Make(WM_CTLCOLORMSGBOX, [](CWnd&, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        e.last = WM_CTLCOLORSTATIC;
        e.handler = [fn](CWnd& w, UINT message, WPARAM wp, LPARAM lp) -> LRESULT {
            UINT kind = message - WM_CTLCOLORMSGBOX;
            return reinterpret_cast<LRESULT>(
                (Self(w).*fn)(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), kind));
        };
        return e;
    }
    // WM_COMMAND with one notification code from one control.
    static Entry Command(UINT id, UINT code, void (T::*fn)()) {
        return CommandFrom(MessageTable::CommandSource::Control, id, code, fn);
    }
    static Entry Clicked(UINT id, void (T::*fn)()) { return Command(id, BN_CLICKED, fn); }
    // WM_COMMAND of a menu item. The dialog manager sends Enter and Escape the same way
    // (IDOK, IDCANCEL) when the dialog has no such button.
    static Entry MenuCommand(UINT id, void (T::*fn)()) {
        return CommandFrom(MessageTable::CommandSource::Menu, id, 0, fn);
    }
    // WM_COMMAND of an accelerator key.
    static Entry AcceleratorCommand(UINT id, void (T::*fn)()) {
        return CommandFrom(MessageTable::CommandSource::Accelerator, id, 1, fn);
    }

  private:
    static Entry CommandFrom(MessageTable::CommandSource source, UINT id, UINT code,
                             void (T::*fn)()) {
        Entry e = Void(WM_COMMAND, fn);
        e.id = id;
        e.code = code;
        e.source = source;
        return e;
    }
    static Entry Void(UINT message, void (T::*fn)()) {
        return Make(message, [fn](CWnd& w, UINT, WPARAM, LPARAM) -> LRESULT {
            (Self(w).*fn)();
            return 0;
        });
    }
};

// In a class declaration; the class must derive from CWnd.
#define DECLARE_MESSAGE_TABLE()                            \
  public:                                                  \
    static const MessageTable& Messages();                 \
    const MessageTable& GetMessageTable() const override { \
        return Messages();                                 \
    }

// In the class's source file:
//   BEGIN_MESSAGE_TABLE(CMyDlg, CDialog)
//       On::Paint(&CMyDlg::OnPaint),
//       On::Clicked(1000, &CMyDlg::OnCloseButton),
//   END_MESSAGE_TABLE()
#define BEGIN_MESSAGE_TABLE(Class, Base)    \
    const MessageTable& Class::Messages() { \
        using On = Handlers<Class>;         \
        static const MessageTable table(&Base::Messages(), {
#define END_MESSAGE_TABLE() \
    });                     \
    return table;           \
    }

// The rule: a window is destroyed before its object ends. A derived class's handlers cannot
// run once its part of the object has been destroyed, so a class that has work to do when its
// window goes (a WM_DESTROY handler that removes a tray icon, say) destroys a window that
// still exists in its own destructor. Should a window still exist when ~CWnd runs, the rule was
// broken: the window is detached first, so that none of its messages reach the half-destroyed
// object, and then destroyed.
class CWnd {
  public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object that owns or subclasses hwnd, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    // Creates a window of a registered class; the object receives every message from
    // WM_NCCREATE on. No window is created that could not be given to the object.
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                  const RECT& rect, HWND parent, UINT id);
    // Registers (once) a class with DefWindowProc and returns its name.
    static const char* RegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr,
                                        HBRUSH background = nullptr, HICON icon = nullptr);

    // Routes the messages of an existing window (a template control) to this object.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Gives the window its former procedure back and lets go of it. Only the procedure on
    // top of the chain can leave it: when another one has been put over ours, leaving would
    // cut that one off, so the object stays attached and the result is null.
    HWND UnsubclassWindow();
    // Called by SubclassWindow once the object holds the window and before its messages
    // come here: the place to look at or change the template's styles.
    virtual void PreSubclassWindow() {}

    virtual BOOL DestroyWindow();

    // Keyboard and mouse messages pass here before they are dispatched; TRUE consumes.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Calls PreTranslateMessage of every window object from msg->hwnd up through its
    // parents, ending with the first window that is not a child (a popup's GetParent names
    // its owner, whose input this is not).
    static BOOL WalkPreTranslateTree(MSG* msg);

    // Messages the parent reflects to its child control (owner drawing); TRUE if handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Everything a window of this class does with one message.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The processing the window would do without this object; none once the window is gone.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled now, with the parameters it came with.
    // Outside a message, or once the window is gone, there is none: the result is 0.
    LRESULT Default();

    static const MessageTable& Messages();
    virtual const MessageTable& GetMessageTable() const { return Messages(); }

    // Thin forms of the window functions.
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return ::SendMessageA(m_hWnd, msg, wp, lp);
    }
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return ::PostMessageA(m_hWnd, msg, wp, lp);
    }
    BOOL ShowWindow(int cmd) const { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL EnableWindow(BOOL enable) const { return ::EnableWindow(m_hWnd, enable); }
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) const {
        ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
    }
    void MoveWindow(const RECT& r, BOOL repaint = TRUE) const {
        ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) const {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    RECT GetWindowRect() const;
    RECT GetClientRect() const;
    void ScreenToClient(RECT* r) const;
    void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
    void ClientToScreen(RECT* r) const;
    void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const {
        return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE));
    }
    // Style change only; flags > 0 also applies SetWindowPos with them.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) const;
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) const;
    void Invalidate(BOOL erase = TRUE) const { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() const { ::UpdateWindow(m_hWnd); }
    void SetWindowText(const char* text) const { ::SetWindowTextA(m_hWnd, text); }
    CString GetWindowText() const;
    HICON SetIcon(HICON icon, BOOL big) const {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    void SetFont(HFONT font, BOOL redraw = TRUE) const {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }

  protected:
    // The last call for a window: its last message (WM_NCDESTROY) has been handled and the
    // object holds no window any more. The object stays alive: a handler that destroyed its
    // own window may still be running on it, so an override must not delete the object.
    virtual void PostNcDestroy() {}

  private:
    friend class CDialog;
    friend struct WndHooks;
    static LRESULT CALLBACK StaticWindowProc(HWND, UINT, WPARAM, LPARAM);
    BOOL ModifyLong(int index, DWORD remove, DWORD add, UINT flags) const;
    void Attach(HWND hwnd);
    // Routes the attached window's messages through this object, keeping the old procedure.
    void HookWindowProc();
    void OnNcDestroy();
    // Creates a window with `create` while the creation hook gives it to this object.
    BOOL CreateAttached(const std::function<HWND()>& create);
    // The main window's end is the application's end (see CWinApp::m_pMainWnd).
    void EndAsMainWindow();

    WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before this object
    MSG m_current{};               // the message being handled, for Default()
};

namespace winlib {
// While alive, the next window created on this thread is attached to `wnd` at once,
// before its first message (dialogs receive WM_CREATE through their object too).
class CreationHook {
  public:
    explicit CreationHook(CWnd* wnd);
    ~CreationHook();
    CreationHook(const CreationHook&) = delete;
    CreationHook& operator=(const CreationHook&) = delete;

    // Without the hook a new window would have no object: create none then.
    bool Installed() const { return m_hook != nullptr; }

  private:
    HHOOK m_hook;
    CWnd* m_previous;
};
}  // namespace winlib
