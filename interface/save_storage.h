// Save storage: the save location of the profiles and configurations.
#pragma once

void savefile_init();

// Into the game folder's "config" folder, made when missing; false when that fails.
bool savefile_enter_config_dir();
