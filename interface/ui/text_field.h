// An editable line of text with a cursor, fed one key a frame from the keyboard queue; used by
// the value fields and the chat line. The buffer is allocated when editing begins, with its
// capacity stored in the word in front of it. While any field is edited the game's key
// queries answer false.
#pragma once

#include <cstdint>

using textfield_key_callback = void (*)(int32_t key);

struct text_field {
    uint8_t allocated;
    char* buffer;        // null without an allocation
    int32_t capacity;    // bytes including the terminating zero
    int32_t length;
    int32_t cursor;      // 0..length
    uint8_t editing;
    uint8_t full;        // while set, no character is accepted
    textfield_key_callback key_callback;  // keys that are no text character
};

void textfield_construct(text_field* field);
void textfield_destroy(text_field* field);
// Only when not allocated; a failed allocation leaves the field without a buffer.
void textfield_alloc(text_field* field, int32_t capacity);
void textfield_release(text_field* field);
void textfield_clear(text_field* field);
// Refused (false) without a buffer or while already editing.
bool textfield_begin_edit(text_field* field, bool clear);
void textfield_end_edit(text_field* field);
bool textfield_is_editing(const text_field* field);
int32_t textfield_get_cursor(const text_field* field);
void textfield_set_full(text_field* field, bool flag);
void textfield_set_callback(text_field* field, textfield_key_callback callback);
// Copies at most size - 1 characters; false when buffer is null or the field has no text.
bool textfield_get_text(const text_field* field, char* buffer, int32_t size);
// Once a frame while the field is edited.
void textfield_edit_key(text_field* field);
// The characters a field takes: letters, digits and the listed punctuation.
bool textfield_is_text_char(int32_t c);
