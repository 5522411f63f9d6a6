// Text helpers shared by the core: trimming, ASCII case changes, case-insensitive search and
// comparison, and number formatting with fixed output formats. Every write is bounded by the
// caller's buffer size (out_size counts the terminating zero); searches never read past a text.
// Main thread or any thread: no state is kept.
#pragma once

#include <cstdint>
#include <initializer_list>

struct vector3;

// Blanks are tab, line feed and space. out may be text itself; out_size bounds the copy.
char* string_trim(char* out, int32_t out_size, const char* text);
char* string_trim_left(char* out, int32_t out_size, const char* text);
char* string_trim_right(char* out, int32_t out_size, const char* text);
bool string_is_blank(const char* text);

char* string_to_lower(char* text);  // in place, ASCII letters only
char* string_to_upper(char* text);
char char_to_lower(char c);
char char_to_upper(char c);

// Appends within a buffer of text_size bytes; what does not fit is dropped.
char* string_append_char(char* text, int32_t text_size, char c);
char* string_concat(char* text, int32_t text_size, const char* tail);

// First case-insensitive occurrence of pattern in text (pointer into text), or null.
const char* string_find_nocase(const char* text, const char* pattern);
char* string_find_nocase(char* text, const char* pattern);
const char* string_find_char(const char* text, char c);
char* string_find_char(char* text, char c);

// 1, -1 or 0; a null text gives 1 (string_compare*) or -1 (string_icompare*).
int32_t string_compare_n(const char* a, const char* b, int32_t n);
int32_t string_icompare_n(const char* a, const char* b, int32_t n);
int32_t string_compare(const char* a, const char* b);
int32_t string_icompare(const char* a, const char* b);

// "%d" with ',' every three digits; null when it does not fit in out_size - 1 characters.
char* string_format_thousands(char* out, int32_t out_size, int32_t value);
// "%d bytes" up to 998; then "%.2f KB" below 999.99 KB; else "%.2f MB".
char* string_format_bytes(char* out, int32_t out_size, int32_t bytes);
char* string_format_int(char* out, int32_t out_size, int32_t value);          // "%d"
char* string_format_hex(char* out, int32_t out_size, uint32_t value);         // "0x%x"
char* string_format_float(char* out, int32_t out_size, float value, int32_t digits);  // "%.*f"
// "< %.*f, %.*f, %.*f >"
char* string_format_vector(char* out, int32_t out_size, const vector3& v, int32_t digits);

// A text from a table with its %s and %d marks filled in order from values, already written as
// text: such a text is never a printf format, so a mark it should not hold cannot read past the
// arguments. %% gives %, any other % is copied as it stands, a mark past the values gives nothing.
char* string_fill(char* out, int32_t out_size, const char* format, std::initializer_list<const char*> values);

// indent spaces + label, padded with spaces to column (at least one), then the formatted text;
// the right form pads so that the formatted text ends at column.
char* string_format_row_left(char* out, int32_t out_size, int32_t indent, int32_t column,
                             const char* label, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
char* string_format_row_right(char* out, int32_t out_size, int32_t indent, int32_t column,
                              const char* label, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
