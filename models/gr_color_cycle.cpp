// The instance's cycle state lives in its record: the running byte, the pulse count (hit
// flashes), the palette number and the two phases; the cycle itself in its colour-cycle entry.
#include "models/gr_color_cycle.h"

#include <cstring>

#include "core/timer.h"
#include "graphics/color_cycle.h"
#include "graphics/gr_pixel.h"
#include "models/character.h"

namespace {

bool describe(const character_instance* ci, gr_color_cycle_desc* desc) {
    const base_character* base = ci != nullptr ? ci->base : nullptr;
    const color_cycle_entry* e = base != nullptr ? color_cycle_get(base->color_cycle) : nullptr;
    if (e == nullptr) return false;
    desc->bitmaps = e->textures;
    desc->bitmap_count = e->texture_count < COLOR_CYCLE_MAX_TEXTURES ? e->texture_count : COLOR_CYCLE_MAX_TEXTURES;
    desc->shifts_per_second = e->rates[0];
    desc->fades_per_second = e->rates[1];
    desc->first = e->range_start;
    desc->last = e->range_end;
    desc->length = e->entry_count;
    return true;
}

gr_color_cycle_state state_of(const character_instance* ci) {
    return {ci->color_cycling, ci->hit_flash, ci->palette_texture, ci->cc_phase[0], ci->cc_phase[1]};
}

}  // namespace

void gr_color_cycle_update(character_instance* ci) {
    gr_color_cycle_desc desc;
    if (!describe(ci, &desc)) return;
    gr_color_cycle_state s = state_of(ci);
    uint32_t palette[256];
    std::memcpy(palette, ci->base->palette, sizeof palette);
    if (!gr_color_cycle_step(&s, &desc, palette, static_cast<uint32_t>(ci->base->flags), Frametime, nullptr)) return;
    ci->hit_flash = s.pulses;
    ci->palette_texture = s.palette_number;
    ci->cc_phase[0] = s.phase;
    ci->cc_phase[1] = s.angle;
}

void gr_color_cycle_select(character_instance* ci, int32_t bitmap) {
    gr_color_cycle_desc desc;
    if (!describe(ci, &desc)) return;
    const gr_color_cycle_state s = state_of(ci);
    gr_color_cycle_select_palette(&s, &desc, static_cast<uint32_t>(ci->base->flags), bitmap);
}

// The shimmer is the cycle's pulse: the pulse angle starts at the phase, and each pass through
// 3 pi uses up one pulse (from pi, the first pass is one full flash).
void character_nano_shimmer(character_instance* ci, uint8_t pulses, float offset, float phase) {
    if (ci == nullptr) return;
    ci->hit_flash = pulses;
    ci->cc_phase[0] += offset;
    ci->cc_phase[1] = phase;
}
