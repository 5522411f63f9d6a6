// The object tests' small in-memory level, shared with the player tests.
#include "objects/scene.cpp"
