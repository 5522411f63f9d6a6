// The entity renderer asks a first-person part about its scope without knowing its family.
#include "player_weapons/gun.h"
#include "weapons/hand_held.h"

bool gun_fp_is_zoomed(gun* fp_part)
{
    if (fp_part == nullptr) return false;
    if (fp_part->weapon_type == WT_NEEDLE_GUN) return needle_gun_is_zoomed(fp_part);
    if (fp_part->weapon_type == WT_RAILGUN) return railgun_is_zoomed(fp_part);
    return false;
}

int32_t gun_fp_scope_target(gun* fp_part)
{
    if (fp_part == nullptr) return -1;
    if (fp_part->weapon_type == WT_NEEDLE_GUN) return needle_gun_scope_target(fp_part);
    if (fp_part->weapon_type == WT_RAILGUN) return railgun_scope_target(fp_part);
    return -1;
}
