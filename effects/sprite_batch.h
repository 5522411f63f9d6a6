// The sprite batch of camera-facing geometry, drawn through the shared dynamic buffers.
#pragma once

void sprbatch_flush();
void sprbatch_point_states();
