// The .plr writer and reader, and last_used_profile.dat.
#include "tools/kit/plr_writer.h"

#include <cstdlib>
#include <cstring>

#include "audio_input/bindings.h"

namespace {

// Writes and reads a fixed-layout player profile held in a byte vector, every multi-byte number
// least significant byte first. kit_plr_image starts from zeroed bytes and lets the put_ helpers
// fill regions at absolute offsets; kit_plr_seal then appends a checksum over the finished image,
// so a later edit to the image needs sealing again. The readers check the length before touching
// an offset and leave judging the contents to kit_plr_valid. Command-line options are parsed into
// the same kit_plr_options that the image is built from. The regions lean on each other's sizes:
// 45 level records of 616 bytes from 1460 end at 29180, where the weapon counters start.
constexpr size_t AT_SETTINGS = 24;
constexpr size_t AT_LEVELS = 1460;
constexpr size_t LEVEL_SIZE = 616;
constexpr size_t AT_STATS = 29180;  // 28 weapon rows of 9 counters; the fifth counts enemy kills
constexpr size_t AT_MATCH_TOTALS = 30208;  // 22 words, the match statistics block's layout
constexpr size_t AT_CHEATS_UNLOCKED = 30296;
constexpr size_t AT_CHEATS_ON = 30309;
constexpr size_t AT_BEST_DIFFICULTY = 30367;
constexpr size_t AT_OBJECTIVE_BEST = 30412;
constexpr size_t AT_RESERVED_FF = 30558;
constexpr size_t AT_MENU_BYTE = 30564;
constexpr size_t AT_BOTS = 30568;
// Five records fill the space up to the closing magic word: 30568 + 5 * 328 = 32208. A larger
// record or a sixth slot would overwrite that word.
constexpr size_t BOT_SIZE = 328;
constexpr size_t AT_MAGIC_END = 32208;

constexpr uint8_t Default_options[13] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
// Serves two purposes: the settings store all twenty entries, while a new bot takes the seventeen
// from index 3 on. Reordering the first three therefore changes which weapons a bot gets.
constexpr int32_t Default_weapon_order[20] = {1, 24, 9, 18, 13, 10, 16, 15, 12, 17, 14, 6, 7, 11, 3, 8, 4, 5, 2, 0};

void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the float's bits, not its numeric value, so 1.0f is stored as the word 0x3F800000.
void put_f32(std::vector<uint8_t>& b, size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(b, at, u);
}
uint32_t get_u32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    // The cast to unsigned comes before the shift, so a top byte of 0x80 or more does not shift
    // into a signed int's sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

void put_settings(std::vector<uint8_t>& b, const kit_plr_options& o)
{
    const size_t s = AT_SETTINGS;
    // The control configuration's defaults belong to the input layer.
    control_config cc{};
    binding_init(&cc);
    put_u32(b, s + 4, static_cast<uint32_t>(cc.leading));
    put_u32(b, s + 8, static_cast<uint32_t>(cc.controller));
    std::memcpy(&b[s + 12], cc.guid.bytes, 16);
    put_u32(b, s + 28, static_cast<uint32_t>(cc.word_a));
    put_u32(b, s + 32, static_cast<uint32_t>(cc.word_b));
    for (int i = 0; i < 4; ++i) put_f32(b, s + 36 + 4 * i, cc.sensitivity[i]);
    b[s + 52] = cc.byte_c;
    for (int r = 0; r < CONTROL_ACTIONS; ++r) {
        // Each row is seven words: four keys, mouse button, mode and joystick button. The rows
        // start at 60 and the option bytes at 1262, so 42 rows fit (60 + 28 * 42 = 1236) and a
        // 43rd would reach into the options.
        const size_t at = s + 60 + 28 * static_cast<size_t>(r);
        for (int k = 0; k < 4; ++k) put_u32(b, at + 4 * k, static_cast<uint32_t>(cc.rows[r].keys[k]));
        put_u32(b, at + 16, static_cast<uint32_t>(cc.rows[r].mouse_button));
        put_u32(b, at + 20, static_cast<uint32_t>(cc.rows[r].mode));
        put_u32(b, at + 24, static_cast<uint32_t>(cc.rows[r].joy_button));
    }
    std::memcpy(&b[s + 1262], Default_options, sizeof Default_options);
    put_f32(b, s + 1276, 0.5f);
    put_u32(b, s + 1280, 0);
    // At most 11 bytes are copied, which leaves the twelfth at the zero the image was created with
    // as terminator. The same name is also written at offset 12 of the image, the copy
    // kit_plr_read reports.
    std::memcpy(&b[s + 1284], o.name.data(), std::min<size_t>(o.name.size(), 11));
    for (int i = 0; i < 20; ++i) put_u32(b, s + 1316 + 4 * i, static_cast<uint32_t>(Default_weapon_order[i]));
    for (int i = 0; i < 3; ++i) put_f32(b, s + 1396 + 4 * i, o.volumes[i]);
    b[s + 1408] = o.stereo;
    put_f32(b, s + 1412, o.gamma);
}

void put_text(std::vector<uint8_t>& b, size_t at, const std::string& text, size_t field)
{
    // Writes no terminator itself: it stops one byte short of the field and relies on the caller
    // having zeroed it. A 16-byte skin field thus holds up to 15 characters.
    std::memcpy(&b[at], text.data(), std::min(text.size(), field - 1));
}

void put_bots(std::vector<uint8_t>& b, const kit_plr_options& o)
{
    for (const kit_plr_bot& bot : o.bots) {
        if (bot.slot < 0 || bot.slot >= 5) continue;
        const size_t at = AT_BOTS + BOT_SIZE * static_cast<size_t>(bot.slot);
        // Clearing the record first means a later bot with the same slot replaces the earlier one
        // completely, with no leftover name characters or weapons. It also supplies the
        // terminators put_text counts on.
        std::memset(&b[at], 0, BOT_SIZE);
        for (int i = 0; i < 22; ++i) put_u32(b, at + 4 * i, static_cast<uint32_t>(bot.setup[i]));
        // The four names of 12, then the two skins of 16.
        put_text(b, at + 88, bot.name, 12);
        put_text(b, at + 136, bot.skin, 16);
        put_text(b, at + 152, bot.fast_skin, 16);
        for (size_t i = 0; i < bot.weapons.size() && i < 28; ++i)
            put_u32(b, at + 168 + 4 * i, static_cast<uint32_t>(bot.weapons[i]));
        // -1 asks for the list's own length; another value is stored unchanged, even when it
        // disagrees with the weapons written above, so fixtures can hold odd counts.
        const int32_t count = bot.weapon_count == -1 ? static_cast<int32_t>(bot.weapons.size()) : bot.weapon_count;
        // The order is the file's order and must match the offsets in kit_plr_read_bot: entry 0
        // lands at 280, life as entry 4 at 296, the slot index as entry 11 at 324.
        const int32_t tail[12] = {count,      bot.skill,      bot.entity_class, bot.voice_persona,
                                  bot.life,   bot.agility,    bot.aggression,   bot.camping,
                                  bot.accuracy, bot.damage_multiplier, bot.points,
                                  bot.slot_index == -2 ? bot.slot : bot.slot_index};
        for (int i = 0; i < 12; ++i) put_u32(b, at + 280 + 4 * i, static_cast<uint32_t>(tail[i]));
    }
}

}  // namespace

