// The spawn of a player's entity: links, the main player's identity, start weapons by mode and
// level flag, the starting inventory and the failure path.
#include <algorithm>
#include <cstring>
#include <string>

#include "entities/combat.h"
#include "entities/entity_class.h"
#include "player_weapons/gun.h"
#include "objects/item.h"
#include "objects/object_frame.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Spawns entities for players through player_spawn, with a class table holding the single class
// "burke", and checks what the spawn links, resets and hands out. A good spawn ties player and
// entity both ways; for the main player it also sets the local player's handle and uid, the karma
// and the camera. Object frames and failed spawns are checked for the opposite: the player's
// handle must read none.
struct PlayerSpawn : player_fixture {
    int32_t burke = -1;
    matrix3 facing{};
    void SetUp() override
    {
        player_fixture::SetUp();
        entity_ring_reset();
        // The table gets one blank class before its name is set, so the lookup gives index 0 and
        // values from an earlier test cannot affect the spawn.
        Entity_class_count = 1;
        Entity_classes[0] = entity_class{};
        std::strcpy(Entity_classes[0].name, "burke");
        Entity_classes[0].mass = 80.0f;
        burke = entity_class_lookup("burke");
        matrix_identity(&facing);
    }
    void TearDown() override
    {
        // The base runs first, so the players are deleted while the class table still has its
        // entry.
        player_fixture::TearDown();
        Entity_class_count = 0;
    }
    entity* spawn(player* p, vector3 at = {0, 0, 0}) { return player_spawn(p, burke, &at, &facing); }
};

// The console's invert_look choice outlives the controls being set up again before the spawn (the
// start-up script runs before them); without a choice the player's own setting stands.
TEST_F(PlayerSpawn, TheMainPlayerTakesTheConsolesInvertLookChoice)
{
    Main_player = player_create(true);
    Main_player->settings.controls.byte_c = 1;
    ASSERT_NE(spawn(Main_player), nullptr);
    EXPECT_EQ(Main_player->settings.controls.byte_c, 1);
    // At -1 there is no choice, so the first spawn left byte_c at 1; 0 is a real choice and
    // overrides it. The variable is global, so it is put back to -1 at the end.
    Player_invert_look_choice = 0;
    ASSERT_NE(spawn(Main_player, {3, 0, 0}), nullptr);
    EXPECT_EQ(Main_player->settings.controls.byte_c, 0);
    Player_invert_look_choice = -1;
}

TEST_F(PlayerSpawn, TheMainPlayersEntityIsTheLocalPlayerEntity)
{
    ASSERT_EQ(burke, 0);
    Main_player = player_create(true);
    ASSERT_GE(camera_attach_player(Main_player), 0);
    // These values are set so that the spawn's resets show. The camera is attached beforehand
    // because the spawn also gives it its mode and target.
    Main_player->karma = 17;
    Main_player->flags |= PF_PLAYER_HIT_ALL;
    Main_player->hit_indicator_times[2] = 1.0f;
    Main_player->items_collected[3] = 1;
    entity* e = spawn(Main_player, {2, 0, 3});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Main_player->entity_handle, e->head.handle);
    EXPECT_EQ(e->owner, Main_player);
    EXPECT_EQ(player_from_entity_handle(e->head.handle), Main_player);
    EXPECT_EQ(obj_from_handle(OBJ_HANDLE_LOCAL_PLAYER), &e->head);
    EXPECT_EQ(entity_from_handle(OBJ_HANDLE_LOCAL_PLAYER), e);
    EXPECT_EQ(e->head.uid, OBJ_UID_LOCAL_PLAYER);
    EXPECT_EQ(e->head.team, 2);
    EXPECT_TRUE(e->head.flags & OF_PLAYER);
    EXPECT_EQ(Main_player->karma, PLAYER_KARMA_RESET);
    EXPECT_EQ(Main_player->level_stats.owner, e->head.handle);
    EXPECT_EQ(Main_player->flags & PF_PLAYER_HIT_ALL, 0u);
    EXPECT_FLOAT_EQ(Main_player->hit_indicator_times[2], 0.0f);
    EXPECT_EQ(Main_player->items_collected[3], 0);
    EXPECT_EQ(camera_get_mode(Main_player->camera), CAMERA_FIRST_PERSON);
    EXPECT_EQ(camera_get_target(Main_player->camera), e->head.handle);
    // Every spawn resets the karma.
    Main_player->karma = 8000;
    obj_destroy(&e->head);
    ASSERT_NE(spawn(Main_player), nullptr);
    EXPECT_EQ(Main_player->karma, PLAYER_KARMA_RESET);
}

