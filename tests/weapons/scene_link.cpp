// The object tests' small in-memory level, shared with the weapon tests.
#include "objects/scene.cpp"
