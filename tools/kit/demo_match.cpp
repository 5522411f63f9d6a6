// The demo's match content.
#include "tools/kit/demo_match.h"

#include <cstdio>
#include <string>

#include "tools/kit/demo_build.h"
#include "tools/kit/item_table_writer.h"
#include "tools/kit/peg_writer.h"

// Builds three separate pieces of match content: tone descriptions for the announcer, a pack of
// bitmaps and a list of item types. The bitmaps are computed by flat and ring as RGBA buffers,
// wrapped one by one as images, packed together by kit_peg and handed to the demo in the
// "Permanent_data" group. The other two functions only return lists and touch no demo state. A
// packing failure is reported through demo->error and a false result.
std::vector<kit_demo_sound_file> kit_demo_announcer_sounds()
{
    std::vector<std::string> files;
    char name[24];
    for (int n = 1; n <= 20; ++n) {
        std::snprintf(name, sizeof name, "MP_PA_%02d.wav", n);
        files.push_back(name);
    }
    for (int n = 26; n <= 33; ++n) {
        std::snprintf(name, sizeof name, "MP_PA_%02d.wav", n);
        files.push_back(name);
    }
    files.push_back("MP_PA_07a.wav");
    files.push_back("fight.wav");
    for (int n = 10; n >= 1; --n) {
        std::snprintf(name, sizeof name, "MP_PA_CD%02d.wav", n);
        files.push_back(name);
    }
    // Semitone steps from 220 Hz, so a recording tells every line apart by its pitch.
    std::vector<kit_demo_sound_file> out;
    // Pitch follows from a name's place in the list: MP_PA_01 gets 220 Hz and the last of the 40,
    // MP_PA_CD01, lies 39 semitones higher, at about 2093 Hz. Inserting a name anywhere but at the
    // end shifts the pitch of those after it.
    float frequency = 220.0f;
    for (const std::string& f : files) {
        out.push_back({f, 0.4f, frequency, 0.4f});
        frequency *= 1.0594631f;
    }
    return out;
}

namespace {

// A flat colour with a lighter one-texel border.
std::vector<uint8_t> flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, bool border)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = border && (x == 0 || y == 0 || x == w - 1 || y == h - 1);
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The border halves each channel's distance to 255: 40 becomes 255 - 215 / 2 = 148,
            // while 255 stays 255, so a white bitmap shows no border.
            p[0] = edge ? uint8_t(255 - (255 - r) / 2) : r;
            p[1] = edge ? uint8_t(255 - (255 - g) / 2) : g;
            p[2] = edge ? uint8_t(255 - (255 - b) / 2) : b;
            p[3] = 255;
        }
    return px;
}

