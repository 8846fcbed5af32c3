// The exceptions the standard library's containers and strings throw on a broken precondition
// (an index past the end, a length beyond max_size()), defined here instead of by the run-time
// library. Its own versions build std::logic_error and its kin, whose text is a
// reference-counted string of the old ABI: that brings a second string implementation, the
// exception classes and their helpers (50 KB), all of which the linker keeps once one of them is
// used. Nothing in the program catches those types: a handler at a system boundary catches
// std::bad_alloc, and everything else through catch (...). So the ones that carry a text throw
// one small type with the library's words; the ones that carry none throw the library's
// own type, std::bad_array_new_length still a std::bad_alloc.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

namespace {

class LibraryError : public std::exception {
  public:
    explicit LibraryError(const char* what) noexcept { Append(what ? what : "library error"); }
    // The few forms the library's checks use ("%s: __pos (which is %zu) > ..."), as its own
    // formatting does: %s, %zu and %%.
    LibraryError(const char* format, va_list args) noexcept {
        for (const char* c = format; *c; ++c) {
            if (c[0] == '%' && c[1] == 's') {
                Append(va_arg(args, const char*));
                ++c;
            } else if (c[0] == '%' && c[1] == 'z' && c[2] == 'u') {
                AppendNumber(va_arg(args, size_t));
                c += 2;
            } else {
                if (c[0] == '%' && c[1] == '%') ++c;
                const char one[2] = {*c, 0};
                Append(one);
            }
        }
    }
    const char* what() const noexcept override { return m_text; }

  private:
    void Append(const char* text) noexcept {
        while (text && *text && m_length + 1 < sizeof(m_text)) m_text[m_length++] = *text++;
        m_text[m_length] = 0;
    }
    void AppendNumber(size_t number) noexcept {
        char digits[24];
        char* first = digits + sizeof(digits) - 1;
        *first = 0;
        do {
            *--first = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number);
        Append(first);
    }

    char m_text[128] = {};
    size_t m_length = 0;
};

}  // namespace

namespace std {

void __throw_bad_exception() {
    throw bad_exception();
}
void __throw_bad_alloc() {
    throw bad_alloc();
}
void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}
void __throw_bad_cast() {
    throw bad_cast();
}
void __throw_bad_typeid() {
    throw bad_typeid();
}
void __throw_logic_error(const char* what) {
    throw LibraryError(what);
}
void __throw_domain_error(const char* what) {
    throw LibraryError(what);
}
void __throw_invalid_argument(const char* what) {
    throw LibraryError(what);
}
void __throw_length_error(const char* what) {
    throw LibraryError(what);
}
void __throw_out_of_range(const char* what) {
    throw LibraryError(what);
}
void __throw_out_of_range_fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const LibraryError error(format, args);
    va_end(args);
    throw error;
}
void __throw_runtime_error(const char* what) {
    throw LibraryError(what);
}
void __throw_range_error(const char* what) {
    throw LibraryError(what);
}
void __throw_overflow_error(const char* what) {
    throw LibraryError(what);
}
void __throw_underflow_error(const char* what) {
    throw LibraryError(what);
}

}  // namespace std
