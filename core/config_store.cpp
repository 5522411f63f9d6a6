// Settings store: a state-machine line parser over "Name = value" lines and typed lookups.
#include "core/config_store.h"

#include "core/file_system.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns text lines into typed name/value entries in a store and answers lookups by name, ignoring
// case. config_read_file builds the path, then config_read_path parses each line into a scratch
// entry and appends it only if the parse succeeds. Reading adds to what the store already holds
// and lookups stop at the first match, so the earlier of two equal names wins until config_clear.
// The getters convert between int and float and fall back to 0 or an empty string.
config_store Config_store;

bool config_is_line_end(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

const char* config_skip_blanks(const char* text)
{
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

static bool is_blank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The number starts at p; ints keep the whole value, clamped so that out-of-range text
// cannot become undefined arithmetic.
static void parse_number(const char* p, config_entry* out)
{
    double value = std::atof(p);
    // The value, not the spelling, picks the type: "5.0" becomes int 5, "2.5" stays a float.
    if (value == std::floor(value)) {
        long long whole = std::strtoll(p, nullptr, 10);
        if (whole > INT32_MAX)
            whole = INT32_MAX;
        if (whole < INT32_MIN)
            whole = INT32_MIN;
        out->type = CONFIG_TYPE_INT;
        out->value.i = static_cast<int32_t>(whole);
    } else {
        out->type = CONFIG_TYPE_FLOAT;
        out->value.f = static_cast<float>(value);
    }
}

// Returns false for blank lines, lines with ';' before the '=', and lines without a usable value.
// out is written only once a value has been accepted, so a failed parse leaves it as it was.
bool config_parse_line(const char* line, config_entry* out)
{
    const char* p = config_skip_blanks(line);
    if (config_is_line_end(*p))
        return false;

    // Name: runs to its last non-blank character before '='; inner blanks are kept.
    const char* name_start = p;
    const char* name_end = p;
    for (;;) {
        char c = *p;
        if (config_is_line_end(c))
            return false;
        if (c == ';')
            return false;
        if (c == '=')
            break;
        // Moves only past non-blanks, so "max speed  = 5" gives the name "max speed" without the
        // trailing blanks.
        if (!is_blank(c))
            name_end = p + 1;
        ++p;
    }
    std::size_t name_len = static_cast<std::size_t>(name_end - name_start);
    if (name_len == 0 || name_len >= CONFIG_TEXT_SIZE)
        return false;

    while (*p == '=' || (is_blank(*p) && !config_is_line_end(*p)))
        ++p;

    // Characters that cannot start a value are skipped, so "x = v12" yields 12.
    for (;; ++p) {
        char c = *p;
        if (config_is_line_end(c))
            return false;
        if (c == '"') {
            const char* text = p + 1;
            const char* q = text;
            while (!config_is_line_end(*q) && *q != '"')
                ++q;
            if (*q != '"')
                return false;
            std::size_t text_len = static_cast<std::size_t>(q - text);
            if (text_len >= CONFIG_TEXT_SIZE)
                return false;
            // Zeroing the entry also terminates the text, since text_len is below
            // CONFIG_TEXT_SIZE. The name has to be copied after this, or it would be wiped.
            std::memset(out, 0, sizeof(*out));
            std::memcpy(out->value.text, text, text_len);
            out->type = CONFIG_TYPE_TEXT;
            break;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
            std::memset(out, 0, sizeof(*out));
            parse_number(p, out);
            break;
        }
    }
    std::memcpy(out->name, name_start, name_len);
    out->name[name_len] = '\0';
    return true;
}

static bool config_read_path(config_store* store, const char* path)
{
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    char line[511];
    config_entry entry;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (!config_parse_line(line, &entry))
            continue;
        // Once the store is full, further entries are dropped and the read still reports success.
        if (store->count >= CONFIG_MAX_ENTRIES)
            continue;
        store->entries[store->count++] = entry;
    }
    std::fclose(f);
    return true;
}

bool config_read_file(config_store* store, const char* file_name)
{
    char path[FS_MAX_PATH];
    path_from_root(file_name, path, true);
    char os_path[FS_MAX_PATH];
    path_to_os(path, os_path, sizeof(os_path));
    return config_read_path(store, os_path);
}

int config_find(const config_store* store, const char* name)
{
    for (int i = 0; i < store->count; ++i) {
        if (strcasecmp(store->entries[i].name, name) == 0)
            return i;
    }
    return -1;
}

// Tells a missing name from a stored 0, which the number getters cannot.
bool config_has_key(const config_store* store, const char* name)
{
    return config_find(store, name) != -1;
}

float config_get_float(const config_store* store, const char* name)
{
    int i = config_find(store, name);
    if (i < 0)
        return 0.0f;
    const config_entry& e = store->entries[i];
    if (e.type == CONFIG_TYPE_FLOAT)
        return e.value.f;
    if (e.type == CONFIG_TYPE_INT)
        return static_cast<float>(e.value.i);
    return 0.0f;
}

int32_t config_get_int(const config_store* store, const char* name)
{
    int i = config_find(store, name);
    if (i < 0)
        return 0;
    const config_entry& e = store->entries[i];
    if (e.type == CONFIG_TYPE_INT)
        return e.value.i;
    if (e.type == CONFIG_TYPE_FLOAT) {
        float f = e.value.f;
        // INT32_MAX rounds up to 2147483648 as a float, so the test must be strict to keep the
        // cast in range. NaN fails both comparisons and ends as 0.
        if (!(f > static_cast<float>(INT32_MIN) && f < static_cast<float>(INT32_MAX)))
            return f > 0 ? INT32_MAX : (f < 0 ? INT32_MIN : 0);
        // Truncates toward zero: -2.7 gives -2.
        return static_cast<int32_t>(f);
    }
    return 0;
}

// Text too long for out is cut and still returns true: "hello" with size 4 gives "hel". A missing
// or non-text entry leaves out empty.
bool config_get_string(const config_store* store, const char* name, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    int i = config_find(store, name);
    if (i < 0 || store->entries[i].type != CONFIG_TYPE_TEXT)
        return false;
    // Always terminated, so a caller's buffer is never read past its end.
    std::size_t n = std::strlen(store->entries[i].value.text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, store->entries[i].value.text, n);
    out[n] = '\0';
    return true;
}

void config_clear(config_store* store)
{
    // Old entries stay in memory, but lookups stop at count and the next read overwrites them.
    store->count = 0;
}
