// The multiplayer powerups: their item types, durations and pickup sounds, and the icons that
// float over the other combatants while a powerup runs on them.
#include "multiplayer/powerups.h"

#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/player.h"

namespace {

// By the entity's powerup index (0 leech, 1 damage amplifier, 2 invulnerability, 3 slow motion),
// then superhealth; the slow motion's end last.
enum { SOUND_LEECH, SOUND_DAMAGE, SOUND_INVULNERABLE, SOUND_SLOWMO_UP, SOUND_SUPERHEALTH, SOUND_SLOWMO_DOWN, SOUNDS };
// Looks up the multiplayer powerups' item types and sounds by name, and shows icons above other
// living entities whose powerups are active. multi_init_powerups fills both tables, which hold -1
// until then. Placing is kept apart from drawing: multi_powerup_icon_places projects each head
// point and writes a list of places, and multi_draw_powerup_icons loads the bitmaps and draws that
// list.
int32_t Sound_rows[SOUNDS] = {-1, -1, -1, -1, -1, -1};
int32_t Powerup_item_types[5] = {-1, -1, -1, -1, -1};

constexpr float POWERUP_SECONDS = 30.0f;
constexpr float ICON_SIZE = 16.0f;
constexpr float ICON_RAISE = 10.0f;

// Drawn left to right: invulnerability, damage amplifier, leech, slow motion.
constexpr int32_t ICON_ORDER[4] = {2, 1, 0, 3};
// Indexed by position in ICON_ORDER, not by powerup index: leech is powerup 0 but icon 2. The two
// arrays must change together.
const char* const ICON_NAMES[4] = {"mp_invuln_icon.tga", "mp_damage_icon.tga", "mp_leech_icon.tga",
                                   "mp_slowmo_icon.tga"};

// Height from the entity's position to the icons' anchor: half its class box, so a box from -1 to
// 1 gives 1. Without a class or with a flat box the radius stands in.
float head_lift(const entity* e)
{
    if (e->cls != nullptr && e->cls->box_max.y > e->cls->box_min.y) return 0.5f * (e->cls->box_max.y - e->cls->box_min.y);
    return e->head.radius;
}

}  // namespace

void multi_init_powerups()
{
    // This order is the table's own and differs from the entity's powerup index, where leech comes
    // first.
    static const char* const items[5] = {"powerup_Invulnerability", "powerup_DamageAmp", "powerup_Leech",
                                         "powerup_Superhealth", "powerup_SlowMo"};
    for (int32_t i = 0; i < 5; ++i) Powerup_item_types[i] = item_find_type(items[i]);
    // Must follow the order of the SOUND_ names, since the position here becomes the index
    // multi_powerup_sound takes.
    static const char* const rows[SOUNDS] = {"Leech Pickup",        "Dmg Amp Pickup", "Invulnerable Pickup",
                                             "Slowmo Up",           "Super Health Pickup", "Slowmo Down"};
    for (int32_t i = 0; i < SOUNDS; ++i) Sound_rows[i] = foley_find(rows[i]);
}

float multi_powerup_duration(int32_t index) { return index >= 0 && index < ENTITY_POWERUPS ? POWERUP_SECONDS : 0.0f; }

int32_t multi_powerup_sound(int32_t powerup) { return powerup >= 0 && powerup < SOUNDS ? Sound_rows[powerup] : -1; }

int32_t multi_powerup_icon_places(const player* p, powerup_icon_place* out, int32_t max)
{
    if (p == nullptr) return 0;
    // The icon sizes are meant for the virtual height; a view twice as high doubles them, so 16
    // becomes 32 pixels.
    const float scale = float(gr_clip_height()) / float(GR_VIRTUAL_HEIGHT);
    const float size = ICON_SIZE * scale;
    const float view_w = float(gr_clip_width()), view_h = float(gr_clip_height());
    int32_t n = 0;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (e->head.handle == p->entity_handle || !(e->head.flags & OF_IN_VIEW)) continue;
        if (e->head.life <= 0.0f || entity_is_dead(e)) continue;
        int32_t shown[4], count = 0;
        for (int32_t k : ICON_ORDER)
            if (entity_powerup_active(e, k)) shown[count++] = k;
        if (count == 0) continue;
        vector3 head = e->head.position;
        head.y += head_lift(e);
        float sx, sy;
        // Tests only the head point. A point outside the view drops the whole row, while a row
        // near the edge may still reach past it.
        if (!gr_project_point(&head, &sx, &sy) || sx < 0.0f || sy < 0.0f || sx >= view_w || sy >= view_h) continue;
        // Centres the row on the head: at scale 1, two icons at sx 100 start at 84 and 100.
        const float left = sx - 0.5f * size * float(count);
        const float top = sy - ICON_RAISE * scale - size;
        // Once max places are written, the remaining icons are dropped, even in the middle of a
        // row.
        for (int32_t i = 0; i < count && n < max; ++i) {
            // The search always ends, because shown holds only values taken from ICON_ORDER. The
            // slot picks the bitmap, while i sets the position, so inactive powerups leave no gap.
            int32_t slot = 0;
            while (ICON_ORDER[slot] != shown[i]) ++slot;
            out[n++] = {shown[i], slot, int32_t(left + size * float(i)), int32_t(top), int32_t(size)};
        }
    }
    return n;
}

void multi_draw_powerup_icons(player* p)
{
    powerup_icon_place places[POWERUP_ICONS_MAX];
    const int32_t n = multi_powerup_icon_places(p, places, POWERUP_ICONS_MAX);
    if (n == 0) return;
    // By name each time: the HUD's bitmaps may have been reloaded since the last view.
    int32_t icons[4];
    for (int32_t i = 0; i < 4; ++i) icons[i] = bm_load(ICON_NAMES[i]);
    gr_set_color_rec(&Hud_tint);
    for (int32_t i = 0; i < n; ++i) {
        const powerup_icon_place& c = places[i];
        const int32_t bm = icons[c.icon];
        if (bm < 0) continue;
        int32_t w = 0, h = 0;
        bm_get_size(bm, &w, &h);
        gr_bitmap_ex(bm, c.x, c.y, c.size, c.size, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, false);
    }
}