// A ring of the colour on a clear ground: the reticles and the place marks.
std::vector<uint8_t> ring(int side, uint8_t r, uint8_t g, uint8_t b, int bars)
{
    std::vector<uint8_t> px(size_t(side) * side * 4, 0);
    // On an even side the centre lies between texels: for 32 it is 15.5, so the ring covers radii
    // 13.5 to 15.5.
    const float c = (side - 1) / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = x - c, dy = y - c;
            const float d2 = dx * dx + dy * dy;
            const bool on_ring = d2 <= c * c && d2 >= (c - 2) * (c - 2);
            // Vertical bars inside tell the numbered bitmaps apart.
            const bool on_bar = bars > 0 && d2 < (c - 4) * (c - 4) && (x * (bars + 1) / side) % 2 == 1;
            // The inside is split into bars + 1 columns and the odd ones are filled: with side 32
            // and bars 2, x from 11 to 21 gives 1 and is drawn. Bars stop two texels short of the
            // ring, and skipped texels keep the zero alpha of the initial fill.
            if (!on_ring && !on_bar) continue;
            uint8_t* p = &px[(size_t(y) * side + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return px;
}

}  // namespace

bool kit_demo_add_match_graphics(kit_demo* demo)
{
    std::vector<kit_peg_image> images;
    // The size is given twice, to the image and to its pixels, and the two must agree. Without a
    // border every texel here is exactly 255, 0, 255.
    images.push_back(kit_peg_image_32("mp_kills_bg.tga", 64, 64, flat(64, 64, 255, 0, 255, false)));
    images.push_back(kit_peg_image_32("multi_hud_time.tga", 32, 16, flat(32, 16, 40, 40, 60, true)));
    images.push_back(kit_peg_image_32("mp_score.tga", 32, 16, flat(32, 16, 60, 60, 40, true)));
    for (int n = 1; n <= 6; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "dm_score%02d.tga", n);
        // Green falls from 210 for n = 1 to 60 for n = 6; beyond n = 8 it would go negative and
        // wrap in the cast.
        images.push_back(kit_peg_image_32(name, 32, 32, ring(32, 240, uint8_t(240 - 30 * n), 40, n)));
    }
    images.push_back(kit_peg_image_32("mp_1place.tga", 32, 32, ring(32, 255, 255, 255, 1)));
    images.push_back(kit_peg_image_32("mp_2place.tga", 32, 32, ring(32, 255, 255, 255, 2)));
    images.push_back(kit_peg_image_32("reticle_multi.tga", 32, 32, ring(32, 255, 255, 255, 0)));
    images.push_back(kit_peg_image_32("reticle_multi_e.tga", 32, 32, ring(32, 255, 60, 60, 0)));
    images.push_back(kit_peg_image_32("RedTeamWins.tga", 128, 32, flat(128, 32, 200, 40, 40, true)));
    images.push_back(kit_peg_image_32("BlueTeamWins.tga", 128, 32, flat(128, 32, 40, 60, 200, true)));
    images.push_back(kit_peg_image_32("mp_winner.tga", 64, 32, flat(64, 32, 230, 190, 40, true)));
    images.push_back(kit_peg_image_32("ctf_hudflag.tga", 16, 16, flat(16, 16, 230, 230, 230, true)));
    images.push_back(kit_peg_image_32("mp_icon_flag.tga", 16, 16, flat(16, 16, 255, 255, 255, true)));  // team-tinted
    images.push_back(kit_peg_image_32("bagman_hud.tga", 16, 16, flat(16, 16, 150, 110, 50, true)));
    images.push_back(kit_peg_image_32("mp_icon_sophat16.tga", 16, 16, flat(16, 16, 60, 40, 30, true)));
    images.push_back(kit_peg_image_32("mp_icon_bag.tga", 16, 16, flat(16, 16, 200, 170, 40, true)));
    images.push_back(kit_peg_image_32("mp_icon_chiefhat.tga", 16, 16, flat(16, 16, 40, 30, 30, true)));
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_peg(images, &bytes, &error)) {
        demo->error = "multi_ingame.peg: " + error;
        return false;
    }
    return kit_demo_add_file(demo, "Permanent_data", "multi_ingame.peg", bytes);
}

std::vector<kit_item_type> kit_demo_match_item_types()
{
    std::vector<kit_item_type> v;
    // Returns a pointer into v that holds only until the next push_back, which may move the
    // elements. Both loops below finish with one type before adding the next.
    auto add = [&v](const char* name, const char* hud, const char* mesh) {
        kit_item_type t;
        t.name = name;
        t.hud_name = hud;
        t.mesh = mesh;
        v.push_back(t);
        return &v.back();
    };
    // The five powerups spin and bob where they lie and come back 30 s after they were taken.
    const char* const powerups[][3] = {{"powerup_Invulnerability", "Invulnerability", "pu_invuln.k3d"},
                                       {"powerup_DamageAmp", "Damage Amplifier", "pu_damage.k3d"},
                                       {"powerup_Leech", "Leech", "pu_leech.k3d"},
                                       {"powerup_Superhealth", "Superhealth", "pu_health.k3d"},
                                       {"powerup_SlowMo", "SlowMo", "pu_slowmo.k3d"}};
    for (const auto& [name, hud, mesh] : powerups) {
        kit_item_type* t = add(name, hud, mesh);
        t->respawn_seconds = 30;
        t->flags = {"category_powerup", "spins_in_multi", "bobs_in_multi"};
    }
    // The bag and the hat fall where their carrier died.
    const char* const carried[][3] = {{"powerup_BagmanBag", "Bag", "mp_bag.k3d"},
                                      {"powerup_VovuvHat", "Dictator's Hat", "mp_hat.k3d"}};
    for (const auto& [name, hud, mesh] : carried) {
        // respawn_seconds is not set here, so these types keep the default of kit_item_type.
        kit_item_type* t = add(name, hud, mesh);
        t->physics = true;
        t->radius = 0.35f;
        t->mass = 5.0f;
        t->flags = {"category_powerup", "physics"};
    }
    return v;
}
