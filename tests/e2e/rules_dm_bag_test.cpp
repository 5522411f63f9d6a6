// zq2 playing the free-for-all, team and bag game types from its start-up script, seen in its
// window: each runs as a two-player match with bots, splits its views and ends cleanly; on the
// bag corridor, holding forward from the start takes the bag (the hat in regime), and the
// carrier's line shows on the HUD.
#include "level_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using e2e::picture;

constexpr int MATCH_MS = 90000;

// Two views, one above the other, each showing the level, and the band of the split between
// them: rows across the middle in greys (free-for-all) or the team colours.
bool two_views(const picture& p)
{
    const auto band = [](int r, int g, int b) {
        const bool grey = std::abs(r - g) < 10 && std::abs(g - b) < 10 && r > 40 && r < 150;
        return grey || (r > 2 * b && r > g + 20) || (b > 2 * r && b > g + 20);
    };
    int rows = 0;
    for (int y = p.height / 2 - 6; y < p.height / 2 + 6; ++y) rows += p.count(0, y, p.width, 1, band) * 10 > p.width * 9;
    return rows >= 2 && p.colours(0, 0, p.width, p.height / 2 - 8) > 40 &&
           p.colours(0, p.height / 2 + 8, p.width, p.height / 2 - 8) > 40;
}

// The carrier's white line across the middle of a single view, a little above the centre.
int carrier_text_pixels(const picture& p)
{
    return p.count(p.width / 4, p.height * 30 / 100, p.width / 2, p.height * 25 / 100, [](int r, int g, int b) {
        const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
        return lo > 215 && hi - lo < 20;
    });
}

// The bag corridor's grey walls, floor and ceiling over most of the view.
bool corridor_shown(const picture& p)
{
    const int grey = p.count(0, 0, p.width, p.height, [](int r, int g, int b) {
        return r > 50 && r < 200 && std::abs(r - b) < 40 && std::abs(r - g) < 30;
    });
    return grey * 2 > p.width * p.height;
}

struct type_case {
    const char* keyword;
    const char* name;
};

class RulesTypes : public ::testing::TestWithParam<type_case> {};

}  // namespace

TEST_P(RulesTypes, RunsAsATwoPlayerMatchAndEndsCleanly)
{
    const type_case& c = GetParam();
    e2e::level_in_window m(c.name, std::string("multilevel demo_mp,") + c.keyword + ",2,2\r\n");
    picture shown;
    ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
    const bool split = m.window.wait_for(two_views, MATCH_MS, &shown);
    shown.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_") + c.name + ".ppm"));
    EXPECT_TRUE(split) << m.game.err();
    m.close();
}

INSTANTIATE_TEST_SUITE_P(RulesDmBag, RulesTypes,
                         ::testing::Values(type_case{"dm", "rules_dm"}, type_case{"tdm", "rules_tdm"},
                                           type_case{"bm", "rules_bm"}, type_case{"tbm", "rules_tbm"},
                                           type_case{"regime", "rules_regime"}),
                         [](const ::testing::TestParamInfo<type_case>& info) { return std::string(info.param.keyword); });

TEST(RulesDmBag, HoldingForwardTakesTheBagAndTheHudSaysSo)
{
    for (const auto& [keyword, name] : {std::pair{"bm", "rules_bagrun"}, std::pair{"regime", "rules_hatrun"}}) {
        SCOPED_TRACE(keyword);
        e2e::level_in_window m(name, std::string("multilevel mp_bagrun,") + keyword + ",1,0\r\n");
        picture shown;
        ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
        // The corridor's grey walls fill the view, with the bag ahead and its marker over it;
        // the white of the reticle is all there is in the band.
        const bool at_start = m.window.wait_for(corridor_shown, MATCH_MS, &shown);
        shown.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_") + name + "_start.ppm"));
        ASSERT_TRUE(at_start) << m.game.err();
        const int start = carrier_text_pixels(shown);
        EXPECT_LT(start, 60);
        const bool carried = m.window.hold_key_until(
            "w", [&](const picture& p) { return corridor_shown(p) && carrier_text_pixels(p) > start + 80; }, MATCH_MS,
            &shown);
        shown.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_") + name + ".ppm"));
        EXPECT_TRUE(carried) << carrier_text_pixels(shown) << " line pixels\n" << m.game.err();
        m.close();
    }
}
