// Per-effect performance tuning: up to 256 records (from the effects table's tuning keys) that
// thin out particles and camera-facing effect meshes and scale particle alpha, each active in
// the levels it names or in every level. The level load selects them; the console variable
// tune_effect_performance switches the whole mechanism. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t FXTUNE_MAX_RECORDS = 256;
constexpr int32_t FXTUNE_LEVEL_NAME_SIZE = 32;

struct fxtune_record {
    int32_t part_skip;        // 0 none; N > 0 drops every N-th; N < 0 keeps every |N|-th
    int32_t max_parts;        // -1 unlimited
    float alpha_scale;
    const char* const* level_names;  // null: every level
    int16_t level_name_count;
    uint8_t active;
};

extern bool Effect_performance_tuning_enabled;

void fxtune_record_init(fxtune_record* record);
void fxtune_init();
int32_t fxtune_add(const fxtune_record* record);
bool fxtune_get(int32_t index, fxtune_record* out);
bool fxtune_set(int32_t index, const fxtune_record* record);
void fxtune_select(const char* level_name);
int32_t fxtune_count();
// Whether the candidate with running counter c passes the record's skip and its live count the
// maximum.
bool fxtune_part_passes(const fxtune_record* record, int32_t counter, int32_t live_count);
