// Tracers (class kind 3): the visible streaks of automatic guns, pure visuals that vanish on any
// contact or after 5 s. Every tracer of a size draws through one shared effect object bound to
// that size's effect file; without the file it draws nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/projectile.h"

struct tracer_projectile : projectile {
    int32_t size = 0;  // 0 small, 1 medium, 2 large
    timestamp lifetime;

    int32_t proj_get_code() const override { return 0; }
    int32_t proj_on_contact() override;
    void proj_frame() override;
    void proj_late_frame() override;
    void proj_render() override;
};

tracer_projectile* tracer_from(projectile* p);
int32_t tracer_live_count();
// The shared effect object a size draws through (-1 while none), and whether its file was found.
object_handle tracer_shared_effect(int32_t size);
bool tracer_has_file(int32_t size);
