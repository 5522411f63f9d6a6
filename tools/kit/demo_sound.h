// The demo's sound and movies: the sound bank and its synthesised sounds, music.tbl with one
// looping track (MP3 and companion), and the three logo movies played at start-up.
#pragma once

struct kit_demo;

// A demo build step: adds the files to the "Permanent_data" group.
bool kit_demo_step_sound(kit_demo* demo);
