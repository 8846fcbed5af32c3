#pragma once
// 8-bit text in the thread's ANSI code page, the string type of the whole program.
#include <cstdarg>
#include <cstring>
#include <string>

#include "winlib/portable/Format.h"

class CString {
  public:
    CString() = default;
    CString(const char* text) : m_str(text ? text : "") {}
    // Copies exactly length bytes, zeros included, so text must have that many readable.
    CString(const char* text, size_t length)
        : m_str(text ? std::string(text, length) : std::string()) {}
    CString(const std::string& text) : m_str(text) {}

    // The pointer leads into m_str: it holds only until the string is changed or destroyed.
    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // -1 when absent, as callers compare against it.
    int Find(char ch, int start = 0) const { return ToIndex(m_str.find(ch, Clamp(start))); }
    int Find(const char* sub, int start = 0) const {
        return sub ? ToIndex(m_str.find(sub, Clamp(start))) : -1;
    }
    int ReverseFind(char ch) const { return ToIndex(m_str.rfind(ch)); }

    CString Left(int count) const { return CString(m_str.substr(0, Clamp(count))); }
    CString Mid(int first) const {
        // substr throws for a start past the end; Mid(5) of "abc" gives an empty string instead.
        return Clamp(first) >= m_str.size() ? CString() : CString(m_str.substr(Clamp(first)));
    }
    CString Mid(int first, int count) const {
        return Clamp(first) >= m_str.size() ? CString()
                                            : CString(m_str.substr(Clamp(first), Clamp(count)));
    }

    CString& operator=(const char* text) {
        m_str = text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(const char* text) {
        if (text) m_str += text;
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }
    friend CString operator+(CString left, const CString& right) { return left += right; }
    friend CString operator+(CString left, const char* right) { return left += right; }
    friend CString operator+(const char* left, const CString& right) {
        return CString(left) += right;
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_str != b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

    void Format(const char* format, ...) TEXT_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void FormatV(const char* format, va_list args) {
        va_list copy;
        va_copy(copy, args);
        const size_t needed = text::FormatV(nullptr, 0, format, copy);
        va_end(copy);
        std::string out(needed + 1, '\0');
        text::FormatV(&out[0], out.size(), format, args);
        out.resize(needed);
        m_str.swap(out);
    }

  private:
    static size_t Clamp(int value) { return value < 0 ? 0 : static_cast<size_t>(value); }
    static int ToIndex(size_t pos) { return pos == std::string::npos ? -1 : static_cast<int>(pos); }
    std::string m_str;
};
