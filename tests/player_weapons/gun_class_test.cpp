// The gun class: the operations sit in their table order with their defaults, and the shared
// transitions of holstering, drawing and the off-hand throw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "player_weapons/gun.h"

namespace {

// Under the Itanium ABI a pointer to a virtual member holds its table offset plus one; the
// destructor pair takes the two entries before slot 0.
template <typename Pmf>
std::ptrdiff_t table_entry(Pmf pmf)
{
    // A pointer to member is wider than one word here: the table offset comes first and the
    // adjustment to this follows. Copying just sizeof word bytes picks out the offset, and memcpy
    // reads it without casting between unrelated types.
    std::ptrdiff_t word;
    std::memcpy(&word, &pmf, sizeof word);
    // With 8-byte pointers, slot 0 lies 16 bytes into the table behind the two destructor entries,
    // so its word is 17 and (17 - 1) / 8 - 2 gives 0. The result holds for virtual members alone;
    // for a plain member the word is a code address.
    return (word - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) - 2;
}

// A gun that counts the clip copies and the rounds added, to see what the defaults call.
struct probe_gun : gun {
    // The conditional in the override picks one of the two counters by reference, so each clip
    // copy counts in exactly one direction. Both overrides replace the base behaviour, so a check
    // that wants the real default has to call it by its qualified name.
    int syncs_to_twin = 0, syncs_from_twin = 0, rounds = 0;
    void gun_sync_twin_clip(bool to_twin) override { ++(to_twin ? syncs_to_twin : syncs_from_twin); }
    void gun_add_rounds(int32_t count) override { rounds += count; }
};

// One row pairs the slot a caller expects with the slot the compiler gave the operation, plus a
// check of what the base class does there.
struct slot_row {
    int slot;
    const char* name;
    std::ptrdiff_t entry;
    // Receives a gun made for this row alone, so a check may change state, flags or counters
    // without touching the others.
    std::function<bool(probe_gun&)> default_holds;
};
// The check becomes the body of a lambda that captures by reference, so the locals it names must
// outlive the table. A check with a bare comma would split into further macro arguments, which is
// why sequences such as (g.state = 5, ...) stand in their own parentheses.
#define SLOT(n, op, check) {n, #op, table_entry(&gun::op), [&](probe_gun& g) { return check; }}

TEST(GunClass, OperationsInTableOrderWithTheirDefaults)
{
    // Three different components let slot 34 recognise the copied position by its z of 3. Slot 35
    // passes m.up as the position instead, so a y of 1 in the second hand and 0 in the first shows
    // that the two hands are kept apart.
    vector3 p{1, 2, 3};
    matrix3 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Slots 31 and 38 name gun:: explicitly to get past the overrides of the probe. Slot 42 does
    // the opposite: it relies on the override to show that filling up asks for 10000 rounds. For
    // slot 17 the flags are 0x2, so bit 1 reads as set while bits 0 and 40 read as clear.
    const slot_row rows[] = {
        SLOT(0, gun_class_has_flag, !g.gun_class_has_flag(8)),
        SLOT(1, gun_get_preferred_range, g.gun_get_preferred_range() == 0.0f),
        SLOT(2, gun_get_min_range, g.gun_get_min_range() == 0.0f),
        SLOT(3, gun_get_max_range, g.gun_get_max_range() == 0.0f),
        SLOT(4, gun_get_muzzle_transform, !g.gun_get_muzzle_transform(nullptr, nullptr)),
        SLOT(5, gun_get_grip_transform, !g.gun_get_grip_transform(nullptr, nullptr)),
        SLOT(6, gun_get_splash_radius, g.gun_get_splash_radius() == 0.0f),
        SLOT(7, gun_get_name, std::strcmp(g.gun_get_name(), "generic_gun") == 0),
        SLOT(8, gun_get_item_type, g.gun_get_item_type() == -1),
        SLOT(9, gun_get_world_model, g.gun_get_world_model() == nullptr),
        SLOT(10, gun_get_spare_value, g.gun_get_spare_value() == 100.0f),
        SLOT(11, gun_get_max_reserve, g.gun_get_max_reserve() == 0),
        SLOT(12, gun_get_alt_max_reserve, g.gun_get_alt_max_reserve() == 0),
        SLOT(13, gun_get_render_radius, g.gun_get_render_radius() == 0.5f),
        SLOT(14, gun_get_spare_index, g.gun_get_spare_index() == -1),
        SLOT(15, gun_get_fp_part, g.gun_get_fp_part() == nullptr),
        SLOT(16, gun_get_offhand_delay, g.gun_get_offhand_delay() == 100),
        SLOT(17, gun_has_flag, (g.instance_flags = 0x2, g.gun_has_flag(1, 1) && g.gun_has_flag(0, 1) && !g.gun_has_flag(0, 0) && !g.gun_has_flag(0, 40))),
        SLOT(18, gun_get_state, (g.state = 5, g.gun_get_state(1) == 5)),
        SLOT(19, gun_get_ammo_type, g.gun_get_ammo_type() == 0),
        SLOT(20, gun_get_alt_ammo_type, g.gun_get_alt_ammo_type() == -1),
        SLOT(21, gun_get_total_ammo, g.gun_get_total_ammo() == 0),
        SLOT(22, gun_get_alt_total_ammo, g.gun_get_alt_total_ammo() == 0),
        SLOT(23, gun_get_clip, g.gun_get_clip() == 0),
        SLOT(24, gun_get_second_clip, g.gun_get_second_clip() == 0),
        SLOT(25, gun_get_reserve, g.gun_get_reserve() == 0),
        SLOT(26, gun_get_alt_reserve, g.gun_get_alt_reserve() == 0),
        SLOT(27, gun_get_clip_fraction, g.gun_get_clip_fraction() == 1.0f),
        SLOT(28, gun_get_alt_clip_fraction, g.gun_get_alt_clip_fraction() == 1.0f),
        SLOT(29, gun_get_clip_size, g.gun_get_clip_size() == 0),
        SLOT(30, gun_get_alt_clip_size, g.gun_get_alt_clip_size() == 0),
        SLOT(31, gun_sync_twin_clip, (g.gun::gun_sync_twin_clip(true), g.syncs_to_twin == 0)),
        SLOT(32, gun_get_fov, g.gun_get_fov() == 90.0f),
        SLOT(33, gun_is_firing, (g.state = 0, !g.gun_is_firing(0)) && (g.state = 2, g.gun_is_firing(1))),
        SLOT(34, gun_set_hand_transform, (g.gun_set_hand_transform(&p, &m), g.hand_position.z == 3.0f && g.hand_orientation.forward.z == 1.0f)),
        SLOT(35, gun_set_second_hand_transform, (g.gun_set_second_hand_transform(&m.up, &m), g.second_hand_position.y == 1.0f && g.second_hand_orientation.right.x == 1.0f && g.hand_position.y == 0.0f)),
        SLOT(36, gun_set_fov, (g.gun_set_fov(30.0f), g.gun_get_fov() == 90.0f)),
        SLOT(37, gun_set_state, (g.gun_set_state(1, 1), g.state == 1)),
        SLOT(38, gun_add_rounds, (g.gun::gun_add_rounds(5), g.gun_get_clip() == 0)),
        SLOT(39, gun_add_alt_rounds, (g.gun_add_alt_rounds(5), g.gun_get_alt_reserve() == 0)),
        SLOT(40, gun_add_reserve, (g.gun_add_reserve(5), g.gun_get_reserve() == 0)),
        SLOT(41, gun_add_alt_reserve, (g.gun_add_alt_reserve(5), g.gun_get_alt_reserve() == 0)),
        SLOT(42, gun_fill_ammo, (g.rounds = 0, g.gun_fill_ammo(), g.rounds == 10000)),
        SLOT(43, gun_set_clip_fraction, (g.gun_set_clip_fraction(0.5f), g.gun_get_clip_fraction() == 1.0f)),
        SLOT(44, gun_set_alt_clip_fraction, (g.gun_set_alt_clip_fraction(0.5f), g.gun_get_alt_clip_fraction() == 1.0f)),
        SLOT(45, gun_stop_sounds, (g.gun_stop_sounds(), true)),
        SLOT(46, gun_fire_released, !g.gun_fire_released(0) && !g.gun_fire_released(1)),
        SLOT(47, gun_fire_pressed, !g.gun_fire_pressed(0) && !g.gun_fire_pressed(1)),
        SLOT(48, gun_begin_offhand_throw, (g.state = 0, g.gun_begin_offhand_throw() && g.state == 8)),
        SLOT(49, gun_spare_hook_a, (g.gun_spare_hook_a(), true)),
        SLOT(50, gun_spare_hook_b, (g.gun_spare_hook_b(), true)),
        SLOT(51, gun_process, (g.gun_process(), true)),
        SLOT(52, gun_render_muzzle_flash, (g.gun_render_muzzle_flash(), true)),
        SLOT(53, gun_reload, !g.gun_reload(2)),
        SLOT(54, gun_fire_once, g.gun_fire_once(0, 0) == 0),
        SLOT(55, gun_special_button, g.gun_special_button(1, true) == 0),
        SLOT(56, gun_holster, (g.state = 0, g.gun_holster() == 0 && g.state == 3)),
        SLOT(57, gun_draw, (g.state = 4, g.gun_draw(), g.state == 5)),
    };
    // Slots run from 0 to 57. The loop can only check rows that exist, so this count is what
    // notices a row that was dropped; a new operation needs both a row and a new count.
    ASSERT_EQ(std::size(rows), 58u);
    for (const slot_row& r : rows) {
        probe_gun g;
        // An operation inserted in the middle shifts the ones behind it, so the first name
        // reported is the place to look.
        EXPECT_EQ(r.entry, r.slot) << r.name << " is out of its place in the table";
        EXPECT_TRUE(r.default_holds(g)) << r.name;
    }
}

// Holstering copies the clip to the twin, drawing copies it back; each only from its state.
TEST(GunClass, SharedTransitionsOnlyLeaveTheirOwnState)
{
    // The range takes in each state the transitions touch, from idle at 0 to the off-hand wait at
    // 8, so a transition that fires from a wrong state shows up with its number.
    for (int32_t from = 0; from <= 8; ++from) {
        probe_gun g;
        g.state = from;
        EXPECT_EQ(g.gun_holster(), from == GUN_IDLE ? 0 : -1) << from;
        EXPECT_EQ(g.state, from == GUN_IDLE ? GUN_HOLSTERING : from);
        EXPECT_EQ(g.syncs_to_twin, from == GUN_IDLE ? 1 : 0);
        // Holstering from idle has moved the state on to GUN_HOLSTERING, so it is put back before
        // drawing is tried from the same start. The same is done again before the throw.
        g.state = from;
        g.gun_draw();
        EXPECT_EQ(g.state, from == GUN_PUT_AWAY ? GUN_DRAWING : from);
        // The counters are not reset within a round, yet stay exact: the two copies count
        // separately, and each transition is tried once per gun.
        EXPECT_EQ(g.syncs_from_twin, from == GUN_PUT_AWAY ? 1 : 0);
        g.state = from;
        EXPECT_EQ(g.gun_begin_offhand_throw(), from == GUN_IDLE);
        EXPECT_EQ(g.state, from == GUN_IDLE ? GUN_OFFHAND_WAIT : from);
    }
}

TEST(GunClass, AFreshRecordIsPutAwayWithoutOwner)
{
    probe_gun g;
    // The fields are filled with values that differ from the expected ones first, so that the
    // checks below prove the reset wrote them and not that they began that way.
    g.state = 2;
    g.owner = 9;
    g.family_words[1] = 4;
    g.instance_flags = 1;
    timestamp_set(g.refire_timer, 100);
    gun_reset_record(&g);
    EXPECT_EQ(g.state, GUN_PUT_AWAY);
    EXPECT_EQ(g.owner, -1);
    EXPECT_EQ(g.family_words[1], 0);
    EXPECT_EQ(g.instance_flags, 0u);
    // The timer was running before the reset. It must end up unset, which is a different condition
    // from having run out.
    EXPECT_FALSE(timestamp_valid(g.refire_timer));
}

}  // namespace
