/*
 * Gives callers an off-screen surface addressed in the target's own coordinates: the constructor
 * sizes the bitmap and shifts the memory DC's origin to the rectangle's corner, and the destructor
 * copies the picture back.
 */
#include "controls/MemDC.h"

XCMemDC::XCMemDC(HDC target, const RECT* rect, BOOL copyBackground) : m_pDC(target), m_rect(*rect) {
    m_hDC = ::CreateCompatibleDC(target);
    if (!m_hDC) return;  // drawing then goes straight to the target

    ::LPtoDP(target, reinterpret_cast<POINT*>(&m_rect), 2);
    // Bitmaps are sized in device pixels, so m_rect holds device units just for this call and
    // returns to logical units before it sets the origin.
    m_bitmap.Reset(
        ::CreateCompatibleBitmap(target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top));
    if (m_bitmap) m_oldBitmap = ::SelectObject(m_hDC, m_bitmap);
    ::SetMapMode(m_hDC, ::GetMapMode(target));
    ::DPtoLP(target, reinterpret_cast<POINT*>(&m_rect), 2);
    ::SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);
    ::SetBkMode(m_hDC, TRANSPARENT);

    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    if (copyBackground) {
        ::BitBlt(m_hDC, m_rect.left, m_rect.top, width, height, target, m_rect.left, m_rect.top,
                 SRCCOPY);
    } else {
        winlib::Brush back(::CreateSolidBrush(::GetBkColor(target)));
        if (back) ::FillRect(m_hDC, &m_rect, back);
    }
}

XCMemDC::~XCMemDC() {
    if (!m_hDC) return;
    ::BitBlt(m_pDC, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
             m_hDC, m_rect.left, m_rect.top, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    if (m_oldBitmap) ::SelectObject(m_hDC, m_oldBitmap);
    m_bitmap.Reset();
    ::DeleteDC(m_hDC);
}
