#pragma once
// What a page command may ask of the window that holds the calling page's browser. A window
// offers the requests it serves and ignores the rest, so a command meant for the other kind
// of window does nothing.
class PageHost {
  public:
    // "set_name": the window's title text.
    virtual void SetName(const char* text) { (void)text; }
    // "show_game": the game window on `url`.
    virtual void ShowGame(const char* url) { (void)url; }
    // "close_login" and "show_login": the login frame minimised and restored.
    virtual void CloseLogin() {}
    virtual void ShowLogin() {}
    // "full_screen" and "set_window".
    virtual void FullScreen() {}
    virtual void SetWindow() {}

  protected:
    PageHost() = default;
    PageHost(const PageHost&) = default;
    PageHost& operator=(const PageHost&) = default;
    virtual ~PageHost() = default;
};
