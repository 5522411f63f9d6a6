// A scripted level for the event tests: the modules its sections need started, then the kit's
// compile of the source read in process, as the level load reads a level file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "gameplay/event.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"

inline void event_level_load(const char* source, const char* file_name)
{
    console_set_output_hook([](const char*) {});
    obj_init();
    trigger_init();
    event_init();
    mover_init();
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_level_compile(source, &bytes, &error)) << error;
    ASSERT_EQ(level_load_memory(bytes, file_name), 0);
}
