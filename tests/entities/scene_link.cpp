// The object tests' small in-memory level, shared with the entity tests.
#include "objects/scene.cpp"
