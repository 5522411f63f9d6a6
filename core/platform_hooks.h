// Hooks that stand where a console edition had platform services. On this platform they do
// nothing; those with a result return the fixed value noted. Callers keep calling them so the
// order of their work stays as it is.
#pragma once

#include <cstdint>

void platform_stub_a(int32_t value);   // hand-held weapon families
bool platform_stub_b();                // false; entity code, text printer
void platform_stub_d(int32_t value);   // HUD and player error points
void platform_stub_e();                // in-game pre-pass
void platform_stub_f();                // carve-effect queue
void platform_stub_g();
bool platform_stub_s();                // false
void platform_stub_h();                // level globals
void platform_stub_i();                // fog
bool platform_stub_l();                // false; character loader
int32_t platform_stub_m();             // 0; mesh code
bool platform_stub_p();                // false; per-frame state input poll
void platform_stub_q();                // solids
void platform_stub_r();                // events
bool platform_stub_t();                // false; decals
void platform_stub_u();                // portal renderer
void os_input_stub_a();                // keyboard poll
void os_input_stub_b();
void debug_frame_stub();               // end of every frame
void mem_debug_check();
// Search folders do not exist here: files are found through the file index. Returns 0.
int32_t fs_add_search_path(const char* path, int32_t file_type);
void game_add_search_paths();
void game_init_progress_hook();
void game_init_final_hook();
void disc_lookup_stub();
