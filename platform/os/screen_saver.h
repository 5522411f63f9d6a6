// The screen-saver switch: saves whether the screen saver (and with it monitor power-off)
// may start, keeps it off while the game runs, and puts the saved state back. Safe to call
// before the video system is up: the switch then takes effect when video starts.
#pragma once

void os_screensaver_save_and_disable();
void os_screensaver_restore();
// True while the switch holds the screen saver off.
bool os_screensaver_disabled();
// Called by the window layer once SDL's video is up.
void os_screensaver_video_started();
