// The level compiler behind "zqkit level SOURCE.txt OUT.zql": a small text description (box
// rooms joined by portals, lights baked into corner colours, items, a player start) becomes a
// version-295 level file whose rooms are closed, welded and free of T-junctions, with its fast
// geometry, and the level's texture package (<level>.peg) holding every texture it names.
//
// Statements, one per line or separated by ';' ('#' starts a comment):
//   level "Name"                      carve_texture "name.tga"
//   ambient R G B                     fog R G B NEAR FAR
//   bake_ambient F                    (light every corner gets before the lights; default 0.5)
//   level_flag on|off                 (the level option flag: no health regeneration, a rifle
//                                     as the second start weapon; default off)
//   texture KEY "name.tga" [color R G B] [stripes] [scroll U V]   (the colour the kit draws it
//                                     in, as a check or in dark bands; U and V the seconds of a
//                                     scroll cycle, 0 still)
//   room NAME X0 Y0 Z0 X1 Y1 Z1 [walls=KEY] [floor=KEY] [ceiling=KEY]
//   portal ROOM_A ROOM_B X0 Y0 Z0 X1 Y1 Z1   (a flat rectangle on the wall the rooms share)
//   block ROOM NAME X0 Y0 Z0 X1 Y1 Z1 [tex=KEY] [grid=G] [carvable]
//   mirror ROOM NAME X0 Y0 Z0 X1 Y1 Z1 reflect BYTE [tex=KEY]   (a slab on a wall of ROOM whose
//                                     face toward the room reflects; BYTE 128 a clear mirror)
//   water ROOM NAME X0 Z0 X1 Z1 Y tex=KEY [color R G B] [far F] [alpha A]   (a liquid surface at
//                                     height Y; the colour and far distance of its fog below)
//   lift ... [event NAME]             (the event its top keyframe signals on arriving)
//                                     (a closed detail room inside ROOM, faces looking out of it)
//   light X Y Z radius R  CR CG CB
//   node NAME X Y Z radius R height H [flags F]   (a nav point; without flags 0xE000, the type bits)
//   link NODE_A NODE_B                (both directions)
//   climb X0 Y0 Z0 X1 Y1 Z1 [type T]  (a climbing region: a box along the axes; type 1 a ladder,
//                                     2 a fence)
//   item "CLASS" X Y Z [heading DEGREES]   (a pick-up of that items.tbl class; uids from 2000)
//   entity "CLASS" X Y Z [heading DEGREES] [name NAME]   (an entity.tbl class; uids from 3000)
//   clutter "CLASS" X Y Z [heading DEGREES] [skin NAME]   (a clutter.tbl class; uids from 4000)
//   respawn NAME X Y Z [heading DEGREES] [team T] [red] [blue] [bots]   (a match respawn point;
//                                     the words say whom it serves; names up to 31 characters)
//   start X Y Z [heading DEGREES]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with a message naming the line when the description is not sound.
bool kit_level_compile(const std::string& source, std::vector<uint8_t>* out, std::string* error);
// Also the texture package, drawn by the kit.
bool kit_level_compile_with_package(const std::string& source, std::vector<uint8_t>* out, std::vector<uint8_t>* package,
                                    std::string* error);
// Also what compiles but will not play as meant (a clutter or an item placed inside a door or
// lift), one line each naming both.
bool kit_level_compile_with_package(const std::string& source, std::vector<uint8_t>* out, std::vector<uint8_t>* package,
                                    std::string* error, std::vector<std::string>* warnings);
// Writes OUT.zql and, beside it, OUT.peg.
bool kit_level_compile_file(const std::string& source_path, const std::string& out_path, std::string* error);

struct kit_demo;
// Demo step: every demo/levels/NAME.txt becomes NAME.zql in the "Permanent_data" group.
bool kit_demo_step_levels(kit_demo* demo);
