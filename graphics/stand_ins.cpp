// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_buffers.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "platform/os/window.h"

#include "graphics/font.h"


// What the device set-up, its restore and the buffer manager reach in the later graphics Parts.
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_envmap.h"


// The device view, point projection and drawing bodies the 3D views and primitives call.
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_view.h"


