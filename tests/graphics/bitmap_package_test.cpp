// Texture packages and the bitmap slots: placeholders, owners, language variants, animated
// bitmaps and kbm.tbl, the name hash, code-made bitmaps and malformed packages.
#include "tests/graphics/bitmap_test_support.h"

#include "core/fatal_error.h"

#include "core/timer.h"
#include "platform/os/clock.h"

#include <cstring>

namespace {

using bm_test::solid_rgba;

// Exercises the texture store through bitmap handles: a name is given a slot once and keeps it,
// while packages that load and unload change the picture behind it, with a placeholder when none
// supplies one. Tests that call init_with_misc have misc.peg loaded, which counts as one package
// in peg_count. Tables have to be added before the call that reads them. Cases that end in a fatal
// error run in a child process, so the slots they fill do not reach later checks.
kit_peg_image image(const char* name, int w, int h) { return kit_peg_image_32(name, w, h, solid_rgba(w, h, 10, 20, 30)); }

TEST_F(bm_fixture, PlaceholderIsReplacedWhenAPackageLoadsAndRestoredWhenItUnloads)
{
    init_with_misc();
    int32_t crate = bm_load("Crate.tga");
    ASSERT_GE(crate, BM_USER_SLOTS);
    EXPECT_STREQ(bm_get_name(crate), "misc-static.tga");

    add_peg("first.peg", {image("crate.tga", 32, 16)});
    add_peg("second.peg", {image("CRATE.tga", 8, 8)});
    // peg_load answers above 0 when it loads and 0 when it does not; the handle taken before stays
    // the same and just gains a picture.
    ASSERT_GT(peg_load("first.peg", nullptr, 0, -1, 0, 4), 0);
    int32_t w = 0, h = 0;
    bm_get_size(crate, &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(bm_load("crate.TGA"), crate) << "names match without regard to case";

    // The later package supplies the name; unloading it falls back to the other package.
    ASSERT_GT(peg_load("second.peg", nullptr, 0, -1, 0, 4), 0);
    bm_get_size(crate, &w, &h);
    EXPECT_EQ(w, 8);
    peg_unload("second.peg", -1);
    bm_get_size(crate, &w, &h);
    EXPECT_EQ(w, 32);
    peg_unload("first.peg", -1);
    EXPECT_STREQ(bm_get_name(crate), "misc-static.tga");
    EXPECT_EQ(peg_count(), 1) << "misc.peg stays";
}

// A loaded package is known by file and owner together: a second load for owner 7 returns 0, while
// owner 8 gets a copy of its own. A shared copy serves owner -1, so that load adds nothing. After
// the loads the count is 4: misc, two of hud, and guns.
TEST_F(bm_fixture, APackageLoadsOncePerOwnerAndTheSharedCopyServesTheCaller)
{
    init_with_misc();
    add_peg("hud.peg", {image("ammo.tga", 16, 16)});
    EXPECT_GT(peg_load("hud.peg", nullptr, 0, 7, 0, 4), 0);
    EXPECT_EQ(peg_load("hud.peg", nullptr, 0, 7, 0, 4), 0);
    EXPECT_EQ(peg_count(), 2);
    EXPECT_GT(peg_load("hud.peg", nullptr, 0, 8, 0, 4), 0);
    EXPECT_EQ(peg_count(), 3);
    EXPECT_GE(peg_find("HUD.peg", 8), 0);

    add_peg("guns.peg", {image("gun.tga", 16, 16)});
    EXPECT_GT(peg_load("guns.peg", nullptr, 0, PEG_OWNER_SHARED, 0, 4), 0);
    EXPECT_EQ(peg_load("guns.peg", nullptr, 0, -1, 0, 4), 0);
    peg_unload_unowned();
    EXPECT_EQ(peg_count(), 4) << "only owner -1 packages go at a level change";
    peg_unload("hud.peg", 7);
    EXPECT_EQ(peg_find("hud.peg", 7), -1);
    EXPECT_GE(peg_find("hud.peg", 8), 0);
}

TEST_F(bm_fixture, GermanAndFrenchReadTheirVariantWhenItExists)
{
    init_with_misc();
    add_peg("hud.peg", {image("flag.tga", 16, 16)});
    add_peg("hud_gr.peg", {image("flag.tga", 32, 32)});
    int32_t flag = bm_load("flag.tga");
    int32_t w = 0;

    lang_set(LANG_GERMAN);
    ASSERT_GT(peg_load("hud", nullptr, 0, -1, 0, 4), 0);
    bm_get_size(flag, &w, nullptr);
    EXPECT_EQ(w, 32);
    peg_unload("hud", -1);

    lang_set(LANG_FRENCH);  // no hud_fr.peg: the plain package
    ASSERT_GT(peg_load("hud", nullptr, 0, -1, 0, 4), 0);
    bm_get_size(flag, &w, nullptr);
    EXPECT_EQ(w, 16);
}

namespace {
// The counter the test drives: 10,000 ticks are a millisecond. Sleeping moves it on, so code that
// waits returns at once and the test decides all timing.
int64_t Fake_ticks = 1'000'000'000;
int64_t fake_counter() { return Fake_ticks; }
void fake_sleep(uint32_t ms) { Fake_ticks += static_cast<int64_t>(ms) * 10'000; }
}  // namespace

TEST_F(bm_fixture, AnimatedBitmapsTakeOneSlotPerFrameAndNeedTheirKbmLine)
{
    // bm_init reads this table and sets aside the 8 slots, so the animation has a head and a frame
    // count before a package brings pictures.
    add_text("kbm.tbl", kit_kbm_table_text({{"fire01.kbm", 8, 10}}));
    init_with_misc();
    int32_t head = bm_find("fire01.kbm");
    ASSERT_GE(head, 0);
    EXPECT_TRUE(bm_is_animation_head(head));
    int32_t frames = 0, rate = 0;
    EXPECT_EQ(bm_load_with_frames("fire01.kbm", &frames, &rate), head);
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(rate, 10);

    add_peg("fx.peg", {kit_peg_image_32("fire01.tga", 4, 4, solid_rgba(4, 4, 200, 100, 0, 8), 8, 10)});
    ASSERT_GT(peg_load("fx.peg", nullptr, 0, -1, 0, 4), 0);
    EXPECT_STREQ(bm_get_name(head), "fire01.kbm");
    for (int k = 1; k < 8; k++)
        EXPECT_EQ(bm_entry_of(head + k), bm_entry_of(head)) << "frame " << k;
    // The frame slots share the head's entry, so a material set through the head reads back from
    // the last frame.
    bm_set_material(head, 5);
    EXPECT_EQ(bm_get_material(head + 7), 5);

    // The frames follow the frame timer: 10 a second from its start, round again after 8.
    os_clock_source clock = {fake_counter, nullptr, nullptr, fake_sleep};
    os_clock_set_source(&clock);
    timer_init();
    timer_query_counter();
    frametime_reset();
    frametime_update();
    EXPECT_EQ(bm_current_frame(head), head);
    auto run_frames = [](int count) {
        for (int i = 0; i < count; i++) {
            Fake_ticks += 50 * 10'000;  // 50 ms
            frametime_update();
        }
    };
    run_frames(5);
    EXPECT_EQ(bm_current_frame(head), head + 2) << "250 ms";
    run_frames(11);
    EXPECT_EQ(bm_current_frame(head), head + 0) << "800 ms: the ninth step is frame 0 again";
    run_frames(4);
    EXPECT_EQ(bm_current_frame(head), head + 2) << "1000 ms: 10 mod 8";
    int32_t plain = bm_find("misc-static.tga");
    EXPECT_EQ(bm_current_frame(plain), plain) << "a plain bitmap has no frames to step through";
    frametime_reset();
    // Null takes the fake clock, a local of this test, out before it goes out of scope.
    os_clock_set_source(nullptr);

    peg_unload("fx.peg", -1);
    EXPECT_STREQ(bm_get_name(head + 3), "misc-static.tga");
}

TEST_F(bm_fixture, AnUndeclaredAnimationIsFatal)
{
    init_with_misc();
    add_peg("fx.peg", {kit_peg_image_32("smoke.tga", 4, 4, solid_rgba(4, 4, 1, 2, 3, 2), 2, 5)});
    EXPECT_EXIT(peg_load("fx.peg", nullptr, 0, -1, 0, 4), ::testing::ExitedWithCode(1), "Add smoke.kbm to kbm.tbl");
}

TEST_F(bm_fixture, AFrameCountOfZeroIsATableError)
{
    add_text("kbm.tbl", kit_kbm_table_text({{"still.kbm", 0, 10}}));
    EXPECT_EXIT(bm_init(), ::testing::ExitedWithCode(1), "kbm.tbl.*line #2[^a]*a frame count of 1 to 255");
}

TEST_F(bm_fixture, PowerOfTwoFlagAndHighResolutionOverride)
{
    add_text("high_res_hud.tbl", kit_high_res_hud_text({{"wide.tga", 50, 20}}));
    bm_read_high_res_hud_table();
    init_with_misc();
    add_peg("p.peg", {image("wide.tga", 100, 64), image("square.tga", 64, 64)});
    ASSERT_GT(peg_load("p.peg", nullptr, 0, -1, 0, 4), 0);
    int32_t wide = bm_find("wide.tga"), square = bm_find("square.tga");
    EXPECT_TRUE(bm_entry_of(wide)->flags & BM_FLAG_NOT_POW2);
    EXPECT_FALSE(bm_entry_of(square)->flags & BM_FLAG_NOT_POW2);
    int32_t w = 0, h = 0, p = 0, levels = 0;
    // bm_get_size gives the 50 x 20 of the table, bm_get_info the stored picture: 100 wide and 100
    // * 64 = 6400 pixels.
    bm_get_size(wide, &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 20);
    ASSERT_TRUE(bm_get_info(wide, &w, &h, &p, &levels));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(p, 6400);
    EXPECT_EQ(levels, 1);
}

TEST_F(bm_fixture, NameHashAndInvalidHandles)
{
    // h = c ^ rotl(h, 6) over the lower-cased name.
    EXPECT_EQ(bm_hash_name("AB"), 0x62u ^ (0x61u << 6));
    EXPECT_EQ(bm_hash_name("ab"), bm_hash_name("AB"));
    EXPECT_EQ(bm_find("never.tga"), -1);
    for (int32_t bad : {-1, 9300, 300})
        EXPECT_EQ(bm_get_name(bad), nullptr) << bad;
    EXPECT_EQ(bm_get_material(-5), -1);
    EXPECT_EQ(bm_get_pixels(-5, nullptr, nullptr), 0);
}

TEST_F(bm_fixture, WithoutMiscPegNewSlotsDrawTheBuiltInPlaceholder)
{
    bm_init();
    EXPECT_EQ(bm_placeholder(), -1);
    int32_t bm = bm_load("anything.tga");
    ASSERT_NE(bm_entry_of(bm), nullptr);
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    uint8_t* pixels = nullptr;
    EXPECT_EQ(bm_get_pixels(bm, &pixels, nullptr), BM_KIND_32);
}

TEST_F(bm_fixture, SlotsMadeBeforeInitFollowMiscPegsPlaceholder)
{
    int32_t early = bm_load("glograd.tga");  // the device set-up names its bitmaps first
    init_with_misc();
    EXPECT_STREQ(bm_get_name(early), "misc-static.tga");
    // Initialisation must keep slots that exist, since handles given out before it stay in use.
    EXPECT_EQ(bm_find("glograd.tga"), early);
}

TEST_F(bm_fixture, FullSlotTableAndFullNamePoolArePoolExceeded)
{
    init_with_misc();
    // Short names fill the slots first, long ones the name pool.
    EXPECT_EXIT(
        {
            char name[16];
            for (int i = 0; i < BM_MAX_SLOTS; i++) {
                // Each name is new, so each call takes a slot; in hex it has few letters, and the
                // slots run out first.
                std::snprintf(name, sizeof name, "%x", i);
                bm_load(name);
            }
        },
        ::testing::ExitedWithCode(1), "Pool exceeded: bitmap slots");
    EXPECT_EXIT(
        {
            char name[64];
            for (int i = 0; i < BM_MAX_SLOTS; i++) {
                // 58 digits and .tga make 62 characters, which fit name with the final zero. This
                // child process starts with the slots of the parent, so the loop above has used
                // none of them.
                std::snprintf(name, sizeof name, "%058d.tga", i);
                bm_load(name);
            }
        },
        ::testing::ExitedWithCode(1), "Pool exceeded: bitmap name pool");
}

TEST_F(bm_fixture, UserBitmapsTakeTheFirstFreeOfTheirSlots)
{
    static uint8_t pixels[4 * 4 * 4];
    int32_t first = bm_create_user(BM_KIND_32, 4, 4, pixels);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(bm_get_type(first), 6);
    EXPECT_EQ(bm_get_type(bm_create_user(BM_KIND_16, 4, 4, pixels)), 12);
    for (int i = 2; i < BM_USER_SLOTS; i++)
        ASSERT_EQ(bm_create_user_paletted(2, 2, pixels), i);
    EXPECT_EQ(bm_create_user(BM_KIND_32, 4, 4, pixels), -1);
    bm_detach_user(first);
    EXPECT_EQ(bm_entry_of(first), nullptr);
    EXPECT_EQ(bm_create_user(BM_KIND_32, 4, 4, nullptr), -1) << "null pixels: -1 after taking the slot";
    uint8_t* px = nullptr;
    uint8_t* pal = nullptr;
    EXPECT_EQ(bm_get_pixels(5, &px, &pal), BM_KIND_PALETTED);
    // Palette and pixels lie in one block, the pixels 1024 bytes after the start of the palette.
    EXPECT_EQ(px - pal, 1024);
}

// Byte surgery on a good package: each case must be refused whole, with no slot made.
struct malformed_case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>* bytes);
};

// Writes the low byte first, in place; at + 3 has to be inside the vector.
void put32(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The positions follow the layout: a 32-byte header with the version at 4 and the entry count at
// 16, then entries of 64 bytes with the data offset at 60. So 32 + 60 is the first entry's offset
// and 32 + 64 + 60 the second's; 40 in the second, and 8 in the first, fall before the end of the
// table at 160.
const malformed_case MALFORMED[] = {
    {"wrong magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }},
    {"version 5", [](std::vector<uint8_t>* b) { put32(b, 4, 5); }},
    {"header cut short", [](std::vector<uint8_t>* b) { b->resize(20); }},
    {"entries past the file", [](std::vector<uint8_t>* b) { put32(b, 16, 1000); }},
    {"offsets going backwards", [](std::vector<uint8_t>* b) { put32(b, 32 + 64 + 60, 40); }},
    {"offset past the end", [](std::vector<uint8_t>* b) { put32(b, 32 + 60, 0x7FFFFFF0u); }},
    {"offset inside the entry table", [](std::vector<uint8_t>* b) { put32(b, 32 + 60, 8); }},
};

TEST_F(bm_fixture, MalformedPackagesAreRefusedWhole)
{
    init_with_misc();
    std::vector<uint8_t> good = bm_test::peg_bytes({image("one.tga", 4, 4), image("two.tga", 4, 4)});
    for (const malformed_case& c : MALFORMED) {
        std::vector<uint8_t> bytes = good;
        c.spoil(&bytes);
        add("bad.peg", bytes);
        EXPECT_EQ(peg_load("bad.peg", nullptr, 0, -1, 0, 4), 0) << c.what;
        EXPECT_EQ(peg_count(), 1) << c.what;
        // bm_find only looks, where bm_load would make the slot whose absence is checked.
        EXPECT_EQ(bm_find("one.tga"), -1) << c.what;
    }
    // An entry whose data is larger than the 4 MB scratch buffer.
    std::vector<uint8_t> big = bm_test::peg_bytes({image("one.tga", 4, 4)});
    // The one entry's data starts at 32 + 64 = 96 and runs to the end of the file, so this makes
    // it one byte larger than the buffer.
    big.resize(32 + 64 + BM_SCRATCH_SIZE + 1);
    add("big.peg", big);
    EXPECT_EQ(peg_load("big.peg", nullptr, 0, -1, 0, 4), 0);
    EXPECT_EQ(bm_find("one.tga"), -1);
}

TEST_F(bm_fixture, CcrunchAliasesNameTheirPackage)
{
    // A line lists models after the package that holds their textures; the line without a colon
    // and the empty one are passed over. rifle.zqm is second in its list and still leads to
    // weapons.peg.
    add_text("ccrunch.arr", "weapons.peg:pistol.zqm, rifle.zqm\r\nno colon here\r\n\r\n");
    add_peg("weapons.peg", {image("pistol_skin.tga", 8, 8)});
    init_with_misc();
    EXPECT_GT(peg_load_model("rifle.zqm", nullptr, 0, PEG_OWNER_SHARED, 0), 0);
    EXPECT_GE(bm_find("pistol_skin.tga"), 0);
    EXPECT_EQ(peg_load_model("tank.zqm", nullptr, 0, PEG_OWNER_SHARED, 0), 0);
}

}  // namespace