kit_plr_bot kit_plr_new_bot(const std::string& name, int32_t slot)
{
    kit_plr_bot bot;
    bot.slot = slot;
    bot.name = name;
    // Skips the first three entries of the order and takes the other 17, from 18 through 0.
    // weapon_count stays -1, so put_bots writes 17.
    bot.weapons.assign(Default_weapon_order + 3, Default_weapon_order + 20);
    return bot;
}

bool kit_plr_read_bot(const std::vector<uint8_t>& file, int32_t slot, kit_plr_bot* bot)
{
    if (file.size() < KIT_PLR_IMAGE_SIZE || slot < 0 || slot >= 5) return false;
    const size_t at = AT_BOTS + BOT_SIZE * static_cast<size_t>(slot);
    auto text = [&file](size_t from, size_t field) {
        const char* p = reinterpret_cast<const char*>(&file[from]);
        // strnlen stops at the field's end, so a name that fills its field without a zero byte
        // does not run into the next one.
        return std::string(p, strnlen(p, field));
    };
    auto word = [&file, at](size_t offset) { return static_cast<int32_t>(get_u32(file, at + offset)); };
    *bot = {};
    bot->slot = slot;
    for (int i = 0; i < 22; ++i) bot->setup[i] = word(4 * static_cast<size_t>(i));
    bot->name = text(at + 88, 12);
    bot->skin = text(at + 136, 16);
    bot->fast_skin = text(at + 152, 16);
    bot->weapon_count = word(280);
    // The stored count is kept as read, but the loop is capped at the 28 words the record has room
    // for. A count of 500 yields 28 weapons, and zero or a negative count yields none.
    for (int32_t i = 0; i < bot->weapon_count && i < 28; ++i) bot->weapons.push_back(word(168 + 4 * static_cast<size_t>(i)));
    bot->skill = word(284);
    bot->entity_class = word(288);
    bot->voice_persona = word(292);
    bot->life = word(296);
    bot->agility = word(300);
    bot->aggression = word(304);
    bot->camping = word(308);
    bot->accuracy = word(312);
    bot->damage_multiplier = word(316);
    bot->points = word(320);
    bot->slot_index = word(324);
    return true;
}

