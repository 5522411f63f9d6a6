// An object's spheres swept against a partner's static mesh (every submesh's last-LOD box, grown by
// the sphere) and against a partner's character instance, which never answers a hit: characters
// are met through their collision spheres. On a kit crate of two submeshes and the kit guard.
#include "tests/entities/humanoid_scene.h"

#include "core/timer.h"
#include "objects/collision_pairs.h"
#include "objects/contact.h"
#include "objects/physics.h"

namespace {

struct MeshContact : humanoid_scene {
    k3d_mesh crate_mesh{};
    game_object* crate = nullptr;

    void SetUp() override
    {
        humanoid_scene::SetUp();
        if (HasFatalFailure()) return;
        load({kit_guard_class()});
        // A crate of half size 0.5 and a lid of half height 0.25 on top of it.
        kit_mesh m;
        std::string error;
        ASSERT_TRUE(kit_mesh_compile("kind static\nlods 1 inf\n"
                                     "part box crate.tga - 0 0 0 0.5 0.5 0.5\n"
                                     "submesh lid\npart box crate.tga - 0 1 0 0.5 0.25 0.5\n",
                                     &m, &error))
            << error;
        std::vector<uint8_t> bytes = kit_mesh_bytes(m);
        ASSERT_TRUE(k3d_parse("crate", &crate_mesh, nullptr, MEM_TYPE_ARENA_2, bytes.data(),
                              static_cast<int32_t>(bytes.size())));
        ASSERT_EQ(crate_mesh.submesh_count, 2);
        crate = obj_scene::body(OBJ_CLUTTER, {5, 1, 5}, 0.9f, PF_COLLIDE, 0.0f, room);
        crate->mesh = &crate_mesh;
        crate->physics.flags &= ~static_cast<uint32_t>(PF_MOVING);
    }
    void TearDown() override
    {
        if (crate != nullptr) crate->mesh = nullptr;
        humanoid_scene::TearDown();
    }
    // A body of one sphere of radius 0.25 at its origin.
    game_object* ball(const vector3& at, int32_t type = OBJ_ITEM)
    {
        return obj_scene::body(type, at, 0.25f, PF_COLLIDE_WORLD | PF_COLLIDE, 1.0f, room);
    }
};

using CharacterContact = MeshContact;

}  // namespace

TEST_F(MeshContact, SpheresMeetTheBoxesOfEverySubmesh)
{
    game_object* b = ball({2, 1, 5});
    const struct {
        const char* what;
        vector3 start, end;
        bool hit;
        float fraction;
        vector3 point, normal;
    } cases[] = {
        // The box face at x 4.5 is met 0.25 early, where the sphere touches it.
        {"face", {2, 1, 5}, {6, 1, 5}, true, 2.25f / 4.0f, {4.5f, 1, 5}, {-1, 0, 0}},
        // Passing 0.2 beside the edge: within the radius, so the grown box is met.
        {"edge", {2, 1, 5.7f}, {6, 1, 5.7f}, true, 2.25f / 4.0f, {4.5f, 1, 5.7f}, {-1, 0, 0}},
        {"miss", {2, 1, 5.8f}, {6, 1, 5.8f}, false, 1.0f, {}, {}},
        // Above the body's box only the lid (the second submesh) is in the way.
        {"lid", {2, 2, 5}, {6, 2, 5}, true, 2.25f / 4.0f, {4.5f, 2, 5}, {-1, 0, 0}},
        // Straight down onto the lid's top.
        {"from above", {5, 4, 5}, {5, 1.5f, 5}, true, 1.5f / 2.5f, {5, 2.25f, 5}, {0, 1, 0}},
        {"moving away", {4, 1, 5}, {2, 1, 5}, false, 1.0f, {}, {}},
    };
    for (const auto& c : cases) {
        collide_hit hit{};
        hit.fraction = 1.0f;
        hit.face_texture = 7;
        EXPECT_EQ(collide_spheres_mesh(b, &c.start, &c.end, crate, &hit), c.hit) << c.what;
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-4f) << c.what;
        if (!c.hit) continue;
        EXPECT_NEAR(hit.hit_point.x, c.point.x, 1e-4f) << c.what;
        EXPECT_NEAR(hit.hit_point.y, c.point.y, 1e-4f) << c.what;
        EXPECT_NEAR(hit.hit_point.z, c.point.z, 1e-4f) << c.what;
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f) << c.what;
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f) << c.what;
        EXPECT_EQ(hit.face_texture, -1) << c.what;
        EXPECT_EQ(hit.mesh_value, 0) << c.what;
    }
    // A bound already below the mesh's fraction is kept.
    collide_hit nearer{};
    nearer.fraction = 0.3f;
    const vector3 from = {2, 1, 5}, to = {6, 1, 5};
    EXPECT_FALSE(collide_spheres_mesh(b, &from, &to, crate, &nearer));
    EXPECT_FLOAT_EQ(nearer.fraction, 0.3f);
}

