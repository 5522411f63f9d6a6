// Effect performance tuning records and their per-level selection.

#include "effects/fx_tune.h"

#include "core/console.h"

#include <strings.h>

// Keeps the records in a fixed array filled from the front and decides whether one more particle
// may pass a record's limits. Records are added first, then fxtune_select marks the active ones
// for a level; a record added later keeps the active value it came with until the next selection.
bool Effect_performance_tuning_enabled = true;
CONSOLE_BOOL(Cmd_tune_effect_performance, "tune_effect_performance", Effect_performance_tuning_enabled);

namespace {

fxtune_record Records[FXTUNE_MAX_RECORDS];
int32_t Count = 0;

}  // namespace

void fxtune_record_init(fxtune_record* r) { *r = {0, -1, 1.0f, nullptr, 0, 0}; }

void fxtune_init()
{
    for (fxtune_record& r : Records) fxtune_record_init(&r);
    Count = 0;
}

namespace {
[[maybe_unused]] const bool Initialised = (fxtune_init(), true);
}  // namespace

int32_t fxtune_count() { return Count; }

// The struct is copied but level_names stays a pointer, so the name array must outlive the record.
int32_t fxtune_add(const fxtune_record* record)
{
    if (record == nullptr || Count >= FXTUNE_MAX_RECORDS) return -1;
    Records[Count] = *record;
    return Count++;
}

bool fxtune_get(int32_t index, fxtune_record* out)
{
    // With tuning switched off every read fails, while fxtune_set still writes.
    if (!Effect_performance_tuning_enabled || index < 0 || index >= Count || out == nullptr) return false;
    *out = Records[index];
    return true;
}

bool fxtune_set(int32_t index, const fxtune_record* record)
{
    if (record == nullptr || index < 0 || index >= Count) return false;
    Records[index] = *record;
    return true;
}

void fxtune_select(const char* level_name)
{
    for (int32_t i = 0; i < Count; ++i) {
        fxtune_record& r = Records[i];
        if (r.level_names == nullptr || r.level_name_count <= 0) {
            r.active = 1;
            continue;
        }
        r.active = 0;
        for (int32_t k = 0; k < r.level_name_count && level_name != nullptr; ++k)
            if (r.level_names[k] != nullptr && strncasecmp(r.level_names[k], level_name, FXTUNE_LEVEL_NAME_SIZE) == 0)
                r.active = 1;
    }
}

bool fxtune_part_passes(const fxtune_record* r, int32_t counter, int32_t live_count)
{
    // With part_skip 3 the counters 0, 3 and 6 are dropped; with -3 only those multiples are kept.
    if (r->part_skip > 0 && counter % r->part_skip == 0) return false;
    if (r->part_skip < 0 && counter % r->part_skip != 0) return false;
    return r->max_parts == -1 || live_count < r->max_parts;
}
