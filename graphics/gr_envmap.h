// Environment mapping of shiny meshes: the table read at device set-up.
#pragma once

void gr_envmap_load_table();
