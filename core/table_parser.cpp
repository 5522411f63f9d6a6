// Table-file parser: lexing, token readers, the shared text buffer and the fatal report.
#include "core/table_parser.h"

#include "core/cfile.h"
#include "core/crc32.h"
#include "core/fatal_error.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "core/vector.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads typed values from a zero-terminated text by moving the cursor of a parse_state. The text
// comes from a file or a copy, both placed in the shared buffer, or straight from the caller's
// memory. The typed readers skip blanks and comments, take their value and leave the cursor just
// behind it. Optional and searching calls report a miss through their result; a typed reader that
// finds the wrong text ends in parse_error, which quotes what surrounds the cursor. Line numbers
// count carriage returns. A parse_state must go through parse_init before its first open.
constexpr int32_t SNIPPET_CHARS = 40;
constexpr int32_t MAX_OPEN_TEXTS = 32;

// The shared buffer is the memory manager's parser work buffer; tools and tests that never
// run the main loop get a buffer of the same size from here.
alignas(16) uint8_t Fallback_text_buffer[MEM_PARSER_TEXT_BUFFER_SIZE];

// Texts in the shared buffer, oldest first. Closing releases from the top down, so a text
// closed while a newer one is still open keeps its bytes until the newer one closes.
struct open_text {
    int32_t start;  // bytes in use before this text
    uint8_t open;
};
open_text Open_texts[MAX_OPEN_TEXTS];
// Slots below this count are open or waiting for a newer text to close; shared_slot in a
// parse_state is an index into them.
int32_t Open_text_count;
// Bytes held by parse_buffer_reserve, 0 when there is no reserve.
int32_t Reserved_bytes;

mem_work_buffer* shared_buffer()
{
    // The fallback is installed on first use, so code here must reach the buffer through this
    // function and not through the global.
    if (!Mem_parser_text_buffer.valid)
        mem_work_buffer_install(&Mem_parser_text_buffer, Fallback_text_buffer, sizeof Fallback_text_buffer);
    return &Mem_parser_text_buffer;
}

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool prefix_nocase(const char* text, const char* keyword)
{
    // The terminator of text differs from any keyword character, so a short text ends the loop
    // before it reads too far. An empty keyword matches everything.
    for (; *keyword; ++text, ++keyword)
        if (lower(static_cast<unsigned char>(*text)) != lower(static_cast<unsigned char>(*keyword)))
            return false;
    return true;
}

bool equal_nocase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    // True only when both ended together, so a name that merely begins the other does not match.
    return *a == *b;
}

// The carriage return (13) is left out because passing it must also count a line.
bool is_blank(char c) { return (c >= 9 && c <= 12) || c == ' '; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips one comment at the cursor; false when there is none.
bool skip_comment(parse_state* p)
{
    const char* c = p->cursor;
    if (c[0] != '/')
        return false;
    if (c[1] == '/') {
        c += 2;
        // Stops on the carriage return without taking it, so that parse_skip_blanks counts the
        // line.
        while (*c && *c != '\r')
            ++c;
        p->cursor = c;
        return true;
    }
    if (c[1] == '*') {
        c += 2;
        while (*c && !(c[0] == '*' && c[1] == '/')) {
            if (*c == '\r')
                ++p->line;
            ++c;
        }
        // An unclosed comment runs to the end of the text and leaves the cursor on the terminator.
        p->cursor = *c ? c + 2 : c;
        return true;
    }
    return false;
}

// Moves the cursor forward to target, counting the carriage returns passed.
void advance_to(parse_state* p, const char* target)
{
    // Lines are only added here; going back takes a position saved with parse_save_position.
    for (const char* c = p->cursor; c < target; ++c)
        if (*c == '\r')
            ++p->line;
    p->cursor = target;
}

// Reads an unsigned run of decimal or "0x" hexadecimal digits; false when no digit is there.
bool read_unsigned(const char** cursor, uint32_t* value)
{
    const char* c = *cursor;
    uint32_t v = 0;
    // The prefix counts only with a digit behind it: "0x1F" gives 1 * 16 + 15 = 31, while in "0xg"
    // just the 0 is read and the cursor stays on the x.
    if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && hex_value(c[2]) >= 0) {
        c += 2;
        for (int h; (h = hex_value(*c)) >= 0; ++c)
            v = v * 16u + static_cast<uint32_t>(h);
    } else if (is_digit(*c)) {
        // Unsigned arithmetic wraps instead of failing: 4294967296 reads as 0.
        for (; is_digit(*c); ++c)
            v = v * 10u + static_cast<uint32_t>(*c - '0');
    } else {
        return false;
    }
    *cursor = c;
    *value = v;
    return true;
}

