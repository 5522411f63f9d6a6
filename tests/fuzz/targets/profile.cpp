// Player profiles through the profile store, as the profile screens read them: the first byte
// picks a .plr file (listed in the save location's "profiles" folder, read with its trailer
// check, sanitised), an image that the target seals with its trailer first (the fuzzer cannot
// make the checksum, and a modder's tool can), or config/last_used_profile.dat (read by its own
// reader); the rest is the file. A profile read is then checked to be in range and written back
// as an image.
#include "tests/fuzz/fuzz_target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/save_storage.h"
#include "player_weapons/profile.h"
#include "tools/kit/plr_writer.h"

namespace {

void check(const player_profile& p)
{
    if (std::memchr(p.name, '\0', sizeof p.name) == nullptr ||
        std::memchr(p.settings.name, '\0', sizeof p.settings.name) == nullptr)
        std::abort();
    const control_config& cc = p.settings.controls;
    if (cc.controller < -1) std::abort();
    for (float v : p.settings.volumes)
        if (!std::isfinite(v)) std::abort();
    if (!std::isfinite(p.settings.gamma) || !std::isfinite(p.settings.sensitivity)) std::abort();
    for (const profile_level_record& r : p.levels) {
        if (r.difficulty < 0 || r.difficulty > 2 || !std::isfinite(r.life) || r.inventory_count > PLAYER_INVENTORY_SIZE ||
            r.inventory_selected < -1 || r.inventory_selected >= PLAYER_INVENTORY_SIZE)
            std::abort();
        for (const player_inventory_item& it : r.inventory)
            if (it.type < -1 || it.type >= PLAYER_MAX_ITEM_TYPES || it.count < 0) std::abort();
    }
    if (p.lifetime.last_weapon < 0 || p.lifetime.last_weapon >= STATS_WEAPON_ROWS) std::abort();
    static uint8_t image[PROFILE_IMAGE_SIZE];
    profile_image_write(&p, image);
}

void read_profile(const uint8_t* data, size_t size)
{
    fuzz_put_file("profiles/fuzz.plr", data, size);
    savefile_init();
    profile_store_init(&Profile_store);
    if (profile_store_file_count(&Profile_store, 0) != 1) std::abort();
    player_profile* p = profile_store_get(&Profile_store, 0, 0);
    if (p == nullptr) {
        profile_store_refresh(&Profile_store);
        p = profile_store_get(&Profile_store, 0, 0);
    }
    if (p == nullptr) std::abort();
    profile_cached_is_invalid(0, 0);
    check(*p);
    // The name becomes the next save's file name: it must stay in the save folder.
    if (!savefile_name_is_plain(p->name)) std::abort();
    profile_store_reset(&Profile_store);
}

void read_last_used(const uint8_t* data, size_t size)
{
    fuzz_put_file("config/last_used_profile.dat", data, size);
    char16_t location[PROFILE_LOCATION_NAME_SIZE + 1];
    char16_t name[PROFILE_NAME_SIZE + 2];
    if (!profile_last_used_read(location, name)) return;
    if (savefile_wide_length(location) > PROFILE_LOCATION_NAME_SIZE || savefile_wide_length(name) > PROFILE_NAME_SIZE + 1)
        std::abort();
    profile_store_find_device(&Profile_store, location);
    profile_store_find_file(&Profile_store, 0, name);
}

void one(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    fuzz_reset_files();
    switch (data[0] % 3) {
    case 0: read_profile(data + 1, size - 1); break;
    case 1: read_last_used(data + 1, size - 1); break;
    default: {
        // Kept between inputs: a fatal error leaves this function without unwinding.
        static std::vector<uint8_t> sealed;
        sealed.assign(data + 1, data + size);
        sealed.resize(PROFILE_IMAGE_SIZE);
        const uint32_t sum = kit_plr_checksum(sealed.data(), sealed.size());
        for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<uint8_t>(sum >> (8 * i)));
        read_profile(sealed.data(), sealed.size());
    }
    }
}

std::vector<uint8_t> with(uint8_t selector, std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.begin(), selector);
    return bytes;
}

void seeds(fuzz_corpus* out)
{
    kit_plr_options o;
    o.name = "fuzz";
    out->push_back({"new.plr", with(0, kit_plr_file(o))});
    o.stamp = 0x0123456789abcdefull;
    o.volumes[1] = 1.0f;
    o.stereo = 0;
    o.gamma = 2.5f;
    o.unlocked_sections = {1, 2, 44};
    for (int i = 0; i < 13; ++i) o.cheats_unlocked[i] = o.cheats_on[i] = 1;
    std::vector<uint8_t> played = kit_plr_file(o);
    out->push_back({"played.plr", with(0, played)});
    std::vector<uint8_t> image = kit_plr_image(o);
    for (size_t at : {24u, 1460u, 29180u}) // settings, the first level record, the statistics
        std::fill(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 64, 0xFF);
    out->push_back({"unsealed-wild.plr", with(2, image)});
    played.back() ^= 0x5a;
    out->push_back({"bad-checksum.plr", with(0, played)});
    played.resize(PROFILE_IMAGE_SIZE / 2);
    out->push_back({"short.plr", with(0, played)});

    uint8_t bytes[PROFILE_LAST_USED_SIZE];
    profile_last_used_encode(u"HARD DISK", u"fuzz.plr", bytes);
    out->push_back({"last-used", with(1, std::vector<uint8_t>(bytes, bytes + sizeof bytes))});
    std::vector<uint8_t> full(PROFILE_LAST_USED_SIZE, 0x41);
    out->push_back({"last-used-unterminated", with(1, full)});
    full.pop_back();
    out->push_back({"last-used-short", with(1, full)});
}

}  // namespace

FUZZ_TARGET(profile, nullptr, seeds, one);