uint32_t kit_plr_checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    // Rotates left by one bit, then xors in the byte, which makes the result depend on byte order:
    // bytes 1, 2 give 0, while 2, 1 give 5. An empty range gives 0.
    for (size_t i = 0; i < size; ++i) sum = ((sum << 1) | (sum >> 31)) ^ data[i];
    return sum;
}

static void put_match_totals(std::vector<uint8_t>& b, const kit_plr_options& o)
{
    for (const auto& [word, value] : o.match_totals) {
        // Entries outside the block are dropped silently, since options can also be filled without
        // the parser. When a word is listed twice, the later value overwrites the earlier.
        if (word < 0 || static_cast<size_t>(word) >= KIT_PLR_MATCH_WORDS) continue;
        const size_t at = AT_MATCH_TOTALS + static_cast<size_t>(word) * 4;
        if (static_cast<size_t>(word) == KIT_PLR_POSSESSION_WORD)
            put_f32(b, at, static_cast<float>(value));
        else
            put_u32(b, at, static_cast<uint32_t>(value));
    }
}

std::vector<uint8_t> kit_plr_image(const kit_plr_options& o)
{
    std::vector<uint8_t> b(KIT_PLR_IMAGE_SIZE, 0);
    put_u32(b, 0, KIT_PLR_MAGIC);
    put_u32(b, 4, static_cast<uint32_t>(o.stamp));
    put_u32(b, 8, static_cast<uint32_t>(o.stamp >> 32));
    std::memcpy(&b[12], o.name.data(), std::min<size_t>(o.name.size(), 11));
    put_settings(b, o);
    for (size_t s = 0; s < 45; ++s) {
        const size_t at = AT_LEVELS + LEVEL_SIZE * s;
        // Set for all 45 records whether or not the section is available; availability is the
        // record's first byte, set below.
        put_u32(b, at + 4, 1);  // last finished on difficulty 1
    }
    b[AT_LEVELS] = 1;
    for (int32_t s : o.unlocked_sections)
        if (s >= 0 && s < 45) b[AT_LEVELS + LEVEL_SIZE * static_cast<size_t>(s)] = 1;
    std::memcpy(&b[AT_CHEATS_UNLOCKED], o.cheats_unlocked, 13);
    std::memcpy(&b[AT_CHEATS_ON], o.cheats_on, 13);
    // The fill must come before the limits are applied, because 0xFF is -1 as a signed byte and
    // stands for a level never finished. A limit of 2 for level 3 then changes just byte 30370.
    std::memset(&b[AT_BEST_DIFFICULTY], 0xFF, 45);
    for (const auto& [index, value] : o.difficulty_limits)
        if (index >= 0 && index < 45) b[AT_BEST_DIFFICULTY + static_cast<size_t>(index)] = static_cast<uint8_t>(value);
    // Counters are indexed from zero, so kills go to index 5 of the weapon's row: type 3 lands at
    // 29180 + (3 * 9 + 5) * 4 = 29308.
    for (const auto& [type, kills] : o.enemy_kills)
        if (type >= 0 && type < 28) put_u32(b, AT_STATS + (static_cast<size_t>(type) * 9 + 5) * 4, static_cast<uint32_t>(kills));
    put_match_totals(b, o);
    // Happens before sealing, so kit_plr_file gives such a profile a matching checksum and
    // kit_plr_valid rejects it for the magic word alone. The closing magic word stays intact.
    if (o.bad_magic) put_u32(b, 0, KIT_PLR_MAGIC ^ 0xFFu);
    std::memset(&b[AT_OBJECTIVE_BEST], 0xFF, 100);
    b[AT_RESERVED_FF] = b[AT_RESERVED_FF + 1] = 0xFF;
    b[AT_MENU_BYTE] = 0xFF;
    put_bots(b, o);
    put_u32(b, AT_MAGIC_END, KIT_PLR_MAGIC);
    return b;
}

