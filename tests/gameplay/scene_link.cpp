// The object tests' small in-memory level, shared with the game-flow tests.
#include "objects/scene.cpp"
