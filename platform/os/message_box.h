// Message boxes: shown through SDL when a display exists, always written to stderr.
// Headless (no display, or the offscreen driver) a box fails at once and only stderr remains.
#pragma once

enum os_message_box_buttons { OS_MB_OK, OS_MB_YES_NO, OS_MB_RETRY_CANCEL };
enum os_message_box_result { OS_MB_RESULT_OK, OS_MB_RESULT_YES, OS_MB_RESULT_NO, OS_MB_RESULT_RETRY, OS_MB_RESULT_CANCEL };

// Returns the button pressed; with no way to ask, the negative answer (No, Cancel).
os_message_box_result os_message_box(const char* caption, const char* text,
                                     os_message_box_buttons buttons = OS_MB_OK);
