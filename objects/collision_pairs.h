// Object-object collision pairs: the registered pairs of nearby collidable objects.
// Main thread only.
#pragma once

struct game_object;

// Removes every pair that holds the object (destruction).
void obj_collide_pairs_remove(game_object* obj);
