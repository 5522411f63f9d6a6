// The object tests' small in-memory level, shared with the match tests.
#include "objects/scene.cpp"
