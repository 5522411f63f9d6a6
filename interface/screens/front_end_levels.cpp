/*
 * Gives bounds-checked, read-only access to the pictures and characters of Levels_list and tells
 * whether a local player has unlocked them. An index out of range yields nullptr, which the unlock
 * tests turn into false.
 */
#include "interface/screens/front_end_levels.h"

int32_t front_end_image_count() { return Levels_list.image_count; }

const front_end_image* front_end_image_get(int32_t index)
{
    return index >= 0 && index < Levels_list.image_count && index < LEVELS_MAX_IMAGES ? &Levels_list.images[index]
                                                                                        : nullptr;
}

bool front_end_image_unlocked(int32_t index, int32_t local_index)
{
    const front_end_image* image = front_end_image_get(index);
    return image && levels_rule_passes(local_index, image->unlock);
}

int32_t front_end_char_count() { return Levels_list.menu_char_count; }

const front_end_char* front_end_char_get(int32_t index)
{
    return index >= 0 && index < Levels_list.menu_char_count && index < LEVELS_MAX_MENU_CHARS
               ? &Levels_list.menu_chars[index]
               : nullptr;
}

bool front_end_char_unlocked(int32_t index, int32_t local_index)
{
    const front_end_char* c = front_end_char_get(index);
    if (!c) return false;
    unlock_rule rule = c->display.unlock;
    // Changed on a copy, since the table is shared; -1 takes the objective out of the test.
    rule.objective = -1;
    return levels_rule_passes(local_index, rule);
}
