// Table-file parser: the reader of every .tbl table, the start-up text files and console
// scripts. A file is read whole into the shared parser text buffer (texts of parsers open at
// the same time follow one another and are released newest first); keyword tests are
// case-insensitive prefix matches after blanks and comments; only '\r' counts lines. A missing
// required element is a fatal stop naming the file, the line and the text around the cursor.
#pragma once

#include <cstdint>

struct vector3;
struct matrix3;
struct cfile;

struct parse_state {
    const char* text;      // zero-terminated; null when nothing is open
    const char* cursor;
    char file_name[64];    // empty for memory texts
    int32_t line;
    int32_t size;
    uint8_t in_shared_buffer;
    int32_t shared_slot;   // entry of the open-text stack, -1 when none
};

struct parse_position {
    int32_t line;
    const char* cursor;
};

void parse_init(parse_state* p);
void parse_destroy(parse_state* p);
// 0, or the negative file error (the file could not be opened).
int32_t parse_open_file(parse_state* p, const char* name, int32_t path_set = 0);
// parse_open_file for a table the program cannot run without: a file that cannot be opened
// is a fatal stop naming it.
void parse_open_required(parse_state* p, const char* name, int32_t path_set = 0);
int32_t parse_open_memory(parse_state* p, const char* text);
int32_t parse_open_copy(parse_state* p, const char* text);
void parse_close(parse_state* p);
void parse_rewind(parse_state* p);
bool parse_at_end(const parse_state* p);

char parse_skip_blanks(parse_state* p);
char parse_skip_blanks_nocount(parse_state* p);
void parse_skip_line(parse_state* p);

bool parse_optional_string(parse_state* p, const char* keyword);
bool parse_peek_string(parse_state* p, const char* keyword);
void parse_required_string(parse_state* p, const char* keyword);
bool parse_optional_quoted_string(parse_state* p, const char* keyword);
bool parse_skip_to_string(parse_state* p, const char* token, const char* stop = nullptr);
bool parse_skip_past_string(parse_state* p, const char* token, const char* stop = nullptr);
bool parse_find_string_wrap(parse_state* p, const char* token);
bool parse_find_and_skip_string(parse_state* p, const char* token);
int32_t parse_read_to_string(parse_state* p, char* out, int32_t size, const char* token,
                             const char* stop = nullptr);
void parse_save_position(const parse_state* p, parse_position* saved);
void parse_restore_position(parse_state* p, const parse_position* saved);
// False at the end of the text, or (cursor unchanged) when the line needs more than size - 1.
bool parse_read_line(parse_state* p, char* out, int32_t size);
bool parse_read_script_line(parse_state* p, char* out, int32_t size);

bool parse_bool(parse_state* p);
int32_t parse_int(parse_state* p);
uint32_t parse_uint(parse_state* p);
float parse_float(parse_state* p);
void parse_vector(parse_state* p, vector3* out);
void parse_matrix(parse_state* p, matrix3* out);
void parse_color(parse_state* p, uint8_t out_rgba[4]);
int32_t parse_string(parse_state* p, char* out, int32_t size, char open = '"', char close = '"');
int32_t parse_xstr(parse_state* p, char* out, int32_t size, char open = '"', char close = '"');

// Lists hold at most max_count elements; one more is reported as a missing terminator.
int32_t parse_string_list(parse_state* p, char* out, int32_t stride, int32_t max_count);
using parse_int_list_callback = bool (*)(int32_t* slot, int32_t index, const char* text);
int32_t parse_int_list(parse_state* p, int32_t* out, int32_t max_count, parse_int_list_callback callback);
int32_t parse_float_list(parse_state* p, float* out, int32_t max_count);
uint32_t parse_flags(parse_state* p, const char* const* names, int32_t count);
int32_t parse_choice(parse_state* p, const char* const* names, int32_t count);

uint32_t parse_text_crc(const parse_state* p);

// Written forms, into out (size bytes, always terminated).
const char* parse_bool_to_text(bool value);
char* parse_vector_to_text(char* out, int32_t size, const vector3& v, int32_t digits);
char* parse_matrix_to_text(char* out, int32_t size, const matrix3& m, int32_t digits);
// Lines of at most 70 characters, then "$end text" and an empty line.
void parse_write_long_text(cfile* file, const char* text);

void parse_set_memory_pack(const void* image, int32_t size, const char* name);

// The fatal report; expected is the text named after "Expected".
[[noreturn]] void parse_error(const parse_state* p, const char* expected);

// Bytes of the shared text buffer in use (for tests and the start-up reservation).
int32_t parse_buffer_used();
// Forgets every open text and the reservation: for tools that go on after a fatal error
// left parsers open (the fuzz targets); the game itself never needs it.
void parse_reset();
// Reserves bytes at the bottom of the shared buffer before any table is read; false when
// they do not fit (nothing is reserved). Released by parse_buffer_release_reserve.
bool parse_buffer_reserve(int32_t bytes);
void parse_buffer_release_reserve();
