// The object tests' small in-memory level, shared with the effects tests.
#include "objects/scene.cpp"