void snippet(char* out, const char* from, int32_t count)
{
    int32_t n = 0;
    // out needs count + 1 bytes. Control characters become one marker byte, so that line breaks
    // and tabs from the table do not break up the report.
    for (; n < count && from[n]; ++n)
        out[n] = (from[n] >= 1 && from[n] <= 31) ? '\x16' : from[n];
    out[n] = 0;
}

const char* find_token(const char* from, const char* token)
{
    // strstr would find an empty token at once and let a search succeed without moving; here it is
    // never found.
    return *token ? std::strstr(from, token) : nullptr;
}

// Takes size + 1 bytes of the shared buffer for a text; a text that does not fit is a fatal
// stop naming it rather than a write past the buffer.
char* shared_take(parse_state* p, int32_t size)
{
    mem_work_buffer* buffer = shared_buffer();
    // Texts start on a multiple of 16: with 100 bytes in use, the next one starts at 112.
    int32_t start = (buffer->used + 15) & ~15;
    int32_t capacity = mem_work_buffer_capacity(buffer);
    if (Open_text_count >= MAX_OPEN_TEXTS)
        fatal_error("Too many table files open at once (%d) while opening \"%s\"", MAX_OPEN_TEXTS, p->file_name);
    // size must stay below the room left, since the terminator takes one byte more. Comparing with
    // a difference instead of adding to size keeps a huge size from overflowing.
    if (size < 0 || start > capacity || size >= capacity - start)
        fatal_error("Table file \"%s\" is %d bytes, but only %d of the %d-byte parser text buffer are free",
                    p->file_name, size, capacity - start > 0 ? capacity - start - 1 : 0, buffer->size);
    // Stores the use from before the rounding, so a release gives the padding back too: a 50-byte
    // text placed at 112 moves used from 100 to 163, and its release returns it to 100.
    Open_texts[Open_text_count] = open_text{buffer->used, 1};
    p->shared_slot = Open_text_count++;
    buffer->used = start + size + 1;
    p->in_shared_buffer = 1;
    return reinterpret_cast<char*>(buffer->base + start);
}

void shared_release(parse_state* p)
{
    // A slot at or above the count has no record left to release, as after parse_reset.
    if (p->shared_slot < 0 || p->shared_slot >= Open_text_count)
        return;
    Open_texts[p->shared_slot].open = 0;
    p->shared_slot = -1;
    mem_work_buffer* buffer = shared_buffer();
    // With A opened before B, closing A only marks it; closing B then pops both and sets used back
    // to where it was before A.
    while (Open_text_count > 0 && !Open_texts[Open_text_count - 1].open)
        buffer->used = Open_texts[--Open_text_count].start;
}

void set_name(parse_state* p, const char* name)
{
    std::snprintf(p->file_name, sizeof p->file_name, "%s", name ? name : "");
}

void read_list_open(parse_state* p, const char* expected)
{
    parse_skip_blanks(p);
    if (*p->cursor != '(')
        parse_error(p, expected);
    ++p->cursor;
}

// Skips blanks; true when the list's ')' was reached (and consumed).
bool read_list_close(parse_state* p, const char* expected_terminator)
{
    // The list readers ask for the ')' before they check their count, so a list of exactly
    // max_count items is accepted.
    char c = parse_skip_blanks(p);
    if (c == ')') {
        ++p->cursor;
        return true;
    }
    if (c == 0)
        parse_error(p, expected_terminator);
    return false;
}

} // namespace

