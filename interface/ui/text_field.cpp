// Text-entry fields: the buffer, the editing keys and the accepted character set.
#include "interface/ui/text_field.h"

#include "audio_input/keyboard.h"
#include "core/memory.h"

#include <cstring>

namespace {

// Keeps an editable line in a heap buffer and applies one key to it per call of
// textfield_edit_key. A field is constructed, given a buffer, and then takes keys only while it is
// being edited. The cursor stays within 0..length and a zero follows the text, which the byte
// moves rely on. Beginning an edit also disables the game's keys, and ending it enables them
// again.
constexpr int KEY_BACKSPACE = 14, KEY_HOME = 199, KEY_END = 207, KEY_DELETE = 211;

void free_buffer(text_field* field)
{
    // The allocation starts at the capacity word in front of the text, so that address has to be
    // freed, not buffer.
    if (field->buffer)
        mem_free(field->buffer - sizeof(int32_t));
    field->buffer = nullptr;
    field->allocated = 0;
    field->capacity = 0;
    field->length = 0;
    field->cursor = 0;
}

} // namespace

bool textfield_is_text_char(int32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // Among the printable ASCII characters this leaves out 96, 124 and 126.
    return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 95) || c == 123 || c == 125;
}

// Overwrites the buffer pointer without freeing it, so it is meant for a field that owns no
// buffer.
void textfield_construct(text_field* field) { std::memset(field, 0, sizeof *field); }

void textfield_destroy(text_field* field) { textfield_release(field); }

void textfield_clear(text_field* field)
{
    if (field->buffer)
        std::memset(field->buffer, 0, static_cast<size_t>(field->capacity));
    field->length = 0;
    field->cursor = 0;
    field->full = 0;
    field->editing = 0;
}

void textfield_alloc(text_field* field, int32_t capacity)
{
    // A field that already has a buffer keeps it at its old size.
    if (field->allocated || capacity < 1)
        return;
    char* block = static_cast<char*>(mem_alloc(capacity + static_cast<int32_t>(sizeof(int32_t)), MEM_TYPE_GENERAL));
    if (!block)
        return;
    std::memcpy(block, &capacity, sizeof capacity);
    field->buffer = block + sizeof(int32_t);
    field->capacity = capacity;
    field->allocated = 1;
    textfield_clear(field);
}

void textfield_release(text_field* field)
{
    // Comes first so that the keys are enabled again before the field loses its buffer.
    textfield_end_edit(field);
    free_buffer(field);
}

bool textfield_begin_edit(text_field* field, bool clear)
{
    // Without a buffer the typed keys would have nowhere to go.
    if (!field->allocated || !field->buffer || field->editing)
        return false;
    field->editing = 1;
    key_set_disabled(true);
    if (clear) {
        textfield_clear(field);
        // textfield_clear has just reset the flag, and without it the typed keys would be ignored.
        field->editing = 1;
    }
    return true;
}

void textfield_end_edit(text_field* field)
{
    // Ending a field that is not being edited must not enable the keys while another one is.
    if (!field->editing)
        return;
    field->editing = 0;
    key_set_disabled(false);
}

bool textfield_is_editing(const text_field* field) { return field->editing != 0; }
int32_t textfield_get_cursor(const text_field* field) { return field->cursor; }
void textfield_set_full(text_field* field, bool flag) { field->full = flag ? 1 : 0; }
void textfield_set_callback(text_field* field, textfield_key_callback callback) { field->key_callback = callback; }

bool textfield_get_text(const text_field* field, char* buffer, int32_t size)
{
    if (!buffer || !field->buffer || size < 1)
        return false;
    // Leaves room for the zero: 10 characters into a size of 5 copies 4.
    int32_t n = field->length < size - 1 ? field->length : size - 1;
    std::memcpy(buffer, field->buffer, static_cast<size_t>(n));
    buffer[n] = 0;
    return true;
}

void textfield_edit_key(text_field* field)
{
    if (!field->editing || !field->buffer)
        return;
    int key = key_get_pressed(false, true);
    if (!key)
        return;
    char* text = field->buffer;
    switch (key & KEY_MASK) {
    case KEY_BACKSPACE:
        if (field->cursor > 0) {
            --field->cursor;
            // The count takes the terminating zero along. With "ABCD" and the cursor at 2, it
            // drops to 1 and 3 bytes move, giving "ACD".
            std::memmove(text + field->cursor, text + field->cursor + 1,
                         static_cast<size_t>(field->length - field->cursor));
            --field->length;
        }
        return;
    case KEY_HOME: field->cursor = 0; return;
    case KEY_END: field->cursor = field->length; return;
    case KEY_LEFT:
        if (field->cursor > 0) --field->cursor;
        return;
    case KEY_RIGHT:
        if (field->cursor < field->length) ++field->cursor;
        return;
    case KEY_DELETE:
        if (field->cursor < field->length) {
            std::memmove(text + field->cursor, text + field->cursor + 1,
                         static_cast<size_t>(field->length - field->cursor));
            --field->length;
        }
        return;
    default: break;
    }
    int c = key_to_ascii(key);
    if (!textfield_is_text_char(c)) {
        if (field->key_callback)
            field->key_callback(key);
        return;
    }
    // One byte is kept for the zero, so a capacity of 8 takes 7 characters.
    if (field->length >= field->capacity - 1 || field->full)
        return;
    // Opens a gap at the cursor and overwrites the old zero, which the last line writes again.
    // Typing X into "ABC" at 1 gives "AXBC" with the cursor at 2.
    std::memmove(text + field->cursor + 1, text + field->cursor, static_cast<size_t>(field->length - field->cursor));
    text[field->cursor++] = static_cast<char>(c);
    text[++field->length] = 0;
}
