// The level's message table ("<level>_text.tbl"): 64 texts of the current language and their
// voice sounds, which the Message events and the conversations name by index.
// Main thread only.
#pragma once

#include <cstdint>

struct parse_state;

constexpr int32_t LEVEL_MESSAGE_MAX = 64;
constexpr int32_t LEVEL_MESSAGE_TEXT_SIZE = 256;

void level_init_messages();
void level_clear_messages();
// From the text when given, else the file; false (and the previous entries kept) when neither opens.
bool level_load_messages(const char* file_name, const char* text);
void level_parse_message(parse_state* p);
// False with an empty text and no voice outside 0..63.
bool level_get_message(int32_t index, char* text, int32_t text_size, int32_t* sound);
