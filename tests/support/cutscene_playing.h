// Puts a one-shot cut-scene of the level's table on the driver (mid-play, phase 2), or takes it
// off again, for tests that look at what other modules do while a cut-scene plays.
#pragma once

#include "gameplay/cutscene.h"
#include "world/level_scripting.h"

inline void test_cutscene_playing(bool on) {
    if (!on) {
        Cutscene.index = -1;
        return;
    }
    Level_cutscenes[0] = level_cutscene{};
    Level_cutscenes[0].uid = 4400;
    Level_cutscenes[0].shot_count = 1;
    Level_cutscenes[0].shots[0] = {-1, 0.0f, 0.0f, 60.0f, -1, -1, -1, 90.0f};
    if (Level_cutscene_count < 1) Level_cutscene_count = 1;
    Cutscene.index = 0;
    Cutscene.phase = 2;
    Cutscene.shot = 0;
}
