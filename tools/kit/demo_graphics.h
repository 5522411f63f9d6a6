// The demo's images and fonts, all drawn by the kit: misc.peg with the four default bitmaps and
// the device's default bitmaps, interface-start.peg with the legal-screen picture, and the
// five fonts rasterised from the free system font.
#pragma once

#include <cstdint>
#include <vector>

struct kit_demo;

constexpr int KIT_LEGAL_WIDTH = 640;
constexpr int KIT_LEGAL_HEIGHT = 480;

// The legal-screen picture, 640 x 480 RGBA (what the game is expected to show).
std::vector<uint8_t> kit_demo_legal_picture();

// A demo build step: adds the files to the "Permanent_data" group.
bool kit_demo_step_graphics(kit_demo* demo);
