// Decals: the decal lists are forgotten at program end.
#pragma once

void decal_shutdown();

void decal_init();

struct g_face;
// Takes every decal polygon off the face and offers the decals to the replacement faces.
void decal_unlink_face(g_face* face, g_face** replacements, int count);
