// Pause: the kinds and forced ends, the paired freeze of the game clock, dimming, the karma bar
// and the pause screen drawn through a recording layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "gameplay/pause.h"
#include "graphics/gr_screen.h"

namespace {

// One record per call into Pause_draw, kept in call order, so a test can check what was drawn and
// in which sequence. The fields change meaning with what: a dim keeps its whole flag as 1 or 0 in
// x and its alpha in w, a bitmap or text has zero size, and align counts for text alone.
struct drawn {
    char what;  // 'r' rect, 'b' bitmap, 't' text, 'd' dim
    int32_t x, y, w, h;
    std::string text;
    int32_t align;
};
// At namespace scope so that the hooks, lambdas without captures, can reach it. It outlives a
// test, so SetUp has to empty it.
std::vector<drawn> Drawn;

struct Pause : ::testing::Test {
    // Copied when the fixture is constructed, before SetUp replaces the hooks, so TearDown can put
    // the earlier ones back.
    pause_draw_calls saved = Pause_draw;
    int32_t stack[GAMESTATE_MAX_DEPTH];
    uint16_t params[GAMESTATE_COUNT];
    int32_t depth = 0;

    // The unpause is forced because a kind 1 pause left over would survive a plain one.
    void SetUp() override {
        gameplay_unpause(true);
        gamestate_save(stack, params, &depth);
        Drawn.clear();
        Pause_draw.rect = [](int32_t x, int32_t y, int32_t w, int32_t h, const color*) {
            Drawn.push_back({'r', x, y, w, h, "", 0});
        };
        Pause_draw.bitmap = [](int32_t, int32_t x, int32_t y) { Drawn.push_back({'b', x, y, 0, 0, "", 0}); };
        Pause_draw.text = [](int32_t x, int32_t y, const char* text, int32_t align, const color*) {
            Drawn.push_back({'t', x, y, 0, 0, text, align});
        };
        Pause_draw.dim = [](bool whole, int32_t alpha) { Drawn.push_back({'d', whole ? 1 : 0, 0, alpha, 0, "", 0}); };
    }
    // Also runs after a failed ASSERT, so a test that stops while paused or with a swapped state
    // stack does not affect the next one.
    void TearDown() override {
        gameplay_unpause(true);
        Pause_draw = saved;
        gamestate_restore(stack, params, depth);
    }
    // Replaces the whole state stack with this one state in the first slot, at depth 0 and with
    // zeroed parameters. TearDown brings the saved stack back.
    static void in_state(int32_t state) {
        int32_t s[GAMESTATE_MAX_DEPTH] = {state};
        uint16_t p[GAMESTATE_COUNT] = {};
        gamestate_restore(s, p, 0);
    }
    // Finds the first text by its y alone and gives null when there is none. The pointer leads
    // into Drawn, so it must not be used after another draw or a clear.
    static const drawn* text_at(int32_t y) {
        for (const drawn& d : Drawn)
            if (d.what == 't' && d.y == y) return &d;
        return nullptr;
    }
};

TEST_F(Pause, KindsForcedEndsAndTheFrozenClock) {
    struct Case {
        int32_t kind;
        bool force;
        bool still_paused;
    };
    for (const Case& c : {Case{0, false, false}, Case{0, true, false}, Case{1, false, true}, Case{1, true, false}}) {
        // The checks compare with this starting count, so a freeze already held elsewhere does not
        // upset them.
        const int frozen = timestamp_freeze_count();
        gameplay_pause(c.kind);
        EXPECT_TRUE(gameplay_is_paused());
        EXPECT_EQ(timestamp_freeze_count(), frozen + 1);
        // 1 - kind turns 0 into 1 and 1 into 0, so an overwritten kind would show.
        gameplay_pause(1 - c.kind);  // a second pause changes nothing, the kind stays
        EXPECT_EQ(gameplay_pause_kind(), c.kind);
        EXPECT_EQ(timestamp_freeze_count(), frozen + 1);
        gameplay_unpause(c.force);
        EXPECT_EQ(gameplay_is_paused(), c.still_paused) << c.kind << " " << c.force;
        // Ends the one case still paused, kind 1 without force. For the other three it is a second
        // unpause, which must not release the clock again and take the count below its start.
        gameplay_unpause(true);
        EXPECT_EQ(timestamp_freeze_count(), frozen);
    }
    // The pause key toggles a kind-1 pause, which it then ends by force.
    gameplay_pause_key_pressed();
    EXPECT_EQ(gameplay_pause_kind(), PAUSE_KIND_KEY);
    gameplay_pause_key_pressed();
    EXPECT_FALSE(gameplay_is_paused());
}

TEST_F(Pause, DimmingAndTheKarmaBar) {
    // The expected alphas follow 128 times the factor: 1.0 gives 128, 0.5 gives 64, and 2.5 would
    // give 320 but is held at 255.
    for (float factor : {1.0f, 0.5f, 2.5f}) gameplay_dim_screen(factor != 0.5f, factor);
    ASSERT_EQ(Drawn.size(), 3u);
    EXPECT_EQ(Drawn[0].w, 128);
    EXPECT_EQ(Drawn[0].x, 1);
    EXPECT_EQ(Drawn[1].w, 64);
    EXPECT_EQ(Drawn[1].x, 0);
    EXPECT_EQ(Drawn[2].w, 255);
    struct Case {
        int32_t karma;
        int32_t width;
        color fill;
    };
    // The widths are karma * 100 / 8500 with the fraction dropped: 2000 gives 23.5, so 23, and
    // 8500 fills the bar. 1416 is still red while 2000 is already yellow.
    const Case cases[] = {
        {0, 0, {100, 0, 0, 255}},         {1416, 16, {100, 0, 0, 255}},  {2000, 23, {100, 100, 0, 255}},
        {5000, 58, {0, 100, 0, 255}},     {8500, 100, {0, 0, 100, 255}},
    };
    for (const Case& c : cases) {
        color fill;
        int32_t width;
        pause_karma_fill(c.karma, 100, &fill, &width);
        EXPECT_EQ(width, c.width) << c.karma;
        EXPECT_EQ(fill.r, c.fill.r) << c.karma;
        EXPECT_EQ(fill.g, c.fill.g) << c.karma;
        EXPECT_EQ(fill.b, c.fill.b) << c.karma;
    }
}

TEST_F(Pause, ThePauseScreenInPlayAndInAMatch) {
    in_state(GS_IN_GAME);
    gameplay_pause(PAUSE_KIND_KEY);
    gameplay_draw_pause_screen();
    ASSERT_FALSE(Drawn.empty());
    // The dimming has to come first, or it would darken the bars and the panel too.
    EXPECT_EQ(Drawn[0].what, 'd');
    EXPECT_EQ(Drawn[0].w, 128);
    // The bars, the panel and its two lines.
    const int32_t vh = gr_virtual_height();
    int bars = 0, panel = 0;
    for (const drawn& d : Drawn) {
        if (d.what != 'r') continue;
        if (d.h == 70 && (d.y == 0 || d.y == vh - 70)) ++bars;
        // The panel body runs from y 168 to 368. Its 3 high lines touch it from outside: one
        // covers 165 to 168, the other starts at 368.
        if ((d.y == 168 && d.h == 200) || ((d.y == 165 || d.y == 368) && d.h == 3)) ++panel;
    }
    EXPECT_EQ(bars, 2);
    EXPECT_EQ(panel, 3);
    const struct {
        int32_t y;
        const char* label;
    } rows[] = {{202, "Kills:"}, {226, "Civilian Deaths:"}, {250, "Shots Fired:"}, {274, "Hit Percentage:"},
                {298, "Most Kills:"}, {346, "Karma Meter: "}};
    for (const auto& r : rows) {
        const drawn* d = text_at(r.y);
        ASSERT_NE(d, nullptr) << r.label;
        EXPECT_EQ(d->text, r.label);
        EXPECT_EQ(d->align, PAUSE_ALIGN_LEFT);
    }
    const drawn* prompt = text_at(388);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text, "Press START to continue");
    EXPECT_EQ(prompt->align, PAUSE_ALIGN_CENTRE);

    // In a match: the dimming and the prompt a third of the way down plus 100, no panel.
    Drawn.clear();
    // The pause from the first half is not ended in between; the state alone is swapped.
    in_state(GS_MULTI_GAME);
    gameplay_draw_pause_screen();
    for (const drawn& d : Drawn) EXPECT_NE(d.what, 'r');
    ASSERT_NE(text_at(vh / 3 + 100), nullptr);
    EXPECT_EQ(text_at(388), nullptr);
}

}  // namespace
