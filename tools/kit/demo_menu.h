// The front end's demo graphics: the menu bitmaps in the four front-end packs (white or flat,
// since the menus tint them), "interface-pcbutton.peg" with the text button's 27 slices, and
// the font symbols the menus print (list arrows, button pictures, the separator dot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_demo;
struct kit_font;

// The 16 menu bitmap names, and the 27 button slices in slice x 3 + state order.
extern const char* const Kit_menu_bitmap_names[16];
extern const char* const Kit_button_slice_names[27];
// The grey of each slice state (normal, over, pressed), so tests can tell them apart.
extern const int Kit_button_state_grey[3];

// The bot match carousel's eight game-type pictures (160 x 139, in "interface-multi.peg") and the
// colour of each, by game type, so that screen checks can tell which one is drawn.
extern const char* const Kit_game_type_pictures[8];
extern const uint8_t Kit_game_type_rgb[8][3];

// The popup's three bitmaps ("star_128.tga", "memcard.tga", "popup_close_button.tga").
extern const char* const Kit_popup_bitmap_names[3];
struct kit_peg_image;
// What the popup and the pause menu draw over a level: the popup's bitmaps and the pause rows'
// star and text strip. They ride in a package kept for the whole run, since the front-end
// packs are unloaded while a level plays.
std::vector<kit_peg_image> kit_in_game_menu_images();

// A demo build step: the front-end packs into "Menu", the button pack into "Permanent_data".
bool kit_demo_add_menu_graphics(kit_demo* demo);
// Draws the symbol glyphs at 0xA9, 0xAA, 0xAC, 0xAD, 0xAF, 0xB1 and 0xB7 over whatever the
// rasterised font had there.
void kit_font_add_menu_symbols(kit_font* font);
