#pragma once
// printf-style formatting into a buffer, the program's own: the C library's (mingw's own printf
// with its floating-point conversions, 25 KB) is not linked, and the system's msvcrt printf
// reads %zu and %lld differently from one Windows version to the next. C99 semantics for what
// it supports: integers (d i u o x X, flags "-+ #0", width, precision, '*', lengths hh h l ll j
// z t), %c, %s, %p (as "0x..." in lowercase hex, "(nil)" for null) and %%. There are no
// floating-point conversions: %e %f %g %a consume their argument and print nothing, as do %n,
// %lc and %ls.
#include <cstdarg>
#include <cstddef>

#if defined(__MINGW_PRINTF_FORMAT)
#define TEXT_PRINTF(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))
#elif defined(__GNUC__)
#define TEXT_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TEXT_PRINTF(fmt, first)
#endif

namespace text {

// As vsnprintf: writes at most `size` - 1 characters and a terminating zero (nothing when
// `size` is 0, `out` may then be null), and returns the length the whole text has.
std::size_t FormatV(char* out, std::size_t size, const char* format, va_list args);
std::size_t Format(char* out, std::size_t size, const char* format, ...) TEXT_PRINTF(3, 4);

}  // namespace text
