// Sound-bank table reader: the file is kept whole (plus one zero byte, so the last name always
// ends) and every count and name offset is checked before use; descriptors are decoded
// field by field into their own array.
#include "audio_input/sound_bank.h"

#include "audio_input/sound_files.h"
#include "core/fatal_error.h"
#include "core/hash_table.h"
#include "core/localize.h"

#include <cstring>

namespace {

uint8_t Bank_bytes[SNDBANK_MAX_BYTES + 1];
sound_desc Bank_descs[SNDBANK_MAX_RECORDS];
const char* Bank_names[SNDBANK_MAX_RECORDS];
int32_t Bank_count = 0;
hash_table_name<int32_t> Bank_index;

int32_t read_i32(const uint8_t* p) { return int32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }
float read_f32(const uint8_t* p)
{
    uint32_t bits = uint32_t(read_i32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

const char* sndbank_file_name(int32_t language)
{
    switch (language) {
    case 1: return "greyfinch_german.btz";
    case 2: return "greyfinch_french.btz";
    default: return "greyfinch.btz";
    }
}

void sndbank_load()
{
    const char* file = sndbank_file_name(lang_current());
    int32_t size = snd_file_size(file);
    if (size < 0)
        fatal_error("Unable to open sound bank %s", file);
    if (size > SNDBANK_MAX_BYTES)
        fatal_error("Sound bank %s is %d bytes, more than %d", file, size, SNDBANK_MAX_BYTES);
    std::memset(Bank_bytes, 0, sizeof Bank_bytes);
    if (size < 4 || snd_file_read(file, Bank_bytes, size) != size)
        fatal_error("Unable to read sound bank %s", file);

    int32_t count = read_i32(Bank_bytes);
    if (count < 0 || count > SNDBANK_MAX_RECORDS || 4 + int64_t(count) * SNDBANK_RECORD_BYTES > size)
        fatal_error("Sound bank %s: bad record count %d", file, count);
    int32_t names_start = 4 + count * SNDBANK_RECORD_BYTES;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = Bank_bytes + 4 + i * SNDBANK_RECORD_BYTES;
        int32_t offset = read_i32(r);
        if (offset < names_start || offset >= size)
            fatal_error("Sound bank %s: record %d names offset %d outside the names", file, i, offset);
        sound_desc& d = Bank_descs[i];
        d.length_ms = read_i32(r + 4);
        d.second_word = read_i32(r + 8);
        d.envelope = uint32_t(read_i32(r + 12));
        d.unused[0] = uint32_t(read_i32(r + 16));
        d.unused[1] = uint32_t(read_i32(r + 20));
        d.pitch_flags = uint32_t(read_i32(r + 24));
        d.repeat_delay = read_f32(r + 28);
        d.random_delay = read_f32(r + 32);
        Bank_names[i] = reinterpret_cast<const char*>(Bank_bytes + offset);
    }
    // Names are kept with "+" made "P", so they are found only in that form.
    for (int32_t at = names_start; at < size; ++at)
        if (Bank_bytes[at] == '+')
            Bank_bytes[at] = 'P';
    Bank_count = count;

    // The index keys point into the buffer just refilled, so it is rebuilt on every load.
    hash_table_destroy(&Bank_index);
    if (count > 0 && hash_table_build(&Bank_index, count))
        for (int32_t i = 0; i < count; ++i)
            hash_table_set(&Bank_index, Bank_names[i], i);
}

int32_t sndbank_find(const char* name, const char** name_out, sound_desc** desc_out)
{
    if (!name || !Bank_index.built)
        return -1;
    const int32_t* index = hash_table_get(&Bank_index, name);
    if (!index)
        return -1;
    if (name_out)
        *name_out = Bank_names[*index];
    if (desc_out)
        *desc_out = &Bank_descs[*index];
    return 0;
}

int32_t sndbank_count() { return Bank_count; }

void sndbank_get(int32_t index, const char** name_out, sound_desc** desc_out)
{
    if (index < 0 || index >= Bank_count)
        return;
    if (name_out)
        *name_out = Bank_names[index];
    if (desc_out)
        *desc_out = &Bank_descs[index];
}
