// The object tests' small in-memory level, shared with the effect tests.
#include "objects/scene.cpp"
