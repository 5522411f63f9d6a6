// The front-end screens' demo pictures: the logo and the backdrops of the main menu, the
// loading picture of the main-menu character, the demo's closing pictures and the endgame's
// portraits; drawn procedurally, each in its own colour so a test can tell them apart.
#pragma once

#include "tools/kit/peg_writer.h"

#include <vector>

struct kit_demo;

// The logo "zanquore2.tga", the backdrops "menu_back_h.tga" and "menu_back_v.tga" and the extras
// movies' thumbnails, packed
// with the menu bitmaps into "interface-frontend.peg".
std::vector<kit_peg_image> kit_front_end_menu_pictures();
// A demo build step: "interface-hero.peg", "interface-demo.peg", "interface-endgame.peg" and the
// concept packages.
bool kit_demo_add_front_end_pictures(kit_demo* demo);
// The gallery's concept pictures: "cncpt_one.peg" (three) and "cncpt_two.peg" (four).
bool kit_demo_add_concept_pictures(kit_demo* demo);

// The base colours of the pictures (before the backdrop's grey tint halves them).
constexpr uint8_t KIT_BACKDROP_H_RGB[3] = {60, 150, 230};
constexpr uint8_t KIT_BACKDROP_V_RGB[3] = {230, 140, 50};
constexpr uint8_t KIT_LOADING_RGB[3] = {40, 170, 90};
