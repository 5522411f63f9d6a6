// Demo step: every demo/models/NAME.txt mesh becomes NAME.zqm with its textures drawn into
// NAME.peg (listed in ccrunch.arr as "NAME.peg:NAME.k3d"), a character becomes NAME.zqc with
// the textures of all its LOD files (NAME, NAME_b .. NAME_d) in NAME_kcm.peg, and every
// NAME.anim.txt becomes NAME.zqa, all in the "Permanent_data" group.
#pragma once

struct kit_demo;

bool kit_demo_step_models(kit_demo* demo);
