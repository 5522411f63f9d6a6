// The HUD on a recording 2D layer: a scratch game folder with the kit's HUD tables and bitmaps
// and a rasterised HUD font, a 640 x 480 screen without a device whose bitmap, polygon and line
// calls are recorded with the colour they were drawn in, and a main player holding an entity.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cutscene_playing.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_vertex.h"
#include "interface/hud.h"
#include "interface/hud/hud_local.h"
#include "multiplayer/multi.h"
#include "tests/graphics/bitmap_test_support.h"
#include "tests/player_weapons/player_fixture.h"
#include "tools/kit/font_writer.h"
#include "tools/kit/hud_writer.h"

namespace hud_test {

struct drawn {
    int32_t bm;
    int32_t x, y, w, h;  // pixels
    color colour;
    bool flip_x, flip_y;
};
inline std::vector<drawn> Bitmaps;
inline std::vector<std::vector<gr_vertex>> Polys;
inline std::vector<int32_t> Poly_bitmaps;

inline const gr_screen_bodies RECORDER = {
    [](int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t, int32_t, int32_t, bool fx, bool fy,
       gr_mode) { Bitmaps.push_back({bm, x, y, w, h, gr_screen.current_color, fx, fy}); },
    [](int32_t count, gr_vertex** v, uint32_t, gr_mode) {
        std::vector<gr_vertex> poly;
        for (int32_t i = 0; i < count; i++) poly.push_back(*v[i]);
        Polys.push_back(poly);
        Poly_bitmaps.push_back(gr_screen.current_bitmap[0]);
    },
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

// The font's glyph pages are bitmaps too: draws of a named bitmap are told apart by handle.
inline std::vector<drawn> of(const char* name)
{
    std::vector<drawn> out;
    const int32_t bm = bm_find(name);
    for (const drawn& d : Bitmaps)
        if (d.bm == bm) out.push_back(d);
    return out;
}
inline int32_t count_of(const char* name) { return static_cast<int32_t>(of(name).size()); }
// Draws of any glyph page of the font (the text drawn in it).
inline int32_t glyph_draws(int32_t font)
{
    int32_t n = 0;
    if (font < 0) return 0;
    for (const drawn& d : Bitmaps)
        for (int32_t i = 0; i < Gr_fonts[font].page_count; ++i) n += d.bm == Gr_fonts[font].page_bitmaps[i];
    return n;
}

// The game-state stack as a test found it, put back when the test ends.
struct saved_gamestate {
    int32_t stack[GAMESTATE_MAX_DEPTH];
    uint16_t params[GAMESTATE_COUNT];
    int32_t depth = 0;
    void save() { gamestate_save(stack, params, &depth); }
    void restore() { gamestate_restore(stack, params, depth); }
};
inline void in_state(int32_t state)
{
    int32_t s[GAMESTATE_MAX_DEPTH] = {state};
    uint16_t params[GAMESTATE_COUNT] = {};
    gamestate_restore(s, params, 0);
}

}  // namespace hud_test

// A player in the game, over the fixture Base, with the game-state stack put back afterwards.
template <class Base>
struct in_game_player_on : player_fixture_on<Base> {
    player* p = nullptr;
    entity* e = nullptr;
    hud_test::saved_gamestate saved_state;

    void SetUp() override
    {
        player_fixture_on<Base>::SetUp();
        saved_state.save();
        hud_test::in_state(GS_IN_GAME);
    }
    void TearDown() override
    {
        saved_state.restore();
        player_fixture_on<Base>::TearDown();
    }
};

struct hud_fixture : in_game_player_on<bm_fixture> {
    void SetUp() override
    {
        in_game_player_on<bm_fixture>::SetUp();
        add_text("hud.tbl", kit_hud_table_text(kit_hud_demo_positions()));
        add_text("hints.tbl", kit_hints_text({"$FIRE$ to shoot.", "Second hint.", "Third hint."}));
        add_text("hud_personas.tbl", kit_hud_personas_text({{"Control", "", "nobody.zqc", "radio_head"}}));
        std::vector<kit_peg_image> misc = kit_hud_images();
        misc.push_back(kit_peg_image_32("misc-static.tga", 4, 4, bm_test::solid_rgba(4, 4, 255, 0, 255)));
        // The assault rifle's reticle, which the reticle tests hold, in the HUD's cross.
        for (kit_peg_image i : kit_hud_images())
            if (i.name == "reticle.tga") {
                i.name = "reticle_assault.tga";
                misc.push_back(i);
            }
        add_peg("misc.peg", misc);
        kit_font font;
        std::string error;
        ASSERT_TRUE(kit_font_rasterise(KIT_FONT_PATH, 16, 32, 255, "", &font, &error)) << error;
        add("hudPC.kf", kit_font_bytes(font));
        add("smallfont.kf", kit_font_bytes(font));
        bm_init();
        gr_init(640, 480, 32, 0, GR_WINDOW_LEFT_ALONE, nullptr, 0, 0, 0, -1);
        Gr_font_small = gr_load_font("smallfont.kf", -1);
        hud_test::Bitmaps.clear();
        hud_test::Polys.clear();
        hud_test::Poly_bitmaps.clear();
        Gr_screen_bodies = hud_test::RECORDER;
        Hud_disabled = false;
        Hud_tint = {255, 255, 255, 255};
        Hud_reticle_tint = {255, 255, 255, 255};
        Hud_message_logging = false;
        test_cutscene_playing(false);
        hud_init();
        e = body({0, 0, 0});
        p = main_with(e);
        hud_level_reset();
    }
    void TearDown() override
    {
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        gr_screen = gr_screen_record{};
        Gr_font_small = -1;
        test_cutscene_playing(false);
        Hud_disabled = false;
        Hud_message_logging = false;
        in_game_player_on<bm_fixture>::TearDown();
    }
    static void in_state(int32_t state) { hud_test::in_state(state); }
    static void clear_drawn()
    {
        hud_test::Bitmaps.clear();
        hud_test::Polys.clear();
        hud_test::Poly_bitmaps.clear();
    }
};
