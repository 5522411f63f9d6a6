// The player ring and the local slots: creation, names, refusals, deletes and the queries.
#include <string>
#include <vector>

#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Creates and deletes players, then compares the ring, the Local_players slots and
// Local_player_count with what should remain. ring() turns the circular list into a vector, so
// membership and order are checked in one comparison. New players join at the tail, so creation
// order is ring order. Players left at the end of a test are deleted by the base fixture's
// TearDown, which takes the head until the ring is empty.
struct PlayerRing : player_fixture {
    static std::vector<player*> ring()
    {
        std::vector<player*> out;
        player* p = Player_ring_head;
        if (p == nullptr) return out;
        // The head is both the first element and the end mark, so the condition is tested after
        // stepping. The limit of 16 ends the walk if damaged links do not lead back to the head.
        do {
            out.push_back(p);
            EXPECT_EQ(p->next->prev, p) << "links agree both ways";
            p = p->next;
        } while (p != Player_ring_head && out.size() < 16);
        return out;
    }
};

TEST_F(PlayerRing, LocalPlayersTakeTheSlotsInOrderAndAFifthIsRefused)
{
    std::vector<player*> made;
    for (int i = 0; i < 4; ++i) {
        player* p = player_create(true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->name), "Player " + std::to_string(i + 1));
        EXPECT_EQ(p->local_index, i);
        EXPECT_EQ(Local_players[i], p);
        EXPECT_EQ(player_get_local_index(p), i);
        EXPECT_EQ(p->flags, PF_PLAYER_LOCAL);
        made.push_back(p);
    }
    // With four slots taken the creation returns null and must leave no trace in the count or the
    // ring.
    EXPECT_EQ(player_create(true), nullptr);
    EXPECT_EQ(Local_player_count, 4);
    EXPECT_EQ(ring(), made) << "the refused player joined nothing";
}

TEST_F(PlayerRing, CreationDefaults)
{
    player* p = player_create(true);
    EXPECT_EQ(p->entity_handle, OBJ_HANDLE_NONE);
    EXPECT_EQ(p->used_object, OBJ_HANDLE_NONE);
    EXPECT_EQ(p->world_collision, 1);
    EXPECT_EQ(p->camera, nullptr);
    EXPECT_FLOAT_EQ(p->fov, 90.0f);
    EXPECT_EQ(p->view_w, 640);
    EXPECT_EQ(p->view_h, 480);
    EXPECT_FLOAT_EQ(p->vehicle_gun_param, -1.0f);
    EXPECT_FLOAT_EQ(p->blackout_seconds, 1.0f);
    EXPECT_EQ(p->screen_flash_color.a, 255);
    EXPECT_EQ(p->inventory_selected, -1);
    EXPECT_EQ(p->inventory[PLAYER_INVENTORY_SIZE - 1].type, -1);
    EXPECT_FALSE(timestamp_valid(p->drown_time));
    EXPECT_FALSE(timestamp_valid(p->emp_time));
    EXPECT_EQ(p->settings.weapon_order[0], 1);
    EXPECT_EQ(p->settings.weapon_order[19], 0);
    EXPECT_EQ(std::string(p->settings.name), "Player 1");
    EXPECT_EQ(p->level_stats.last_weapon, 0);
    EXPECT_EQ(p->level_stats.owner, OBJ_HANDLE_NONE);
}

TEST_F(PlayerRing, ARemotePlayerAfterTwoLocalsIsPlayerTwoAtTheTail)
{
    player* a = player_create(true);
    player* b = player_create(true);
    player* remote = player_create(false);
    // The number in the name is not the ring position: the remote player is third in the ring yet
    // gets "Player 2", the name the second local player has too. It takes no slot, so the count
    // stays 2.
    EXPECT_EQ(std::string(remote->name), "Player 2");
    EXPECT_EQ(remote->flags, 0u);
    EXPECT_EQ(player_get_local_index(remote), -1);
    EXPECT_EQ(Local_player_count, 2);
    EXPECT_EQ(ring(), (std::vector<player*>{a, b, remote}));
}

TEST_F(PlayerRing, DeletingTheHeadMovesItOnAndTheOnlyMemberEmptiesTheRing)
{
    player* a = player_create(true);
    player* b = player_create(false);
    player* c = player_create(false);
    // The head goes first, so Player_ring_head must move to b; then the tail, which leaves b
    // linked to itself; then the last member, which must set the head to null.
    player_delete(a);
    EXPECT_EQ(Player_ring_head, b);
    EXPECT_EQ(ring(), (std::vector<player*>{b, c}));
    EXPECT_EQ(Local_player_count, 0);
    EXPECT_EQ(Local_players[0], nullptr);
    player_delete(c);
    EXPECT_EQ(ring(), (std::vector<player*>{b}));
    EXPECT_EQ(b->next, b);
    EXPECT_EQ(b->prev, b);
    player_delete(b);
    EXPECT_EQ(Player_ring_head, nullptr);
}

TEST_F(PlayerRing, ANewLocalPlayerTakesTheLowestFreeSlot)
{
    player* a = player_create(true);
    player* b = player_create(true);
    player* c = player_create(true);
    // Freeing the middle slot leaves a count of 2 while slot 2 is still c's. The count therefore
    // cannot serve as the next index: slot 1 has to be searched for.
    player_delete(b);
    player* d = player_create(true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->local_index, 1);
    EXPECT_EQ(Local_players[1], d);
    EXPECT_EQ(Local_players[2], c) << "slot 2 keeps its player";
    EXPECT_EQ(c->local_index, 2);
    EXPECT_EQ(Local_players[0], a);
    EXPECT_EQ(Local_player_count, 3);
}

