// Materials: materials.tbl through the parser, the prefix look-up, the cache on the bitmap and
// the table bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "tests/graphics/bitmap_test_support.h"
#include "tools/kit/material_table_writer.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/material.h"

namespace {

// Each test turns kit materials into table text, runs it through the parser and checks the global
// tables that the parser fills. The prefix count is zeroed around every test so that no prefixes
// carry over. The bitmap fixture further down reads the same three materials, but also loads a
// package, because a bitmap's material is found from its texture name and then kept on the bitmap.
struct Material : ::testing::Test {
    void SetUp() override { Material_prefix_count = 0; }
    void TearDown() override { Material_prefix_count = 0; }

    static void read(const std::vector<kit_material>& materials) {
        material_read_table_text(kit_materials_table_text(materials).c_str());
    }
    // Base has no prefixes, and its friction of 0.25 marks a fall back to material 0. Rock and
    // Metal both claim rck, which tests that the earlier record wins. Two prefixes each make the 4
    // that the tests count.
    static std::vector<kit_material> three() {
        kit_material base;
        base.name = "Base";
        base.friction = 0.25f;
        kit_material rock;
        rock.name = "Rock";
        rock.prefixes = {"rck", "stn"};
        rock.elasticity = 0.1f;
        rock.friction = 0.9f;
        rock.density = 2.5f;
        rock.traction = 0.7f;
        rock.reflectance = 0.05f;
        kit_material metal;
        metal.name = "Metal";
        metal.prefixes = {"met", "rck"};
        metal.ammo = {{"Rifle", "Sparks", "hole_metal.tga", 0.25f}};
        return {base, rock, metal};
    }
};

TEST_F(Material, ReadsRecordsInFileOrder) {
    read(three());
    ASSERT_EQ(Material_count, 3);
    EXPECT_EQ(Material_prefix_count, 4);
    EXPECT_STREQ(Material_table[1].name, "Rock");
    EXPECT_FLOAT_EQ(material_get_elasticity(1), 0.1f);
    EXPECT_FLOAT_EQ(material_get_friction(1), 0.9f);
    EXPECT_FLOAT_EQ(material_get_density(1), 2.5f);
    EXPECT_FLOAT_EQ(material_get_traction(1), 0.7f);
    EXPECT_FLOAT_EQ(material_get_reflectance(1), 0.05f);
    // The name is compared without regard to case. An unknown name gives 0, which a caller cannot
    // tell from a match on the first record.
    EXPECT_EQ(material_find("metal"), 2);
    EXPECT_EQ(material_find("Glass"), 0);
    // Indices outside the table read material 0.
    for (int32_t index : {-1, 12, 1000}) EXPECT_FLOAT_EQ(material_get_friction(index), 0.25f) << index;
}

TEST_F(Material, PrefixBeforeTheFirstUnderscore) {
    read(three());
    struct Case {
        const char* name;
        int32_t material;
    } cases[] = {
        {"rck_wall01.tga", 1}, {"RCK_wall01.tga", 1}, {"stn_floor_02.tga", 1}, {"met_plate.tga", 2},
        {"rck.tga", 0},        {"rckwall.tga", 0},    {"zzz_wall.tga", 0},     {"rc_wall.tga", 0},
        {"rckx_wall.tga", 0},  {"_rck.tga", 0},
    };
    // The whole text before the underscore must equal a prefix, ignoring case: rc is too short and
    // rckx too long. A name without an underscore, or with nothing before it, gives material 0.
    for (const Case& c : cases) EXPECT_EQ(material_from_texture_name(c.name), c.material) << c.name;
}

TEST_F(Material, AmmunitionEntries) {
    read(three());
    // No entries: effects -1, decals and sizes 0 for every type.
    for (int32_t type = 0; type < MATERIAL_AMMO_TYPES; ++type) {
        EXPECT_EQ(material_get_hit_effect(1, type), -1) << type;
        EXPECT_EQ(material_get_hit_decal(1, type), 0) << type;
        EXPECT_EQ(material_get_hit_decal_size(1, type), 0.0f) << type;
    }
    // An unknown ammunition name is read and stores nothing; the record after it still reads.
    for (int32_t type = 0; type < MATERIAL_AMMO_TYPES; ++type) EXPECT_EQ(material_get_hit_decal(2, type), 0);
    EXPECT_EQ(material_get_hit_effect(2, -1), -1);
    EXPECT_EQ(material_get_hit_effect(2, 11), -1);
}

// Textures of a loaded package, so the bitmaps carry their own names.
struct MaterialBitmap : bm_fixture {
    void SetUp() override {
        bm_fixture::SetUp();
        Material_prefix_count = 0;
        std::vector<kit_peg_image> images;
        for (const char* name : {"met_cachetest.tga", "plain_cachetest.tga"})
            images.push_back(kit_peg_image_32(name, 4, 4, bm_test::solid_rgba(4, 4, 90, 90, 90)));
        // The package is added before the bitmap system starts and loaded after it.
        add_peg("materials.peg", images);
        init_with_misc();
        ASSERT_GT(peg_load("materials.peg", nullptr, 0, -1, 0, 4), 0);
        material_read_table_text(kit_materials_table_text(Material::three()).c_str());
    }
    void TearDown() override {
        Material_prefix_count = 0;
        bm_fixture::TearDown();
    }
};

TEST_F(MaterialBitmap, TheBitmapCachesTheMaterialButNotMaterialZero) {
    int32_t metal = bm_load("met_cachetest.tga");
    int32_t plain = bm_load("plain_cachetest.tga");
    // The look-up goes by the bitmap's name, so the test stops here if the package did not supply
    // it.
    ASSERT_STREQ(bm_get_name(metal), "met_cachetest.tga");
    EXPECT_EQ(material_from_bitmap(metal), 2);
    EXPECT_EQ(bm_get_material(metal), 2);
    // A cached value other than 0 is taken as it is.
    bm_set_material(metal, 1);
    // The name alone would give 2, so the 1 can only come from the cache.
    EXPECT_EQ(material_from_bitmap(metal), 1);
    // A cached 0 is worked out again: a changed table is seen.
    EXPECT_EQ(material_from_bitmap(plain), 0);
    // Overwrites Rock's first prefix in place, which leaves the prefix count valid. The bitmap's
    // cached 0 does not hide the change.
    Material_prefixes[0] = {"plain", 1};
    EXPECT_EQ(material_from_bitmap(plain), 1);
    EXPECT_EQ(material_from_bitmap(-1), 0);
    // A texture whose package is not loaded has the placeholder's name, so material 0.
    EXPECT_EQ(material_from_bitmap(bm_load("met_missing.tga")), 0);
}

TEST_F(MaterialBitmap, AFaceOfMaterialThreeTakesNoDecal) {
    int32_t texture = bm_load("met_cachetest.tga");
    g_face face{};
    face.texture = texture;
    decal d{};
    // Setting the cached value picks the face's material directly, whatever the texture's name
    // says. The table has only materials 0 to 2, so the refusal below rests on the number 3
    // itself.
    bm_set_material(texture, 2);
    EXPECT_TRUE(decal_face_accepts(&face, &d));
    bm_set_material(texture, 3);
    EXPECT_FALSE(decal_face_accepts(&face, &d));
}

TEST_F(Material, LongPrefixesAreCut) {
    kit_material m;
    m.name = std::string(40, 'n');
    m.prefixes = {std::string(40, 'p')};
    read({m});
    // 31 characters remain of 40, for the prefix and the name alike.
    EXPECT_EQ(std::string(Material_prefixes[0].prefix), std::string(31, 'p'));
    EXPECT_EQ(std::string(Material_table[0].name), std::string(31, 'n'));
}

// Each level start may read the table again: the new read replaces the old one, prefixes too.
TEST_F(Material, ReadingTheTableAgainReplacesItsPrefixes) {
    read(three());
    const int32_t once = Material_prefix_count;
    ASSERT_GT(once, 0);
    // Each read brings 4 prefixes. If they added up, the seventh read in all would reach 28 and
    // hit the fatal limit of 24.
    for (int i = 0; i < 24; ++i) read(three());
    EXPECT_EQ(Material_prefix_count, once);
}

// Each death check runs its statement in a child process, so the fatal exit and a half-read table
// do not touch this one. The inputs go one past the limits: 13 materials against 12, and 25
// prefixes against 24.
TEST(MaterialDeathTest, TableBoundsAreFatal) {
    std::vector<kit_material> many(13);
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "m" + std::to_string(i);
    std::string text = kit_materials_table_text(many);
    EXPECT_DEATH(material_read_table_text(text.c_str()), "materials.tbl: more than 12 materials");
    kit_material prefixed;
    prefixed.name = "p";
    for (int i = 0; i < 25; ++i) prefixed.prefixes.push_back("x" + std::to_string(i));
    text = kit_materials_table_text({prefixed});
    EXPECT_DEATH(material_read_table_text(text.c_str()), "materials.tbl: more than 24 bitmap prefixes");
    kit_material broken;
    broken.name = "b";
    broken.omit_friction = true;
    text = kit_materials_table_text({broken});
    // The expected text is a regular expression, so the dollar sign has to be escaped to be
    // matched literally.
    EXPECT_DEATH(material_read_table_text(text.c_str()), "Expected \"\\$friction:\"");
}

}  // namespace
