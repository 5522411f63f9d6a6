// Text helpers: trimming, case, searches, comparisons and bounded number formatting.
#include "core/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/vector.h"

namespace {

// Trims, searches, compares and formats C strings without allocating or keeping state between
// calls. Functions that take a buffer size cut what does not fit, except string_format_thousands,
// which refuses instead. The trims, string_concat and the row formatters end in copy_span, the
// plain number formats in format_into, and both row forms share format_row. Case changes go
// through char_to_lower and char_to_upper. A carriage return is not a blank here, so the trims
// keep it.
bool is_blank(char c) { return c == '\t' || c == '\n' || c == ' '; }

// Copies n characters of src (which may overlap out) and terminates, within out_size.
char* copy_span(char* out, int32_t out_size, const char* src, size_t n) {
    if (out == nullptr || out_size <= 0) return out;
    // One byte is kept for the terminator: with out_size 4 and n 10, three characters are copied.
    if (n > static_cast<size_t>(out_size - 1)) n = static_cast<size_t>(out_size - 1);
    // memmove, because a trim in place copies the text onto itself, shifted by the blanks skipped.
    std::memmove(out, src, n);
    out[n] = '\0';
    return out;
}

char* format_into(char* out, int32_t out_size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
char* format_into(char* out, int32_t out_size, const char* format, ...) {
    if (out == nullptr || out_size <= 0) return out;
    va_list args;
    va_start(args, format);
    // vsnprintf stops at out_size - 1 characters and still terminates, so a result that is too
    // long is shortened without any sign to the caller.
    std::vsnprintf(out, static_cast<size_t>(out_size), format, args);
    va_end(args);
    return out;
}

// indent spaces + label + padding so that the next text starts at column (at least one space).
size_t row_prefix(char* out, size_t out_size, int32_t indent, int32_t column, const char* label,
                  int32_t text_length) {
    size_t pos = 0;
    auto put = [&](char c) {
        // Drops what does not fit, so pos never passes out_size - 1 and the terminator below has
        // its byte as long as out_size is at least 1.
        if (pos + 1 < out_size) out[pos++] = c;
    };
    for (int32_t i = 0; i < indent; ++i) put(' ');
    for (const char* p = label ? label : ""; *p; ++p) put(*p);
    int32_t written = indent + static_cast<int32_t>(std::strlen(label ? label : ""));
    // With indent 2, a four-letter label and column 12, a left row (text_length 0) pads 6 and its
    // text starts at 12; a right row with the text "42" pads 4 and ends at 12.
    int32_t pad = column - text_length - written;
    if (pad < 1) pad = 1;
    for (int32_t i = 0; i < pad; ++i) put(' ');
    out[pos] = '\0';
    return pos;
}

char* format_row(char* out, int32_t out_size, int32_t indent, int32_t column, const char* label,
                 bool right, const char* format, va_list args) {
    if (out == nullptr || out_size <= 0) return out;
    // The text is formatted before the prefix because a right row needs its length for the
    // padding. Anything beyond 511 characters is cut here, however large out is.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    int32_t text_length = right ? static_cast<int32_t>(std::strlen(text)) : 0;
    size_t pos = row_prefix(out, static_cast<size_t>(out_size), indent, column, label, text_length);
    copy_span(out + pos, out_size - static_cast<int32_t>(pos), text, std::strlen(text));
    return out;
}

}  // namespace

char* string_trim(char* out, int32_t out_size, const char* text) {
    if (text == nullptr) return copy_span(out, out_size, "", 0);
    while (is_blank(*text)) ++text;
    // Leading blanks are gone by now, so a text of blanks only has length 0 and the backward loop
    // does not run.
    size_t n = std::strlen(text);
    while (n > 0 && is_blank(text[n - 1])) --n;
    return copy_span(out, out_size, text, n);
}

char* string_trim_left(char* out, int32_t out_size, const char* text) {
    if (text == nullptr) return copy_span(out, out_size, "", 0);
    while (is_blank(*text)) ++text;
    return copy_span(out, out_size, text, std::strlen(text));
}

char* string_trim_right(char* out, int32_t out_size, const char* text) {
    if (text == nullptr) return copy_span(out, out_size, "", 0);
    size_t n = std::strlen(text);
    while (n > 0 && is_blank(text[n - 1])) --n;
    return copy_span(out, out_size, text, n);
}

bool string_is_blank(const char* text) {
    // Null counts as blank, just as an empty text does.
    if (text == nullptr) return true;
    for (; *text; ++text) {
        if (!is_blank(*text)) return false;
    }
    return true;
}

char char_to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char char_to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char* string_to_lower(char* text) {
    for (char* p = text; p && *p; ++p) *p = char_to_lower(*p);
    return text;
}

char* string_to_upper(char* text) {
    for (char* p = text; p && *p; ++p) *p = char_to_upper(*p);
    return text;
}

char* string_append_char(char* text, int32_t text_size, char c) {
    if (text == nullptr || text_size <= 0) return text;
    // strnlen stops at the buffer's end. With no terminator inside, n equals text_size and the
    // test below leaves the buffer as it is.
    size_t n = strnlen(text, static_cast<size_t>(text_size));
    if (n + 1 < static_cast<size_t>(text_size)) {
        text[n] = c;
        text[n + 1] = '\0';
    }
    return text;
}

char* string_fill(char* out, int32_t out_size, const char* format, std::initializer_list<const char*> values) {
    if (out == nullptr || out_size <= 0) return out;
    int32_t n = 0;
    auto put = [&](char c) {
        // Past the end, characters are dropped while the scan goes on; n stays at most out_size -
        // 1, which leaves room for the terminator.
        if (n < out_size - 1) out[n++] = c;
    };
    const char* const* next = values.begin();
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            if (next != values.end()) {
                // A null value fills its mark with nothing but still uses up its place in the
                // order.
                for (const char* v = *next ? *next : ""; *v; ++v) put(*v);
                ++next;
            }
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
    return out;
}

char* string_concat(char* text, int32_t text_size, const char* tail) {
    if (text == nullptr || text_size <= 0 || tail == nullptr) return text;
    size_t n = strnlen(text, static_cast<size_t>(text_size));
    // Without a terminator inside text_size there is no end to append at, so the buffer is left
    // alone.
    if (n >= static_cast<size_t>(text_size)) return text;
    copy_span(text + n, text_size - static_cast<int32_t>(n), tail, std::strlen(tail));
    return text;
}

// Compared in place, so texts of any length are safe.
const char* string_find_nocase(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return nullptr;
    // An empty pattern matches at the start, even in an empty text.
    if (*pattern == '\0') return text;
    for (const char* start = text; *start; ++start) {
        const char* t = start;
        const char* p = pattern;
        while (*t && *p && char_to_lower(*t) == char_to_lower(*p)) {
            ++t;
            ++p;
        }
        // Tested before the end of the text, because a pattern that matches the last characters
        // ends both at once.
        if (*p == '\0') return start;
        if (*t == '\0') return nullptr;  // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

char* string_find_nocase(char* text, const char* pattern) {
    // Shares the const overload's search; the cast only gives back the write access the caller
    // already had.
    return const_cast<char*>(string_find_nocase(static_cast<const char*>(text), pattern));
}

const char* string_find_char(const char* text, char c) {
    // strchr counts the terminator as part of the text, so searching for '\0' gives a pointer to
    // the end, not null.
    return text == nullptr ? nullptr : std::strchr(text, c);
}

char* string_find_char(char* text, char c) {
    return text == nullptr ? nullptr : std::strchr(text, c);
}

int32_t string_compare_n(const char* a, const char* b, int32_t n) {
    if (a == nullptr || b == nullptr) return 1;
    for (int32_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 128 up sort after ASCII whether or not plain char is
        // signed.
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both texts ended together; going on would read past their terminators.
        if (ca == 0) break;
    }
    return 0;
}

int32_t string_icompare_n(const char* a, const char* b, int32_t n) {
    if (a == nullptr || b == nullptr) return -1;
    for (int32_t i = 0; i < n; ++i) {
        // Folding to lower case also fixes the order: '_' (95) sorts before both 'a' and 'A' (97),
        // whereas string_compare_n puts 'A' (65) first.
        unsigned char ca = static_cast<unsigned char>(char_to_lower(a[i]));
        unsigned char cb = static_cast<unsigned char>(char_to_lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) break;
    }
    return 0;
}

// The count is only a cap: texts that agree on their first 33554432 characters compare as equal.
int32_t string_compare(const char* a, const char* b) { return string_compare_n(a, b, 33554432); }

int32_t string_icompare(const char* a, const char* b) { return string_icompare_n(a, b, 33554432); }

char* string_format_thousands(char* out, int32_t out_size, int32_t value) {
    if (out == nullptr || out_size <= 0) return nullptr;
    char digits[16];
    // Digits of the magnitude in 64 bits, so the most negative value has one too.
    int64_t v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    int32_t nd = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
    // One comma for each three digits after the first: -1234567 has nd 7 and needs 1 + 7 + 2 = 10
    // characters, so out_size must be at least 11.
    int32_t length = (negative ? 1 : 0) + nd + (nd - 1) / 3;
    // Refused before the first write, so out keeps its old contents.
    if (length > out_size - 1) return nullptr;
    int32_t pos = 0;
    if (negative) out[pos++] = '-';
    for (int32_t i = 0; i < nd; ++i) {
        // A comma goes where the digits still to come are a multiple of three: with seven digits
        // that is before i = 1 and i = 4, as in 1,234,567.
        if (i > 0 && (nd - i) % 3 == 0) out[pos++] = ',';
        out[pos++] = digits[i];
    }
    out[pos] = '\0';
    return out;
}

char* string_format_bytes(char* out, int32_t out_size, int32_t bytes) {
    // Negative counts end here too. 999 is the first value shown in kilobytes, as 0.98 KB.
    if (bytes <= 998) return format_into(out, out_size, "%d bytes", bytes);
    float kilobytes = static_cast<float>(bytes) / 1024.0f;
    // 1048576 bytes are 1024 KB, past this limit, and print as 1.00 MB.
    if (kilobytes < 999.99f) return format_into(out, out_size, "%.2f KB", kilobytes);
    return format_into(out, out_size, "%.2f MB", kilobytes / 1024.0f);
}

char* string_format_int(char* out, int32_t out_size, int32_t value) {
    return format_into(out, out_size, "%d", value);
}

char* string_format_hex(char* out, int32_t out_size, uint32_t value) {
    return format_into(out, out_size, "0x%x", value);
}

char* string_format_float(char* out, int32_t out_size, float value, int32_t digits) {
    // printf takes a negative precision as none given, so a negative digits prints six decimals.
    return format_into(out, out_size, "%.*f", digits, static_cast<double>(value));
}

char* string_format_vector(char* out, int32_t out_size, const vector3& v, int32_t digits) {
    return format_into(out, out_size, "< %.*f, %.*f, %.*f >", digits, static_cast<double>(v.x),
                       digits, static_cast<double>(v.y), digits, static_cast<double>(v.z));
}

char* string_format_row_left(char* out, int32_t out_size, int32_t indent, int32_t column,
                             const char* label, const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_row(out, out_size, indent, column, label, false, format, args);
    va_end(args);
    return out;
}

char* string_format_row_right(char* out, int32_t out_size, int32_t indent, int32_t column,
                              const char* label, const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_row(out, out_size, indent, column, label, true, format, args);
    va_end(args);
    return out;
}