std::vector<uint8_t> kit_plr_seal(const std::vector<uint8_t>& image)
{
    // Expects the bare image. Passing a file that already has its trailer would checksum those
    // four bytes too and give 32220 bytes, a length kit_plr_read reports as not valid.
    std::vector<uint8_t> file = image;
    const uint32_t sum = kit_plr_checksum(image.data(), image.size());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return file;
}

std::vector<uint8_t> kit_plr_file(const kit_plr_options& options) { return kit_plr_seal(kit_plr_image(options)); }

bool kit_plr_read(const std::vector<uint8_t>& file, kit_plr_info* info)
{
    *info = {};
    // The result is reset before this test, so a short file leaves default values and nothing from
    // an earlier read. Returning true says the fields could be read, not that the profile is
    // valid.
    if (file.size() < KIT_PLR_IMAGE_SIZE) return false;
    info->magic = get_u32(file, 0);
    info->magic_end = get_u32(file, AT_MAGIC_END);
    info->stamp = get_u32(file, 4) | static_cast<uint64_t>(get_u32(file, 8)) << 32;
    const char* name = reinterpret_cast<const char*>(&file[12]);
    info->name.assign(name, strnlen(name, 12));
    // The exact length is tested first, which keeps the trailer read inside the vector and makes a
    // file with extra bytes at the end fail.
    info->checksum_valid = file.size() == KIT_PLR_IMAGE_SIZE + 4 &&
                           get_u32(file, KIT_PLR_IMAGE_SIZE) == kit_plr_checksum(file.data(), KIT_PLR_IMAGE_SIZE);
    return true;
}

bool kit_plr_valid(const kit_plr_info& info)
{
    return info.magic == KIT_PLR_MAGIC && info.magic_end == KIT_PLR_MAGIC && info.checksum_valid;
}

bool kit_plr_read_match_totals(const std::vector<uint8_t>& file, uint32_t words[KIT_PLR_MATCH_WORDS])
{
    if (file.size() < KIT_PLR_IMAGE_SIZE) return false;
    // Words come back as raw bits, including the float at index 17: a possession time written as 1
    // reads as 0x3F800000.
    for (size_t i = 0; i < KIT_PLR_MATCH_WORDS; ++i) words[i] = get_u32(file, AT_MATCH_TOTALS + 4 * i);
    return true;
}

