// The object tests' small in-memory level, where the HUD tests stand their player.
#include "objects/scene.cpp"
