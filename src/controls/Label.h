#pragma once
// An owner-drawn static text: its own copy of the text, font and colour, lines broken to fit
// its width, and a solid, transparent or dropped-bitmap background, drawn off screen.
#include <windows.h>
#include <shellapi.h>

#include "winlib/Controls.h"
#include "winlib/Handles.h"

class CxStatic : public CStatic {
  public:
    CxStatic();
    ~CxStatic() override;

    // The text that is drawn; the window text stays as it was. Null is taken as empty.
    void SetLabelText(const char* text);
    void SetLabelTextColor(COLORREF color);
    // From now on the parent's pixels show through around the text.
    void MakeLabelTransparent();
    // A ".bmp" file becomes the background; an unreadable file changes nothing.
    void LoadBackgroundBitmap(const char* path);
    // Draws the text in the label's font at `percent` (the font the system made for its DPI,
    // as at 96 DPI, enlarged); 100 is the font itself. The label's size is its owner's.
    void SetScale(int percent);

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // What tests and callers may observe.
    const CString& LabelText() const { return m_text; }
    COLORREF TextColor() const { return m_textColor; }
    BOOL IsTransparent() const { return m_transparent; }
    BOOL HasBitmapBackground() const { return m_bitmapBackground; }
    HFONT LabelFont() const { return m_font; }

    DECLARE_MESSAGE_TABLE()

  private:
    BOOL OnEraseBkgnd(HDC);
    LRESULT OnSetText(WPARAM, LPARAM);
    LRESULT OnSetFont(WPARAM, LPARAM);
    void OnSize(UINT type, int cx, int cy);
    void OnDropFiles(HDROP drop);

    void DrawBackgroundBitmap(HDC dc);
    void DrawLabelText(HDC dc, RECT rc, const CString& text);

    CString m_text;
    BOOL m_transparent = FALSE;
    COLORREF m_textColor;
    COLORREF m_backColor;
    winlib::Brush m_backBrush;
    DWORD m_styleAtSubclass = 0;
    BOOL m_bitmapBackground = FALSE;
    winlib::Bitmap m_backgroundBitmap;
    BITMAP m_backgroundBitmapInfo{};
    winlib::Font m_font;
    LOGFONTA m_logFont{};  // m_font before scaling
    int m_scale = 100;
};
