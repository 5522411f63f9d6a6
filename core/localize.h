// Localisation: the texts of "strings.tbl" in the current language (0 English, 1 German,
// 2 French), held in one 25,600-byte pool that is never freed, reached by id through 900
// string slots; untranslated texts from "XSTR(" entries with a negative id take literal slots.
// A full pool or an id outside the slots drops the text; lang_xstr always answers a readable slot.
// Main thread only; lang_load_strings runs once before state 1.
#pragma once

#include <cstdint>

struct parse_state;

enum : int32_t { LANG_ENGLISH = 0, LANG_GERMAN = 1, LANG_FRENCH = 2 };

constexpr int32_t LANG_POOL_SIZE = 25600;
constexpr int32_t LANG_MAX_STRINGS = 900;
constexpr int32_t LANG_MAX_LITERALS = 900;
constexpr int32_t LANG_MAX_TEXT = 1023;

extern uint8_t Reduced_gore;

void lang_set(int32_t language);
int32_t lang_current();
void lang_load_strings();
void lang_read_strings_table();
void lang_read_string_entry(parse_state* p);
const char* lang_store_string(const char* text, int32_t id);
const char* lang_store_untranslated(const char* text);
int32_t lang_add_literal(const char* text);
// The slot holding the text: string slot id, or for id < 0 a new literal slot of text.
const char* const* lang_xstr(const char* text, int32_t id);
// String id's text, or the fallback when strings.tbl has none for it; takes no slot.
const char* lang_text_or(int32_t id, const char* fallback);

// Highest id seen in strings.tbl plus one, whether strings.tbl was read, pool bytes used.
int32_t lang_string_count();
bool lang_loaded();
int32_t lang_pool_used();
int32_t lang_literal_count();
// Empties the pool and both indexes (tests).
void lang_reset();
