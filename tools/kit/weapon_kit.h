// The weapon asset generator: one text description per hand-held family (demo/weapons/*.txt)
// becomes everything the family reads from the game folder: the first-person model and its
// animation set, the third-person mesh, the casing, the reticles and strip icons, flashes and
// other bitmaps, glare rows, sound rows with their synthesised tones, the pick-up item and the
// third-person action set under the gun's name. A description without a `gun` line holds shared
// content (the strip's sounds and borders).
//
// Description lines ('#' starts a comment; quoted words may hold spaces):
//   gun NAME                           the class name ($Gives Weapon:, the action group)
//   first_person MODEL "SET" [SHAPE] [left]
//                                      "MODEL.zqc" on skeleton set SET; pistol, launcher or rifle;
//                                      left: held in the left hand
//   fp_tags NAME...                    tags of the first-person model (muzzle_1 and grip_1 always)
//   fp_bones NAME...                   extra bones on its moving part
//   fp_anims NAME SECONDS ...          the one-shots the family starts ("idle", "run" and
//                                      "loop_fire" loop always)
//   world MESH [SHAPE]                 "MESH.zqm" with "muzzle_1" and "grip_1"; a later world
//                                      line adds another mesh (a variant for other holders)
//   casing MESH                        "MESH.zqm", a small shell
//   round MESH                         "MESH.zqm", a loose round (a belt's links)
//   reticle STEM                       "STEM.tga" and "STEM_e.tga"
//   icons STEM [SHAPE]                 "ws_STEM.tga" and "mws_STEM.tga"
//   flash BITMAP                       a muzzle-flash sprite
//   bitmap BITMAP...                   other bitmaps the family loads (plain swatches)
//   digits STEM                        "STEM0.tga" to "STEM9.tga", a white digit each
//   border BITMAP WIDTH HEIGHT         a frame (the strip's borders)
//   mask BITMAP SIDE                   a scope mask's top-left quadrant: clear within a quarter
//                                      circle about its bottom-right corner, dark outside it
//   ring BITMAP SIDE                   a soft bright ring on a clear square
//   glare "NAME" CORONA R G B          a glares_game.tbl row
//   shot "ROW" HERTZ SECONDS           a sound row for a shot: under 0.12 s
//   sound "ROW" HERTZ SECONDS          any other sound row
//   item NAME "HUD NAME" MESH COUNT    an items.tbl weapon record giving the gun; a later item
//                                      line adds another (the match's own record)
//   holder SKELETON                    the skeleton whose characters hold it in third person
//   action NAME FILE SECONDS           an action of the gun's group on that skeleton
// Every row's tone is 300-4000 Hz and no two rows of the kit (weapons' or the demo's other
// tones) lie within 4% of each other, so a recorded mix tells them apart.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/kit/item_table_writer.h"
#include "tools/kit/packfile_writer.h"
#include "tools/kit/peg_writer.h"
#include "tools/kit/sound_set_writer.h"

struct kit_weapon_sound {
    std::string row;
    float hertz = 0.0f;
    float seconds = 0.0f;
    bool shot = false;
};

struct kit_weapon_glare {
    std::string name, corona;
    int r = 255, g = 255, b = 255;
};

struct kit_weapon_action {
    std::string name, file;
    float seconds = 1.0f;
};

struct kit_weapon_border {
    std::string bitmap;
    int width = 0, height = 0;
};

struct kit_weapon_shape {
    std::string bitmap;
    bool ring = false;  // else a mask quadrant
    int side = 0;
};

struct kit_weapon {
    std::string source;  // the description's file name, for messages
    std::string gun;
    std::string fp_model, fp_set, fp_shape = "pistol";
    bool fp_left = false;
    std::vector<std::string> fp_tags, fp_bones;
    std::vector<std::pair<std::string, float>> fp_anims;
    std::string world, world_shape = "pistol";
    std::vector<std::pair<std::string, std::string>> extra_worlds;  // mesh, shape
    std::string casing;
    std::vector<std::string> rounds;
    std::string reticle;
    std::string icons, icon_shape = "pistol";
    std::vector<std::string> flashes, bitmaps;
    std::string digits;
    std::vector<kit_weapon_border> borders;
    std::vector<kit_weapon_shape> shapes;
    std::vector<kit_weapon_glare> glares;
    std::vector<kit_weapon_sound> sounds;
    bool has_item = false;
    kit_item_type item;
    std::vector<kit_item_type> extra_items;
    std::string holder;
    std::vector<kit_weapon_action> actions;
};

// False with a message naming the file and line.
bool kit_weapon_parse(const std::string& text, const std::string& source, kit_weapon* out, std::string* error);
// The pitch rules over every weapon row and the other tones of the kit (frequency 0 is noise
// and not counted).
bool kit_weapon_check_sounds(const std::vector<kit_weapon>& weapons, const std::vector<kit_demo_sound_file>& others,
                             std::string* error);
// The sound file a row plays: its name in lower case, words joined by '_', ".wav".
std::string kit_weapon_sound_file(const std::string& row);

// Model files (".zqc", ".zqm", ".zqa"), the textures of each package they need and the
// ccrunch.arr lines of their static meshes.
struct kit_weapon_models {
    std::vector<kit_blob> files;
    std::map<std::string, std::set<std::string>> packages;
    std::string ccrunch;
};
kit_weapon_models kit_weapon_model_files(const std::vector<kit_weapon>& weapons);
// Every bitmap the descriptions name, once each.
std::vector<kit_peg_image> kit_weapon_bitmaps(const std::vector<kit_weapon>& weapons);
std::vector<kit_sound_set> kit_weapon_foley_sets(const std::vector<kit_weapon>& weapons);
std::vector<kit_demo_sound_file> kit_weapon_sound_files(const std::vector<kit_weapon>& weapons);
std::vector<kit_item_type> kit_weapon_items(const std::vector<kit_weapon>& weapons);
// skeleton.tbl with the first-person sets appended and each gun's action group added to its
// holder's record; glares_game.tbl with the glare rows before its "#End".
std::string kit_weapon_skeleton_table(const std::vector<kit_weapon>& weapons, const std::string& table);
std::string kit_weapon_glare_table(const std::vector<kit_weapon>& weapons, const std::string& table);

// The demo pipeline's step: reads demo/weapons/*.txt in name order into demo->weapons.
struct kit_demo;
bool kit_demo_read_weapons(kit_demo* demo);