TEST_F(PlayerRing, DeleteAllButMainKeepsOnlyTheMainPlayer)
{
    player* a = player_create(true);
    Main_player = player_create(true);
    player_create(false);
    player_create(true);
    // The main player has one player before it in the ring and two after it, so the deletion must
    // pass over it and go on. It keeps slot 1 although the count drops to 1.
    player_delete_all_but_main();
    EXPECT_EQ(ring(), (std::vector<player*>{Main_player}));
    EXPECT_EQ(Local_player_count, 1);
    EXPECT_EQ(Local_players[0], nullptr);
    EXPECT_NE(a, Main_player);
}

TEST_F(PlayerRing, DeletingALocalPlayerFreesItsCameraSlot)
{
    player* p = player_create(true);
    ASSERT_GE(camera_attach_player(p), 0);
    // The pointer is saved because the player is gone after the delete. It points into the
    // Camera_slots array, so it stays readable and its distance from the start is the slot number.
    player_camera* cam = p->camera;
    ASSERT_NE(cam, nullptr);
    player_delete(p);
    EXPECT_EQ(cam->owner, nullptr);
    EXPECT_FALSE(camera_slot_in_use(static_cast<int32_t>(cam - Camera_slots)));
    // A remote player given a camera gives it back too.
    player* remote = player_create(false);
    ASSERT_EQ(camera_attach_player(remote), 0);
    player_delete(remote);
    EXPECT_FALSE(camera_slot_in_use(0));
}

TEST_F(PlayerRing, QueriesAnswerNoneForMissingPlayersAndStaleEntities)
{
    player* idle = player_create(true);
    // idle holds OBJ_HANDLE_NONE as its entity handle, so a plain comparison over the ring would
    // match it.
    EXPECT_EQ(player_from_entity_handle(OBJ_HANDLE_NONE), nullptr) << "even while a player has no entity";
    entity* e = body({0, 0, 0});
    player* p = player_create(true);
    p->entity_handle = e->head.handle;
    EXPECT_EQ(player_from_entity_handle(e->head.handle), p);
    EXPECT_EQ(player_get_entity(p), e);
    EXPECT_FALSE(player_has_no_entity(p));
    EXPECT_FALSE(player_is_dead(p));
    e->entity_flags |= EF_DEAD;
    EXPECT_TRUE(player_is_dead(p));
    EXPECT_TRUE(player_has_no_entity(idle));
    EXPECT_FALSE(player_is_dead(idle));

    // Being dead needs an entity that carries EF_DEAD. Once the object is destroyed the player has
    // no entity and no longer counts as dead.
    obj_destroy(&e->head);
    EXPECT_TRUE(player_has_no_entity(p));
    EXPECT_FALSE(player_is_dead(p));

    EXPECT_TRUE(player_has_no_entity(nullptr));
    EXPECT_FALSE(player_is_dead(nullptr));
    EXPECT_EQ(player_get_team(nullptr), -1);
    EXPECT_EQ(player_get_local_index(nullptr), -1);
    EXPECT_EQ(player_get_controls(nullptr), nullptr);
    EXPECT_FALSE(player_is_on_turret(nullptr));
    EXPECT_FALSE(player_night_vision_is_on(nullptr));
    player_karma_set(100);  // no main player: nothing happens
    Main_player = p;
    player_karma_set(100);
    EXPECT_EQ(p->karma, 100);
    player_set_paused(p);
    EXPECT_TRUE(p->flags & PF_PLAYER_PAUSED);
    player_clear_paused(p);
    EXPECT_FALSE(p->flags & PF_PLAYER_PAUSED);
}

TEST_F(PlayerRing, WeaponPreferenceAndOptionBytes)
{
    player* p = player_create(true);
    EXPECT_EQ(player_find_weapon_pref(p, 1), 0);
    EXPECT_EQ(player_find_weapon_pref(p, 6), 11);
    // Position 0 is a valid answer, so -1 marks a type missing from the order. Type 0 is found at
    // 19, the entry that holds 0 by default.
    EXPECT_EQ(player_find_weapon_pref(p, 0), 19);
    EXPECT_EQ(player_find_weapon_pref(p, 19), -1) << "not in the order";
    EXPECT_EQ(player_find_weapon_pref(nullptr, 1), -1);
    // Crouch toggle off, both rumble groups on, by default.
    EXPECT_EQ(player_option_byte(p, 0), 0);
    EXPECT_EQ(player_option_byte(p, 1), 1);
    EXPECT_EQ(player_option_byte(p, 2), 1);
    EXPECT_EQ(player_option_byte(p, 3), 0);
    p->settings.options[PLAYER_OPTION_CROUCH_TOGGLE] = 1;
    EXPECT_EQ(player_option_byte(p, 0), 1);
    p->settings.sensitivity = 0.9f;
    p->settings.options[0] = 0;
    // With false the settings return to their defaults and the name stays; with true and a null
    // name it becomes "Player".
    player_settings_init(&p->settings, nullptr, false);
    EXPECT_FLOAT_EQ(p->settings.sensitivity, 0.5f);
    EXPECT_EQ(p->settings.options[0], 1);
    EXPECT_EQ(std::string(p->settings.name), "Player 1") << "a partial init keeps the name";
    player_settings_init(&p->settings, nullptr, true);
    EXPECT_EQ(std::string(p->settings.name), "Player");
}

}  // namespace
