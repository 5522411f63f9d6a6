// The names of the keyboard scan codes. Most are strings.tbl entries, which exist only once the
// table is read, so the table keeps their ids and resolves them at use.
#include "audio_input/key_names.h"

#include "core/localize.h"

namespace {

struct key_range {
    int32_t first, last;
    int16_t first_id;
};
constexpr key_range RANGES[] = {
    {0x01, 0x0D, 440}, {0x0E, 0x0E, 32},  {0x0F, 0x12, 453}, {0x13, 0x13, 750}, {0x14, 0x25, 457},
    {0x26, 0x26, 749}, {0x27, 0x2A, 475}, {0x2C, 0x44, 479}, {0x45, 0x45, 526}, {0x46, 0x53, 505},
    {0x57, 0x58, 519}, {0x9C, 0x9D, 521}, {0xB5, 0xB5, 523}, {0xB7, 0xB8, 524}, {0xC5, 0xC5, 504},
    {0xC7, 0xC9, 527}, {0xCB, 0xCB, 530}, {0xCD, 0xCD, 531}, {0xCF, 0xD3, 532}, {0xDB, 0xDD, 793},
};

struct key_table {
    key_name_entry entries[256];
};
constexpr key_table build()
{
    key_table t{};
    for (key_name_entry& e : t.entries) e = {-1, nullptr};
    for (const key_range& r : RANGES)
        for (int32_t c = r.first; c <= r.last; ++c) t.entries[c] = {static_cast<int16_t>(r.first_id + c - r.first), nullptr};
    t.entries[0x2B] = {-1, "\\"};
    return t;
}
constexpr key_table TABLE = build();

}  // namespace

extern const key_name_entry* const key_names = TABLE.entries;

const char* key_name_text(int32_t code)
{
    if (code < 0 || code > 255) return "";
    const key_name_entry& e = key_names[code];
    if (e.fixed != nullptr) return e.fixed;
    if (e.string_id < 0) return "";
    const char* const* slot = lang_xstr(nullptr, e.string_id);
    return slot != nullptr && *slot != nullptr ? *slot : "";
}
