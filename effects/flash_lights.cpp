// Weapon flashes: ten slots of sprite and glare-type flashes, each drawn by the next pass that
// draws its kind and freed there; the 10 ms life only shapes a sprite flash's alpha.
#include "effects/effect.h"
#include "effects/glare.h"

#include "core/random.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"

// A spawn call copies what a flash needs into the first free slot and silently drops the flash
// when all slots are taken. flash_render and flash_render_glares then each walk the whole array,
// handle the slots of their own kind and clear in_use. The kind decides which fields count:
// colour, bitmap, size and render_mode are written for sprites, glare_type and orientation for
// glares, so the other kind's fields in a reused slot are stale.
flash_slot Flash_slots[FLASH_SLOT_COUNT] = {
    {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f}, {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f},
    {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f}, {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f},
    {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f}, {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f},
    {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f}, {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f},
    {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f}, {0, {}, 0, {}, 0.0f, {}, -1, -1, {}, -1, 0.0f},
};

namespace {
constexpr int32_t FLASH_LIFE_MS = 10;
constexpr float QUARTER_PI = 0.785398f;

float roll(bool random) { return random ? rand_float(-QUARTER_PI, QUARTER_PI) : 0.0f; }
}  // namespace

int32_t flash_find_free() {
    for (int32_t i = 0; i < FLASH_SLOT_COUNT; ++i)
        if (!Flash_slots[i].in_use) return i;
    return -1;
}

void flash_clear_all() {
    for (flash_slot& s : Flash_slots) s.in_use = 0;
}

void flash_spawn_sprite(const vector3* position, float size, uint32_t render_mode, bool random_roll, bool replace) {
    if (position == nullptr) return;
    // Only sprite slots are released, so glare flashes still waiting for their pass survive.
    if (replace)
        for (flash_slot& s : Flash_slots)
            if (s.kind == FLASH_KIND_SPRITE) s.in_use = 0;
    const int32_t i = flash_find_free();
    if (i < 0) return;
    flash_slot& s = Flash_slots[i];
    s.roll = roll(random_roll);
    // Colour and bitmap come from the current gr_screen state, so the caller has to set both
    // before spawning.
    s.colour = gr_screen.current_color;
    s.bitmap = gr_screen.current_bitmap[0];
    // One texture, clamped.
    s.render_mode = (render_mode & ~(GR_MODE_FIELD_MASK << GR_MODE_TEXTURE)) | 2u << GR_MODE_TEXTURE;
    s.position = *position;
    s.size = size;
    timestamp_set(s.life, FLASH_LIFE_MS);
    s.kind = FLASH_KIND_SPRITE;
    s.in_use = 1;
}

void flash_spawn_glare(int32_t glare_type, const vector3* position, const matrix3* orientation, bool random_roll) {
    if (position == nullptr || orientation == nullptr) return;
    const int32_t i = flash_find_free();
    if (i < 0) return;
    flash_slot& s = Flash_slots[i];
    s.roll = roll(random_roll);
    s.glare_type = glare_type;
    s.orientation = *orientation;
    s.position = *position;
    timestamp_set(s.life, FLASH_LIFE_MS);
    s.kind = FLASH_KIND_GLARE;
    s.in_use = 1;
}

// The product saturates: with 10 ms left a colour alpha of 20 gives 200 and one of 26 or more
// gives 255, while an expired life gives 0. The 64-bit product keeps large inputs from overflowing
// before the clamp.
int32_t flash_sprite_alpha(int32_t color_alpha, int32_t ms_left) {
    const int64_t a = int64_t{color_alpha} * ms_left;
    return a < 0 ? 0 : a > 255 ? 255 : static_cast<int32_t>(a);
}

void flash_render() {
    int32_t vision = -1;
    const bool pushed = gameplay_choose_render_mode(0, 1, &vision);
    if (pushed) gr_vision_mode_push(vision);
    const bool night = gr_vision_mode_get() == 2;
    for (flash_slot& s : Flash_slots) {
        if (!s.in_use || s.kind != FLASH_KIND_SPRITE) continue;
        const int32_t left = timestamp_valid(s.life) ? timestamp_time_left(s.life) : 0;
        const int32_t alpha = flash_sprite_alpha(s.colour.a, left);
        gr_set_color(s.colour.r, s.colour.g, s.colour.b, alpha);
        gr_set_bitmaps(s.bitmap, -1);
        if (s.bitmap >= 0) {
            gr_mode mode = static_cast<gr_mode>(s.render_mode);
            if (night) mode = (mode & ~(GR_MODE_FIELD_MASK << GR_MODE_COLOR_OP)) | 1u << GR_MODE_COLOR_OP;
            gr_3d_bitmap_angle(&s.position, s.roll, s.size, mode);
        }
        // The slot is freed even when a negative bitmap meant that nothing was drawn; otherwise
        // such a flash would hold it until a clear or a replacing spawn.
        s.in_use = 0;
    }
    if (pushed) gr_vision_mode_pop();
}

void flash_render_glares() {
    for (flash_slot& s : Flash_slots) {
        if (!s.in_use || s.kind != FLASH_KIND_GLARE) continue;
        glare_render_one(s.glare_type, &s.position, &s.orientation, s.roll);
        s.in_use = 0;
    }
}
