// Localisation: the text pool, the string and literal indexes, and the strings.tbl reader.
#include "core/localize.h"

#include "core/table_parser.h"

#include <cstdlib>
#include <cstring>

uint8_t Reduced_gore;

namespace {

int32_t Language;
char Pool[LANG_POOL_SIZE];
int32_t Pool_used;
const char* Strings[LANG_MAX_STRINGS];
const char* Literals[LANG_MAX_LITERALS];
int32_t Literal_count;
int32_t Highest_id;
bool Loaded;

// What a dropped text, an unset id or an id outside the slots reads as.
const char* const Empty_text = "";
const char* const Empty_slot = Empty_text;

const char* pool_position() { return Pool_used < LANG_POOL_SIZE ? Pool + Pool_used : Empty_text; }

bool fits(const char* text) { return static_cast<int32_t>(std::strlen(text)) + 1 <= LANG_POOL_SIZE - Pool_used; }

} // namespace

void lang_set(int32_t language)
{
    Language = language;
    Reduced_gore = language == LANG_GERMAN ? 1 : 0;
}

int32_t lang_current() { return Language; }

void lang_load_strings()
{
    // Slots handed out by lang_xstr are read later, so a cleared slot reads as an empty text.
    for (const char*& s : Strings)
        s = Empty_text;
    Highest_id = 0;
    lang_read_strings_table();
}

void lang_read_strings_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "strings.tbl");
    parse_required_string(&p, "#Strings");
    while (!parse_optional_string(&p, "#End"))
        lang_read_string_entry(&p);
    parse_close(&p);
    Loaded = true;
}

void lang_read_string_entry(parse_state* p)
{
    static char texts[3][LANG_MAX_TEXT + 1];
    parse_required_string(p, "#");
    int32_t id = parse_int(p);
    if (id >= Highest_id && id < LANG_MAX_STRINGS)
        Highest_id = id + 1;
    parse_required_string(p, "En:");
    parse_string(p, texts[0], sizeof texts[0]);
    parse_required_string(p, "Gr:");
    parse_string(p, texts[1], sizeof texts[1]);
    parse_required_string(p, "Fr:");
    parse_string(p, texts[2], sizeof texts[2]);
    int32_t language = Language >= 0 && Language <= 2 ? Language : 0;
    lang_store_string(texts[language], id);
}

const char* lang_store_string(const char* text, int32_t id)
{
    if (!text)
        text = "";
    // Ids outside the slots are dropped like a text that does not fit.
    if (id >= LANG_MAX_STRINGS)
        return nullptr;
    if (!fits(text)) {
        // Not the pool position: a shorter text stored there later would read as this id's.
        if (id >= 0)
            Strings[id] = Empty_text;
        return nullptr;
    }
    if (id >= 0)
        Strings[id] = pool_position();
    char* out = Pool + Pool_used;
    int32_t n = 0;
    for (const char* c = text; *c; ++c) {
        if (c[0] == '\\' && c[1] == 'n') {
            out[n++] = '\n';
            ++c;
        } else if (c[0] == '\\' && c[1] == 'v' && std::strlen(c) >= 5) {
            char digits[4] = {c[2], c[3], c[4], 0};
            out[n++] = static_cast<char>(std::atoi(digits));
            c += 4;
        } else {
            out[n++] = *c;
        }
    }
    out[n] = 0;
    // Advance by the written length: a converted escape leaves spare zero bytes behind it.
    Pool_used += static_cast<int32_t>(std::strlen(text)) + 1;
    return out;
}

const char* lang_store_untranslated(const char* text) { return lang_store_string(text, -1); }

int32_t lang_add_literal(const char* text)
{
    if (!text)
        text = "";
    if (Literal_count >= LANG_MAX_LITERALS)
        return 0;
    int32_t index = Literal_count++;
    if (!fits(text)) {
        Literals[index] = Empty_text;
        return 0;
    }
    char* out = Pool + Pool_used;
    std::memcpy(out, text, std::strlen(text) + 1);
    Pool_used += static_cast<int32_t>(std::strlen(text)) + 1;
    Literals[index] = out;
    return index;
}

const char* const* lang_xstr(const char* text, int32_t id)
{
    if (id >= LANG_MAX_STRINGS)
        return &Empty_slot;
    if (id >= 0) {
        if (!Strings[id])
            Strings[id] = Empty_text;
        return &Strings[id];
    }
    int32_t index = lang_add_literal(text);
    if (!Literals[index])
        Literals[index] = Empty_text;
    return &Literals[index];
}

const char* lang_text_or(int32_t id, const char* fallback)
{
    if (id < 0 || id >= Highest_id)
        return fallback;
    const char* text = Strings[id];
    return text != nullptr && text[0] != '\0' ? text : fallback;
}

int32_t lang_string_count() { return Highest_id; }
bool lang_loaded() { return Loaded; }
int32_t lang_pool_used() { return Pool_used; }
int32_t lang_literal_count() { return Literal_count; }

void lang_reset()
{
    std::memset(Pool, 0, sizeof Pool);
    Pool_used = 0;
    for (const char*& s : Strings)
        s = nullptr;
    for (const char*& s : Literals)
        s = nullptr;
    Literal_count = 0;
    Highest_id = 0;
    Loaded = false;
}
