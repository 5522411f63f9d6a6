// The empty platform hooks.
#include "core/platform_hooks.h"

// Gives each hook an empty body or a fixed false or 0 result. No argument is read and no state is
// kept, so calls may come in any order or number, and fs_add_search_path accepts even a null path.
void platform_stub_a(int32_t) {}
bool platform_stub_b() { return false; }
void platform_stub_d(int32_t) {}
void platform_stub_e() {}
void platform_stub_f() {}
void platform_stub_g() {}
bool platform_stub_s() { return false; }
void platform_stub_h() {}
void platform_stub_i() {}
bool platform_stub_l() { return false; }
int32_t platform_stub_m() { return 0; }
bool platform_stub_p() { return false; }
void platform_stub_q() {}
void platform_stub_r() {}
bool platform_stub_t() { return false; }
void platform_stub_u() {}
void os_input_stub_a() {}
void os_input_stub_b() {}
void debug_frame_stub() {}
void mem_debug_check() {}
int32_t fs_add_search_path(const char*, int32_t) { return 0; }
void game_add_search_paths() {}
void game_init_progress_hook() {}
void game_init_final_hook() {}
void disc_lookup_stub() {}
