// Weapon flashes: ten slots, the replace rule, the alpha by life left, and every flash freed by
// the first pass that draws its kind.
#include <gtest/gtest.h>

#include "effects/effect.h"
#include "effects/glare.h"
#include "graphics/gr_screen.h"

namespace {

struct Flash : ::testing::Test {
    // The slots are global, so they are cleared on both sides of a test to keep flashes from
    // leaking into the next one.
    void SetUp() override { flash_clear_all(); }
    void TearDown() override { flash_clear_all(); }
    static int in_use(int32_t kind)
    {
        int n = 0;
        for (const flash_slot& s : Flash_slots) n += s.in_use && s.kind == kind;
        return n;
    }
};

TEST_F(Flash, TheEleventhFlashOfAFrameIsDropped)
{
    const vector3 at = {1, 2, 3};
    matrix3 orient;
    matrix_identity(&orient);
    // Six sprites and five glares make eleven requests for ten slots. The last glare finds none
    // free, which leaves four.
    for (int i = 0; i < 6; ++i) flash_spawn_sprite(&at, 0.5f, 0, false, false);
    for (int i = 0; i < 5; ++i) flash_spawn_glare(0, &at, &orient, true);
    EXPECT_EQ(in_use(FLASH_KIND_SPRITE), 6);
    EXPECT_EQ(in_use(FLASH_KIND_GLARE), 4);
    EXPECT_EQ(flash_find_free(), -1);
    for (const flash_slot& s : Flash_slots)
        if (s.kind == FLASH_KIND_GLARE) {
            // The roll is in radians, so it stays within 45 degrees to either side.
            EXPECT_GE(s.roll, -0.785398f);
            EXPECT_LE(s.roll, 0.785398f);
        }
}

TEST_F(Flash, ReplaceFreesTheSpriteFlashesOnlyAndForcesOneClampedTexture)
{
    const vector3 at = {0, 0, 0};
    matrix3 orient;
    matrix_identity(&orient);
    flash_spawn_sprite(&at, 1.0f, 0, false, false);
    flash_spawn_sprite(&at, 1.0f, 0, false, false);
    flash_spawn_glare(1, &at, &orient, false);
    gr_set_color(10, 20, 30, 40);
    // With the last argument true, both sprite flashes are freed first and the new one takes slot
    // 0. The glare flash keeps its slot. The colour comes from the gr_set_color call above.
    flash_spawn_sprite(&at, 2.0f, 0x7FFFFFFFu, false, true);
    EXPECT_EQ(in_use(FLASH_KIND_SPRITE), 1);
    EXPECT_EQ(in_use(FLASH_KIND_GLARE), 1);
    const flash_slot& s = Flash_slots[0];
    ASSERT_TRUE(s.in_use);
    EXPECT_EQ(s.kind, FLASH_KIND_SPRITE);
    EXPECT_EQ(s.colour.r, 10);
    EXPECT_EQ(s.colour.a, 40);
    EXPECT_EQ(s.roll, 0.0f);
    // The low five bits of the given mode, all set here, are replaced by 2, and the bits above
    // them pass through unchanged.
    EXPECT_EQ(static_cast<uint32_t>(s.render_mode) & 0x1F, 2u);
    EXPECT_EQ(static_cast<uint32_t>(s.render_mode) >> 5, 0x7FFFFFFFu >> 5);
}

TEST_F(Flash, TheAlphaIsTheColourAlphaTimesTheMillisecondsLeft)
{
    // Drawn 2 ms after the spawn: 8 ms left.
    EXPECT_EQ(flash_sprite_alpha(255, 8), 255);
    // 20 x 8 is 160 and fits, while 255 x 8 is 2040 and is held at 255. With no time left, or less
    // than none, the result is 0.
    EXPECT_EQ(flash_sprite_alpha(20, 8), 160);
    EXPECT_EQ(flash_sprite_alpha(20, 0), 0);
    EXPECT_EQ(flash_sprite_alpha(20, -5), 0);
}

TEST_F(Flash, EachPassFreesTheFlashesOfItsKind)
{
    const vector3 at = {0, 0, 0};
    matrix3 orient;
    matrix_identity(&orient);
    flash_spawn_sprite(&at, 1.0f, 0, false, false);
    flash_spawn_glare(-1, &at, &orient, false);
    flash_render_glares();
    EXPECT_EQ(in_use(FLASH_KIND_GLARE), 0);
    EXPECT_EQ(in_use(FLASH_KIND_SPRITE), 1);
    // The sprite flash outlives the glare pass and is freed by its own.
    flash_render();
    EXPECT_EQ(in_use(FLASH_KIND_SPRITE), 0);
}

}  // namespace
