// Demo content of the matches: the announcer's 40 sound files and the in-game match bitmaps.
#pragma once

#include <vector>

#include "tools/kit/item_table_writer.h"
#include "tools/kit/sound_set_writer.h"

struct kit_demo;

// The announcer's files, each a short tone of its own pitch.
std::vector<kit_demo_sound_file> kit_demo_announcer_sounds();
// "multi_ingame.peg": the match HUD, scoreboard and end-screen bitmaps ("mp_kills_bg.tga" is
// flat magenta so that a look at the screen finds the scoreboard).
bool kit_demo_add_match_graphics(kit_demo* demo);
// The match's item types: the five powerups, the bag and the hat.
std::vector<kit_item_type> kit_demo_match_item_types();
