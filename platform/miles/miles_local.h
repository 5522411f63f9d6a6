// Shared between the driver and the stream files of the sound driver.
#pragma once

#include "platform/miles/miles.h"

// Whether the open driver renders only on request (then streams are serviced by the render).
bool ail_driver_is_loopback(ail_driver driver);
// One refill pass over every open stream.
void ail_streams_service_all();
void ail_streams_close_all();