TEST_F(MeshContact, ThePartnersFrameTurnsAndMovesTheSweep)
{
    game_object* b = ball({2, 1, 5});
    const vector3 from = {2, 1, 5}, to = {6, 1, 5};
    // Turned a quarter about y, the lid still sits on top and the hit comes back in world axes.
    matrix_from_angles(&crate->orientation, 0.0f, 0.0f, 1.5707964f);
    collide_hit hit{};
    hit.fraction = 1.0f;
    ASSERT_TRUE(collide_spheres_mesh(b, &from, &to, crate, &hit));
    EXPECT_NEAR(hit.fraction, 2.25f / 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.hit_point.x, 4.5f, 1e-4f);
    matrix_identity(&crate->orientation);
    // A crate moving toward the ball this frame is met earlier, where it will be.
    crate->physics.flags |= PF_MOVING;
    crate->physics.position = {4, 1, 5};
    crate->physics.orientation = crate->orientation;
    hit.fraction = 1.0f;
    ASSERT_TRUE(collide_spheres_mesh(b, &from, &to, crate, &hit));
    EXPECT_NEAR(hit.fraction, 2.25f / 5.0f, 1e-4f);  // the gap closes at 5 per frame
    // Without a mesh there is nothing to meet.
    crate->physics.flags &= ~static_cast<uint32_t>(PF_MOVING);
    crate->mesh = nullptr;
    hit.fraction = 1.0f;
    EXPECT_FALSE(collide_spheres_mesh(b, &from, &to, crate, &hit));
}

// A barrel rolling at 4 units a second, stepped at 1/60 s as the physics sub-steps run, stops at the
// crate's face instead of rolling through it.
TEST_F(MeshContact, ARollingBarrelStopsAtTheCrate)
{
    game_object* barrel = ball({2, 1, 5});
    barrel->physics.flags &= ~static_cast<uint32_t>(PF_GRAVITY | PF_DRAG | PF_COLLIDE_WORLD);
    barrel->physics.velocity = {4, 0, 0};
    crate->physics.mass = 0.0f;  // a crate that does not give way: the barrel bounces
    Frametime = 1.0f / 60.0f;
    float nearest_gap = 10.0f;
    bool touched = false;
    for (int frame = 0; frame < 120; ++frame) {
        barrel->physics.time_left = Frametime;
        barrel->physics.flags &= ~static_cast<uint32_t>(PF_INTEGRATED);
        for (int pass = 0; pass < 4 && barrel->physics.time_left > 0.0f; ++pass) {
            physics_integrate(barrel);
            if (obj_collide_against_box(barrel, crate)) touched = true;
            physics_advance_to_contact(barrel);
        }
        const float gap = 4.5f - (barrel->position.x + 0.25f);
        if (gap < nearest_gap) nearest_gap = gap;
    }
    EXPECT_TRUE(touched);
    EXPECT_GE(nearest_gap, -1e-3f) << "the barrel went into the crate";
    EXPECT_LT(nearest_gap, 0.1f) << "it stops at the face, not short of it";
    EXPECT_LE(barrel->physics.velocity.x, 0.0f);
    EXPECT_LT(barrel->position.x, 4.5f);
}