std::vector<uint8_t> kit_last_used_profile(const std::u16string& location, const std::u16string& profile)
{
    // The two fields fill the 100 bytes exactly: 36 characters plus terminator take 74, and 12
    // plus terminator take the other 26. Bytes after a terminator keep the 0xFF fill.
    std::vector<uint8_t> b(100, 0xFF);
    auto put = [&b](size_t at, const std::u16string& text, size_t max_chars) {
        size_t n = 0;
        for (; n < text.size() && n < max_chars; ++n) {
            b[at + 2 * n] = static_cast<uint8_t>(text[n]);
            b[at + 2 * n + 1] = static_cast<uint8_t>(text[n] >> 8);
        }
        b[at + 2 * n] = b[at + 2 * n + 1] = 0;
    };
    put(0, location, 36);
    put(74, profile, 12);
    return b;
}

namespace {

bool parse_int(const std::string& text, int32_t* out)
{
    // strtol turns empty text into 0 with its end pointer on the terminator, which would pass the
    // test below, so "3," or ":5" would be taken as containing a zero.
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Trailing characters are refused, and so is anything beyond 1000 either way. That also
    // catches strtol's clamped result on overflow and keeps the cast below exact.
    if (*end != '\0' || v < -1000 || v > 1000) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool kit_plr_parse_options(int argc, char** argv, kit_plr_options* o, std::string* error)
{
    // Stops at the first bad argument, with whatever was parsed before it already stored in the
    // options. An option that lacks its value fails the i + 1 test and ends up in the
    // unknown-option branch.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bad-magic") {
            o->bad_magic = true;
        } else if (arg == "--bot" && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name.empty() || name.size() > 11 || o->bots.size() >= 5) {
                *error = "--bot takes a name of 1 to 11 characters, at most five times: " + name;
                return false;
            }
            // The slot is the number of bots so far, so the first gets 0 and the fifth 4, and the
            // count check above keeps it within the five records.
            o->bots.push_back(kit_plr_new_bot(name, static_cast<int32_t>(o->bots.size())));
        } else if (arg == "--levels" && i + 1 < argc) {
            std::string list = argv[++i];
            size_t start = 0;
            // The <= lets the loop run once more after a trailing comma, so "1,2," produces an
            // empty last item and is refused instead of being accepted as "1,2".
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                int32_t k = 0;
                if (!parse_int(item, &k) || k < 0 || k >= 45) {
                    *error = "--levels takes section numbers 0 to 44: " + list;
                    return false;
                }
                o->unlocked_sections.push_back(k);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--kills" && i + 1 < argc) {
            const std::string pair = argv[++i];
            const size_t colon = pair.find(':');
            int32_t type = 0, kills = 0;
            if (colon == std::string::npos || !parse_int(pair.substr(0, colon), &type) ||
                !parse_int(pair.substr(colon + 1), &kills) || type < 0 || type >= 28 || kills < 0) {
                *error = "--kills takes WEAPON_TYPE:COUNT: " + pair;
                return false;
            }
            o->enemy_kills.emplace_back(type, kills);
        } else if (arg == "--total" && i + 1 < argc) {
            const std::string pair = argv[++i];
            const size_t colon = pair.find(':');
            int32_t word = 0, value = 0;
            if (colon == std::string::npos || !parse_int(pair.substr(0, colon), &word) ||
                !parse_int(pair.substr(colon + 1), &value) || word < 0 || word >= static_cast<int32_t>(KIT_PLR_MATCH_WORDS)) {
                *error = "--total takes WORD:VALUE with a word 0 to 21: " + pair;
                return false;
            }
            o->match_totals.emplace_back(word, value);
        } else if (arg == "--limit" && i + 1 < argc) {
            const std::string pair = argv[++i];
            const size_t colon = pair.find(':');
            int32_t k = 0, d = 0;
            if (colon == std::string::npos || !parse_int(pair.substr(0, colon), &k) ||
                !parse_int(pair.substr(colon + 1), &d) || k < 0 || k >= 45 || d < -128 || d > 127) {
                *error = "--limit takes LEVEL:DIFFICULTY: " + pair;
                return false;
            }
            o->difficulty_limits.emplace_back(k, static_cast<int8_t>(d));
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}