TEST_F(PlayerSpawn, StartWeaponsAndInventoryByModeAndLevelFlag)
{
    struct weapons_case {
        bool multiplayer;
        bool level_flag;
        struct given {
            int32_t weapon_type, rounds;
        };
        std::vector<given> guns;
        int32_t kits;
    };
    const weapons_case cases[] = {
        {false, false, {{0, 1000}, {6, 1000}}, 3},
        {false, true, {{0, 1000}, {14, 1000}}, 3},
    };
    for (const weapons_case& c : cases) {
        Multiplayer_active = c.multiplayer ? 1 : 0;
        Level_state.level_flag = c.level_flag;
        player* p = player_create(true);
        entity* e = spawn(p);
        ASSERT_NE(e, nullptr);
        int32_t held = 0;
        for (gun* g : e->guns) held += g != nullptr;
        // The number of guns is checked first, so an extra weapon fails even when the expected
        // ones are found.
        ASSERT_EQ(held, static_cast<int32_t>(c.guns.size()));
        // Each expected gun is listed with 1000 rounds; if its clip and reserve together hold
        // less, their sum is the expected total.
        for (size_t i = 0; i < c.guns.size(); ++i) {
            gun* g = entity_find_weapon(e, c.guns[i].weapon_type);
            ASSERT_NE(g, nullptr) << c.guns[i].weapon_type;
            // The gun keeps what fits in its clip and reserve.
            EXPECT_EQ(g->gun_get_total_ammo(),
                      std::min(c.guns[i].rounds, g->gun_get_clip_size() + g->gun_get_max_reserve()));
        }
        EXPECT_EQ(player_item_count(p, HEALTH_KIT), c.kits);
        EXPECT_EQ(player_item_count(p, FRAG), c.kits ? 5 : 0);
        EXPECT_EQ(player_item_count(p, SATCHEL), c.kits ? 3 : 0);
        EXPECT_NE(e->head.uid, OBJ_UID_LOCAL_PLAYER) << "only the main player's entity";
        // The next row needs a fresh player and entity, since the level flag is taken into account
        // at the spawn.
        obj_destroy(&e->head);
        player_delete(p);
    }
}

TEST_F(PlayerSpawn, AStartOutsideTheWorldFailsWithNothingLinked)
{
    player* p = player_create(true);
    // The room reaches from -50 to 50 along x, so 500 lies outside it. The refused spawn must
    // leave the handle at none, or the player would seem to own an entity.
    EXPECT_EQ(spawn(p, {500, 0, 0}), nullptr);
    EXPECT_EQ(p->entity_handle, OBJ_HANDLE_NONE);
    EXPECT_EQ(player_spawn(nullptr, burke, nullptr, nullptr), nullptr);
}

}  // namespace

TEST_F(PlayerSpawn, ABodyDeletedByTheObjectFrameIsForgottenByItsPlayer)
{
    Main_player = player_create(true);
    entity* e = spawn(Main_player, {2, 0, 3});
    ASSERT_NE(e, nullptr);
    player* other = player_create(false);
    entity* stranger = spawn(other, {-2, 0, 3});
    ASSERT_NE(stranger, nullptr);
    // After the deletion and one object frame the handle itself must read none, not merely fail to
    // resolve. The second player shows that the clearing goes by the deleted entity and leaves
    // other handles alone.
    obj_delete(&e->head);
    obj_do_frame();
    EXPECT_EQ(Main_player->entity_handle, OBJ_HANDLE_NONE);
    EXPECT_EQ(player_get_entity(Main_player), nullptr);
    EXPECT_EQ(other->entity_handle, stranger->head.handle) << "another player keeps its own";
}