// Callers rely on this call not coming back: parse_bool and parse_choice end on it without
// returning a value.
void parse_error(const parse_state* p, const char* expected)
{
    char after[SNIPPET_CHARS + 1] = "";
    char before[SNIPPET_CHARS + 1] = "";
    if (p->text && p->cursor) {
        snippet(after, p->cursor, SNIPPET_CHARS);
        // Near the start of the text there are fewer than 40 characters to show, so back is the
        // smaller of the two.
        int32_t back = static_cast<int32_t>(p->cursor - p->text);
        if (back > SNIPPET_CHARS)
            back = SNIPPET_CHARS;
        snippet(before, p->cursor - back, back);
    }
    fatal_error("Parsing file \"%s\", at line #%d\nExpected %s but found this text:\n\n[%s]\n\nPrior text was "
                "this:\n\n[%s]\n",
                p->file_name, p->line, expected, after, before);
}

// Needed before the first open, because every open begins with parse_close, which acts on
// in_shared_buffer and shared_slot.
void parse_init(parse_state* p)
{
    p->text = nullptr;
    p->cursor = nullptr;
    p->file_name[0] = 0;
    p->line = 0;
    p->size = 0;
    p->in_shared_buffer = 0;
    p->shared_slot = -1;
}

void parse_destroy(parse_state* p) { parse_close(p); }

int32_t parse_open_file(parse_state* p, const char* name, int32_t path_set)
{
    parse_close(p);
    // Set before the file is opened, so that shared_take can name the file in its fatal messages.
    set_name(p, name);
    cfile file;
    file_init(&file);
    int32_t result = file_open(&file, name, 1, path_set);
    // The parser stays closed, with a null cursor, and the caller gets the negative code;
    // parse_open_required turns that into a fatal stop.
    if (result < 0) {
        file_destroy(&file);
        return result;
    }
    int32_t size = file_size(&file, nullptr, path_set);
    char* text = shared_take(p, size);
    int32_t got = size > 0 ? file_read(&file, text, size, 0) : 0;
    // Space was taken for the whole file size, but the text ends where the read did. A failed read
    // gives an empty text.
    if (got < 0)
        got = 0;
    text[got] = 0;
    file_close(&file);
    file_destroy(&file);
    p->text = text;
    p->size = got;
    parse_rewind(p);
    return 0;
}

void parse_open_required(parse_state* p, const char* name, int32_t path_set)
{
    int32_t result = parse_open_file(p, name, path_set);
    if (result < 0)
        fatal_error("Couldn't open table file \"%s\" (error %d)", name ? name : "", result);
}

int32_t parse_open_memory(parse_state* p, const char* text)
{
    parse_close(p);
    // Only the pointer is kept, so the caller's text must stay alive and unchanged while the
    // parser uses it. A null text leaves the cursor null, which parse_at_end reports as the end.
    p->text = text;
    // The size bounds parse_skip_to_string, so a memory text gets its own.
    p->size = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    parse_rewind(p);
    return 0;
}

int32_t parse_open_copy(parse_state* p, const char* text)
{
    parse_close(p);
    int32_t size = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    // Even an empty or null text takes a slot and one byte, so it has to be closed like any other.
    char* copy = shared_take(p, size);
    if (size)
        std::memcpy(copy, text, static_cast<std::size_t>(size));
    copy[size] = 0;
    p->text = copy;
    p->size = size;
    parse_rewind(p);
    return 0;
}

void parse_close(parse_state* p)
{
    // Only a text from the shared buffer is given back. With the flag and pointers cleared
    // afterwards, closing twice does nothing more.
    if (p->in_shared_buffer)
        shared_release(p);
    p->in_shared_buffer = 0;
    p->text = nullptr;
    p->cursor = nullptr;
}

void parse_rewind(parse_state* p)
{
    if (!p->text)
        return;
    p->cursor = p->text;
    p->line = 1;
}

bool parse_at_end(const parse_state* p) { return !p->cursor || *p->cursor == 0; }

char parse_skip_blanks(parse_state* p)
{
    if (!p->cursor)
        return 0;
    // Blanks and comments can follow each other in any order, so the loop runs until neither is at
    // the cursor. The result is the character waiting there, still unread, or 0 at the end.
    for (;;) {
        char c = *p->cursor;
        if (is_blank(c)) {
            ++p->cursor;
        } else if (c == '\r') {
            ++p->cursor;
            ++p->line;
        } else if (!skip_comment(p)) {
            return *p->cursor;
        }
    }
}

