// The names of the keyboard scan codes. Most are strings.tbl entries, which exist only once the
// table is read, so the table keeps their ids and resolves them at use.
#include "audio_input/key_names.h"

#include "core/localize.h"

namespace {

// Builds a name table for the 256 scan codes at compile time and looks names up in it at run time.
// Runs of codes with consecutive string ids are kept as ranges, both ends included, and the other
// named codes as fixed texts; build() expands both into TABLE. An entry holds either an id or a
// text, and key_name_text turns the id into words when it is asked.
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

struct key_text {
    int32_t code;
    const char* text;
};
constexpr key_text FIXED[] = {
    {0x56, "OEM 102"},     {0x64, "F13"},         {0x65, "F14"},        {0x66, "F15"},         {0x70, "Kana"},
    {0x73, "ABNT C1"},     {0x79, "Convert"},     {0x7B, "Noconvert"},  {0x7D, "Yen"},         {0x7E, "ABNT C2"},
    {0x8D, "Pad ="},       {0x90, "Prev Track"},  {0x91, "At"},         {0x92, ":"},           {0x93, "_"},
    {0x94, "Kanji"},       {0x95, "Stop"},        {0x96, "AX"},         {0x97, "Unlabeled"},   {0x99, "Next Track"},
    {0xA0, "Mute"},        {0xA1, "Calculator"},  {0xA2, "Play/Pause"}, {0xA4, "Media Stop"},  {0xAE, "Vol. Down"},
    {0xB0, "Vol. Up"},     {0xB2, "Web Home"},    {0xB3, "Pad ,"},      {0xDE, "Power"},       {0xDF, "Sleep"},
    {0xE3, "Wake"},        {0xE5, "Web Search"},  {0xE6, "Web Fav."},   {0xE7, "Web Refresh"}, {0xE8, "Web Stop"},
    {0xE9, "Web Fwd."},    {0xEA, "Web Back"},    {0xEB, "My Computer"}, {0xEC, "Mail"},       {0xED, "Media Sel."},
};
// What a code without a name shows.
constexpr int16_t NO_NAME_ID = 149;

struct key_table {
    key_name_entry entries[256];
};
constexpr key_table build()
{
    key_table t{};
    // Every code starts as nameless, so a gap between the ranges still has an entry to show.
    for (key_name_entry& e : t.entries) e = {NO_NAME_ID, nullptr};
    // Ids rise with the codes: 0x11 lies in the range from 0x0F, whose first id is 453, and gets
    // 453 + 0x11 - 0x0F = 455.
    for (const key_range& r : RANGES)
        for (int32_t c = r.first; c <= r.last; ++c) t.entries[c] = {static_cast<int16_t>(r.first_id + c - r.first), nullptr};
    t.entries[0x2B] = {-1, "\\"};
    for (const key_text& f : FIXED) t.entries[f.code] = {-1, f.text};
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
    // Only string ids get here. Both the slot and the text it points to are checked, so callers
    // get an empty string instead of null.
    const char* const* slot = lang_xstr(nullptr, e.string_id);
    return slot != nullptr && *slot != nullptr ? *slot : "";
}