// A posed guard: a sphere swept through it is not stopped by its instance, whatever the sweep.
TEST_F(CharacterContact, TheInstanceNeverStopsASweep)
{
    entity* guard = create(0, {5, 1, 5});
    ASSERT_NE(guard->head.character, nullptr);
    character_instance_process_anims(guard->head.character, 0.1f);
    game_object* b = ball({2, 1, 5});
    const struct {
        const char* what;
        vector3 start, end;
    } cases[] = {{"through the body", {2, 1.5f, 5}, {8, 1.5f, 5}}, {"beside it", {2, 1, 9}, {8, 1, 9}}};
    for (const auto& c : cases) {
        collide_hit hit{};
        hit.fraction = 1.0f;
        EXPECT_FALSE(collide_spheres_character(b, &c.start, &c.end, &guard->head, &hit)) << c.what;
        EXPECT_FLOAT_EQ(hit.fraction, 1.0f) << c.what;
    }
    // No instance, no sweep.
    collide_hit hit{};
    hit.fraction = 1.0f;
    const vector3 from = {2, 1, 5}, to = {6, 1, 5};
    EXPECT_FALSE(collide_spheres_character(b, &from, &to, crate, &hit));
}

// A mech's pair sweep: a partner with a static mesh is swept against its mesh, one that also has
// a character against its character (which answers no hit), and one with only a character gets no
// mesh sweep.
TEST_F(CharacterContact, PairsOfBoxFlagsChooseTheMeshOrTheCharacter)
{
    static entity_class mech = [] {
        entity_class c{};
        c.flags = ECF_WALK | ECF_MECH;
        return c;
    }();
    game_object* walker = obj_scene::body(OBJ_ENTITY, {3, 1, 5}, 0.25f, PF_COLLIDE, 10.0f, room);
    reinterpret_cast<entity*>(walker)->cls = &mech;
    crate->physics.collision_radius = 0.9f;
    crate->material = 3;
    obj_collidable_set(walker);  // joins the pairs of its room: a mech crushes, it meets clutter by its box
    ASSERT_TRUE(obj_collide_pair_exists(walker, crate));
    const vector3 from = {3, 1, 5}, to = {6, 1, 5};
    collide_hit hit{};
    hit.fraction = 1.0f;
    ASSERT_TRUE(collide_object_with_pairs(walker, &from, &to, &hit, nullptr));
    EXPECT_NEAR(hit.fraction, 1.25f / 3.0f, 1e-4f);
    EXPECT_EQ(hit.object, crate->handle);
    EXPECT_EQ(hit.material, 3);
    // Excluded, the crate is not swept.
    hit.fraction = 1.0f;
    EXPECT_FALSE(collide_object_with_pairs(walker, &from, &to, &hit, crate));

    entity* guard = create(0, {20, 1, 20});
    ASSERT_NE(guard->head.character, nullptr);
    crate->character = guard->head.character;  // an animated crate: its character is what counts
    hit.fraction = 1.0f;
    EXPECT_FALSE(collide_object_with_pairs(walker, &from, &to, &hit, nullptr));
    // With only the character it is clutter like any other: its sphere (0.9) is met, not a box.
    crate->mesh = nullptr;
    hit.fraction = 1.0f;
    ASSERT_TRUE(collide_object_with_pairs(walker, &from, &to, &hit, nullptr));
    EXPECT_NEAR(hit.fraction, (2.0f - 1.15f) / 3.0f, 1e-4f);
    crate->character = nullptr;
}