char parse_skip_blanks_nocount(parse_state* p)
{
    if (!p->cursor)
        return 0;
    for (;;) {
        char c = *p->cursor;
        if (is_blank(c))
            ++p->cursor;
        else if (c == '\r' || !skip_comment(p))
            return *p->cursor;
    }
}

void parse_skip_line(parse_state* p)
{
    if (!p->cursor)
        return;
    const char* c = p->cursor;
    while (*c && *c != '\r' && *c != '\n')
        ++c;
    // A carriage return, a line feed or the two together make one line end; the line number grows
    // only with the carriage return.
    if (*c == '\r') {
        ++c;
        ++p->line;
    }
    if (*c == '\n')
        ++c;
    p->cursor = c;
}

bool parse_optional_string(parse_state* p, const char* keyword)
{
    parse_skip_blanks(p);
    // Matches the beginning only and does not look at what follows: "no" also matches the start of
    // "none". Where one keyword begins another, the longer one has to be tried first. After a miss
    // the blanks stay skipped.
    if (!p->cursor || !prefix_nocase(p->cursor, keyword))
        return false;
    p->cursor += std::strlen(keyword);
    return true;
}

bool parse_peek_string(parse_state* p, const char* keyword)
{
    parse_skip_blanks(p);
    return p->cursor && prefix_nocase(p->cursor, keyword);
}

void parse_required_string(parse_state* p, const char* keyword)
{
    if (parse_optional_string(p, keyword))
        return;
    char expected[128];
    std::snprintf(expected, sizeof expected, "\"%s\"", keyword);
    parse_error(p, expected);
}

bool parse_optional_quoted_string(parse_state* p, const char* keyword)
{
    parse_skip_blanks(p);
    if (!p->cursor || p->cursor[0] != '"' || !prefix_nocase(p->cursor + 1, keyword))
        return false;
    std::size_t n = std::strlen(keyword);
    // The prefix match has shown that n characters are there, so this index reaches the terminator
    // at most.
    if (p->cursor[1 + n] != '"')
        return false;
    p->cursor += n + 2;
    return true;
}

bool parse_skip_to_string(parse_state* p, const char* token, const char* stop)
{
    if (!p->cursor || p->cursor - p->text > p->size)
        return false;
    // A plain search with exact case, unlike the keyword matches, and one that looks inside
    // comments too. On a miss, cursor and line stay as they were.
    const char* found = find_token(p->cursor, token);
    if (!found)
        return false;
    if (stop) {
        const char* stop_at = find_token(p->cursor, stop);
        // Strictly before: when token and stop begin at the same place, the token wins.
        if (stop_at && stop_at < found)
            return false;
    }
    advance_to(p, found);
    return true;
}

bool parse_skip_past_string(parse_state* p, const char* token, const char* stop)
{
    if (!parse_skip_to_string(p, token, stop))
        return false;
    // This call skips blanks and comments before it matches, so the token must not begin with
    // either.
    parse_required_string(p, token);
    return true;
}

bool parse_find_string_wrap(parse_state* p, const char* token)
{
    if (!p->cursor)
        return false;
    if (find_token(p->cursor, token))
        return parse_skip_to_string(p, token);
    parse_position saved;
    parse_save_position(p, &saved);
    // Starts again from the top, over text already passed. If that fails too, the saved position
    // brings back cursor and line together.
    parse_rewind(p);
    if (parse_skip_to_string(p, token))
        return true;
    parse_restore_position(p, &saved);
    return false;
}

bool parse_find_and_skip_string(parse_state* p, const char* token)
{
    if (!parse_find_string_wrap(p, token))
        return false;
    // Steps over the token by its length alone; carriage returns inside a token would not be
    // counted.
    p->cursor += std::strlen(token);
    return true;
}

