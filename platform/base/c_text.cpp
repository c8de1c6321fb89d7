/*
 * Formats text with the calling thread switched to the "C" locale, and sorts single Windows-1252
 * bytes into printable or not by range and a short table. The variadic function hands its
 * arguments to the va_list one, where a scope guard holds the locale over a measuring and a
 * writing pass and puts the thread's own back on return.
 */
#include "platform/base/c_text.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The "C" locale on this thread while it lives; the thread's own locale again afterwards.
class CNumbersInCLocale {
public:
    // uselocale returns the locale it replaces, so one call both switches and remembers what the
    // destructor restores.
    CNumbersInCLocale() : m_previous(uselocale(CLocale())) {}
    ~CNumbersInCLocale() { uselocale(m_previous); }
    CNumbersInCLocale(const CNumbersInCLocale&) = delete;
    CNumbersInCLocale& operator=(const CNumbersInCLocale&) = delete;

private:
    static locale_t CLocale() {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return locale ? locale : LC_GLOBAL_LOCALE;
    }
    locale_t m_previous;
};

// The codes Windows-1252 leaves unassigned above 0x7F.
constexpr BYTE kUnassigned[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

}  // namespace

std::string FormatInCLocaleV(const char* format, va_list args) {
    const CNumbersInCLocale numbers;
    va_list again;
    // The measuring pass uses up args, so the writing pass needs a copy taken beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (n > 0) {
        // n leaves out the terminating zero that vsnprintf also writes: "1.5" gives n = 3, a
        // buffer of 4, then a cut back to 3. With n zero or negative the text stays empty.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

std::string FormatInCLocale(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatInCLocaleV(format, args);
    va_end(args);
    return text;
}

bool IsPrintable1252(BYTE c) {
    if (c < 0x80) return c >= 0x20 && c <= 0x7E;
    return std::find(std::begin(kUnassigned), std::end(kUnassigned), c) == std::end(kUnassigned);
}
