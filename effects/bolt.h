// Lightning bolts and sky lightning.
#pragma once

#include <cstdint>

void bolt_init_sound();
void sky_lightning_init();