int32_t parse_read_to_string(parse_state* p, char* out, int32_t size, const char* token, const char* stop)
{
    if (!p->cursor || size <= 0)
        return 0;
    const char* from = p->cursor;
    const char* to;
    if (parse_skip_to_string(p, token, stop)) {
        to = p->cursor;
    } else {
        // Without a token in reach the rest of the line is taken, and its carriage return stays
        // unread.
        to = from;
        while (*to && *to != '\r')
            ++to;
        p->cursor = to;
    }
    int32_t length = static_cast<int32_t>(to - from);
    // The cursor is already behind the whole stretch, so what does not fit is dropped; the result
    // is the length kept.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(out, from, static_cast<std::size_t>(length));
    out[length] = 0;
    return length;
}

void parse_save_position(const parse_state* p, parse_position* saved)
{
    saved->line = p->line;
    saved->cursor = p->cursor;
}

void parse_restore_position(parse_state* p, const parse_position* saved)
{
    p->line = saved->line;
    p->cursor = saved->cursor;
}

bool parse_read_line(parse_state* p, char* out, int32_t size)
{
    if (!p->cursor || *p->cursor == 0 || size <= 0)
        return false;
    // A lone line feed also ends a line, so text files written on this system read line by line.
    const char* end = p->cursor;
    while (*end && *end != '\r' && *end != '\n')
        ++end;
    int32_t length = static_cast<int32_t>(end - p->cursor);
    // A line that does not fit is refused with the cursor still at its start, where
    // parse_read_to_string would cut it. A size of 4 takes up to 3 characters. Since the end of
    // the text gives false as well, parse_at_end tells the two apart.
    if (length > size - 1)
        return false;
    std::memcpy(out, p->cursor, static_cast<std::size_t>(length));
    out[length] = 0;
    if (*end == '\r') {
        ++end;
        ++p->line;
    }
    if (*end == '\n')
        ++end;
    p->cursor = end;
    return true;
}

bool parse_read_script_line(parse_state* p, char* out, int32_t size)
{
    // Empty lines and lines holding just a comment disappear here; a comment behind other text on
    // the line ends up in out.
    parse_skip_blanks(p);
    return parse_read_line(p, out, size);
}

bool parse_bool(parse_state* p)
{
    // Only these four words are taken, in either case; a digit such as 1 is an error.
    if (parse_optional_string(p, "true") || parse_optional_string(p, "yes"))
        return true;
    if (parse_optional_string(p, "false") || parse_optional_string(p, "no"))
        return false;
    parse_error(p, "a boolean value");
}

int32_t parse_int(parse_state* p)
{
    parse_skip_blanks(p);
    const char* c = p->cursor;
    // The sign must touch the number, since no blanks are skipped behind it. A plus sign is not
    // accepted.
    bool negative = c && *c == '-';
    if (negative)
        ++c;
    uint32_t value;
    if (!c || !read_unsigned(&c, &value))
        parse_error(p, "an integer");
    p->cursor = c;
    // Negating as unsigned avoids signed overflow: 5 becomes 4294967291, which converts to -5. In
    // the same way 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t parse_uint(parse_state* p)
{
    parse_skip_blanks(p);
    const char* c = p->cursor;
    uint32_t value;
    if (!c || !read_unsigned(&c, &value))
        parse_error(p, "a uint");
    p->cursor = c;
    return value;
}

float parse_float(parse_state* p)
{
    parse_skip_blanks(p);
    const char* c = p->cursor;
    bool negative = c && *c == '-';
    if (negative)
        ++c;
    uint32_t whole = 0;
    bool hex = c && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && hex_value(c[2]) >= 0;
    const char* number_start = c;
    bool has_whole = c && read_unsigned(&c, &whole);
    // A number may begin with its point, as in .5; read_unsigned then fails and leaves c on the
    // point.
    if (!c || (!has_whole && *c != '.'))
        parse_error(p, "an integer");
    double value;
    if (*c == '.') {
        const char* fraction_start = c;
        ++c;
        while (is_digit(*c))
            ++c;
        // Decimal text goes through strtod over exactly the digits read, so no exponent is taken.
        char digits[128];
        // After a hexadecimal whole part only the fraction goes through strtod, and the whole is
        // added to it: 0x10.5 gives 0.5 + 16 = 16.5. Decimal text is converted in one piece.
        const char* from = hex ? fraction_start : number_start;
        std::size_t n = static_cast<std::size_t>(c - from);
        // Characters past the first 127 do not count towards the value, but the cursor still
        // passes them.
        if (n >= sizeof digits)
            n = sizeof digits - 1;
        std::memcpy(digits, from, n);
        digits[n] = 0;
        value = std::strtod(digits, nullptr);
        if (hex)
            value += whole;
    } else {
        value = whole;
    }
    p->cursor = c;
    // Beyond the float range the conversion itself is undefined: such text reads as infinity.
    if (value > FLT_MAX)
        value = HUGE_VAL;
    return static_cast<float>(negative ? -value : value);
}

void parse_vector(parse_state* p, vector3* out)
{
    parse_skip_blanks(p);
    if (!p->cursor || *p->cursor != '<')
        parse_error(p, "a vector");
    ++p->cursor;
    out->x = parse_float(p);
    // Commas are optional: "< 1, 2, 3 >" and "<1 2 3>" read alike.
    parse_optional_string(p, ",");
    out->y = parse_float(p);
    parse_optional_string(p, ",");
    out->z = parse_float(p);
    if (parse_skip_blanks(p) != '>')
        parse_error(p, "a vector terminator");
    ++p->cursor;
}

void parse_matrix(parse_state* p, matrix3* out)
{
    parse_skip_blanks(p);
    if (!p->cursor || *p->cursor != '[')
        parse_error(p, "a matrix");
    ++p->cursor;
    vector3 rows[3];
    for (int i = 0; i < 3; ++i) {
        parse_vector(p, &rows[i]);
        if (i < 2)
            parse_optional_string(p, ",");
    }
    if (parse_skip_blanks(p) != ']')
        parse_error(p, "a matrix terminator");
    ++p->cursor;
    // The rows come in the order right, up, forward, the same in which parse_matrix_to_text prints
    // them.
    out->right = rows[0];
    out->up = rows[1];
    out->forward = rows[2];
}

void parse_color(parse_state* p, uint8_t out_rgba[4])
{
    parse_skip_blanks(p);
    if (!p->cursor || *p->cursor != '{')
        parse_error(p, "a color");
    ++p->cursor;
    // The conversion keeps the low eight bits: 300 is stored as 44.
    out_rgba[0] = static_cast<uint8_t>(parse_int(p));
    parse_required_string(p, ",");
    out_rgba[1] = static_cast<uint8_t>(parse_int(p));
    parse_required_string(p, ",");
    out_rgba[2] = static_cast<uint8_t>(parse_int(p));
    // Stays 0 when the text has no fourth number. The first two commas are required, unlike those
    // in a vector.
    out_rgba[3] = 0;
    if (parse_optional_string(p, ","))
        out_rgba[3] = static_cast<uint8_t>(parse_int(p));
    if (parse_skip_blanks(p) != '}')
        parse_error(p, "a color terminator");
    ++p->cursor;
}

int32_t parse_string(parse_state* p, char* out, int32_t size, char open, char close)
{
    parse_skip_blanks(p);
    if (!p->cursor || *p->cursor != open)
        parse_error(p, "a string");
    ++p->cursor;
    const char* end = p->cursor;
    // The text must close on its own line, so no carriage return is passed and the line number
    // needs no update. There are no escapes: the first close character ends the text.
    while (*end && *end != '\r' && *end != close)
        ++end;
    if (*end != close)
        parse_error(p, "a string terminator");
    int32_t length = static_cast<int32_t>(end - p->cursor);
    // A text that is too long is a fatal stop, not a cut; out needs length + 1 bytes.
    if (length >= size)
        fatal_error("Not enough storage provided (%d) for parsed C string (len=%d)", size, length);
    std::memcpy(out, p->cursor, static_cast<std::size_t>(length));
    out[length] = 0;
    p->cursor = end + 1;
    return length;
}

int32_t parse_xstr(parse_state* p, char* out, int32_t size, char open, char close)
{
    // Takes the form XSTR(id, text): the text goes to out and the id is the result. The word and
    // its bracket are matched as one keyword, so no blank may stand between them.
    parse_required_string(p, "XSTR(");
    int32_t id = parse_int(p);
    parse_required_string(p, ",");
    parse_string(p, out, size, open, close);
    parse_required_string(p, ")");
    return id;
}

int32_t parse_string_list(parse_state* p, char* out, int32_t stride, int32_t max_count)
{
    read_list_open(p, "a string list");
    int32_t count = 0;
    while (!read_list_close(p, "a string list terminator")) {
        if (count >= max_count)
            parse_error(p, "a string list terminator");
        // out is one flat block of max_count slots, each stride bytes long, and the index is
        // widened before it is multiplied. Only blanks and comments separate the items; a comma is
        // an error.
        parse_string(p, out + static_cast<std::ptrdiff_t>(count) * stride, stride);
        ++count;
    }
    return count;
}

int32_t parse_int_list(parse_state* p, int32_t* out, int32_t max_count, parse_int_list_callback callback)
{
    read_list_open(p, "an integer list");
    int32_t count = 0;
    while (!read_list_close(p, "an integer list terminator")) {
        if (count >= max_count)
            parse_error(p, "an integer list terminator");
        // A quoted item is a name, and the callback gets the slot, the index and the text to turn
        // it into a number. If there is no callback or it returns false, the cursor goes back
        // first so that the report shows the name.
        if (*p->cursor == '"') {
            parse_position at;
            parse_save_position(p, &at);
            char text[256];
            parse_string(p, text, sizeof text);
            if (!callback || !callback(&out[count], count, text)) {
                parse_restore_position(p, &at);
                parse_error(p, "an integer list element");
            }
        } else {
            out[count] = parse_int(p);
        }
        ++count;
    }
    return count;
}

int32_t parse_float_list(parse_state* p, float* out, int32_t max_count)
{
    read_list_open(p, "a float list");
    int32_t count = 0;
    while (!read_list_close(p, "a float list terminator")) {
        if (count >= max_count)
            parse_error(p, "a float list terminator");
        out[count++] = parse_float(p);
    }
    return count;
}

uint32_t parse_flags(parse_state* p, const char* const* names, int32_t count)
{
    parse_skip_blanks(p);
    if (!p->cursor || *p->cursor != '(')
        parse_error(p, "a flags list");
    ++p->cursor;
    uint32_t mask = 0;
    for (;;) {
        char c = parse_skip_blanks(p);
        // The end of the text leaves the loop too; the check behind it then reports the missing
        // bracket.
        if (c == ')' || c == 0)
            break;
        parse_position at;
        parse_save_position(p, &at);
        char name[256];
        parse_string(p, name, sizeof name);
        bool matched = false;
        for (int32_t i = 0; i < count; ++i) {
            // A null entry accepts whatever name was read without setting a bit, and entries
            // behind it are never reached.
            if (!names[i]) {
                matched = true;
                break;
            }
            if (equal_nocase(name, names[i])) {
                // Entry i sets bit i, so the third name gives 4. From entry 32 on a name is
                // accepted but sets nothing, as shifting a 32-bit value that far is undefined.
                if (i < 32)
                    mask |= 1u << i;
                matched = true;
                break;
            }
        }
        if (!matched) {
            parse_restore_position(p, &at);
            parse_error(p, "a valid flag name");
        }
    }
    if (parse_skip_blanks(p) != ')')
        parse_error(p, "a flags list terminator");
    ++p->cursor;
    return mask;
}

int32_t parse_choice(parse_state* p, const char* const* names, int32_t count)
{
    parse_position at;
    parse_save_position(p, &at);
    char name[256];
    parse_string(p, name, sizeof name);
    // A null entry ends the names here as well, but an unknown word is then an error, unlike in
    // parse_flags.
    for (int32_t i = 0; i < count && names[i]; ++i)
        if (equal_nocase(name, names[i]))
            return i;
    parse_restore_position(p, &at);
    parse_error(p, "a valid type string");
}

uint32_t parse_text_crc(const parse_state* p)
{
    if (!p->text || p->size <= 0)
        return 0;
    // Covers the whole text wherever the cursor stands, so a change in a comment or a line end
    // changes the result as well.
    return crc32_update(0, p->text, static_cast<std::size_t>(p->size));
}

const char* parse_bool_to_text(bool value) { return value ? "true" : "false"; }

char* parse_vector_to_text(char* out, int32_t size, const vector3& v, int32_t digits)
{
    std::snprintf(out, static_cast<std::size_t>(size), "< %.*f, %.*f, %.*f >", digits, static_cast<double>(v.x),
                  digits, static_cast<double>(v.y), digits, static_cast<double>(v.z));
    return out;
}

char* parse_matrix_to_text(char* out, int32_t size, const matrix3& m, int32_t digits)
{
    auto d = [](float f) { return static_cast<double>(f); };
    std::snprintf(out, static_cast<std::size_t>(size),
                  "\n\t[ < %.*f, %.*f, %.*f >\n\t  < %.*f, %.*f, %.*f >\n\t  < %.*f, %.*f, %.*f > ]", digits,
                  d(m.right.x), digits, d(m.right.y), digits, d(m.right.z), digits, d(m.up.x), digits, d(m.up.y),
                  digits, d(m.up.z), digits, d(m.forward.x), digits, d(m.forward.y), digits, d(m.forward.z));
    return out;
}

static void write_line(cfile* file, const char* text)
{
    file_write_line(file, text, -1);
}

void parse_write_long_text(cfile* file, const char* text)
{
    constexpr int32_t WIDTH = 70;
    char line[256];
    const char* c = text ? text : "";
    while (*c) {
        int32_t length = static_cast<int32_t>(std::strlen(c));
        int32_t cut = length;
        if (length > WIDTH) {
            cut = -1;
            // Looks back from index 69 for the last break. If 100 characters have it at 66, a line
            // of 66 is written, the blank is skipped and 33 characters remain. Index 0 is left
            // out, so each turn moves on by at least one character.
            for (int32_t i = WIDTH - 1; i > 0; --i)
                if (c[i] == ' ' || c[i] == '\r') {
                    cut = i;
                    break;
                }
            if (cut < 0) {
                // No break within the width: the line runs on to the next one instead of splitting
                // a word.
                cut = WIDTH;
                while (c[cut] && c[cut] != ' ' && c[cut] != '\r')
                    ++cut;
            }
        }
        // Text written in one line is bounded by the local buffer; longer unbroken runs go in pieces.
        int32_t n = cut < static_cast<int32_t>(sizeof line) - 1 ? cut : static_cast<int32_t>(sizeof line) - 1;
        std::memcpy(line, c, static_cast<std::size_t>(n));
        line[n] = 0;
        write_line(file, line);
        c += n;
        // Only a real break loses its blank; after a piece cut at 255 characters, the run goes on
        // with its very next character.
        if (n == cut && (*c == ' ' || *c == '\r'))
            ++c;
        if (*c == '\n')
            ++c;
    }
    // A null or empty text writes just this mark and the empty line.
    write_line(file, "$end text");
    write_line(file, "");
}

void parse_set_memory_pack(const void* image, int32_t size, const char* name)
{
    (void)size;
    (void)name;
    // Tables are read through the file layer; only the clearing call has an effect.
    if (!image)
        parse_buffer_release_reserve();
}

// Includes the padding between texts, their terminators and any reserve.
int32_t parse_buffer_used() { return shared_buffer()->used; }

void parse_reset()
{
    // Drops the records but not the pointers held in open parse_states, so those must be finished
    // with before this call.
    Open_text_count = 0;
    Reserved_bytes = 0;
    shared_buffer()->used = 0;
}

bool parse_buffer_reserve(int32_t bytes)
{
    mem_work_buffer* buffer = shared_buffer();
    // Granted only while no text is open and no other reserve is held, so the reserve lies below
    // every text opened later. The comparison leaves at least one byte free.
    if (bytes <= 0 || Open_text_count > 0 || Reserved_bytes > 0 ||
        bytes >= mem_work_buffer_capacity(buffer) - buffer->used)
        return false;
    Reserved_bytes = bytes;
    buffer->used += bytes;
    return true;
}

void parse_buffer_release_reserve()
{
    // Without a reserve nothing happens, so a second call cannot give the same bytes back twice.
    if (Reserved_bytes <= 0)
        return;
    mem_work_buffer* buffer = shared_buffer();
    buffer->used -= Reserved_bytes;
    if (buffer->used < 0)
        buffer->used = 0;
    Reserved_bytes = 0;
}
