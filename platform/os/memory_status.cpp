// Memory figures from sysinfo.
#include "platform/os/memory_status.h"

#include <sys/sysinfo.h>

// Scales sysinfo's counts to bytes and serves them through a replaceable function pointer, which
// starts out at the real query.
static void real_status(os_memory_info* out)
{
    struct sysinfo si{};
    *out = {};
    // On failure the caller gets all zeros, since the record was cleared first.
    if (sysinfo(&si) != 0)
        return;
    // A unit of 0 counts as 1, or every figure would become 0.
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    out->total_physical = static_cast<uint64_t>(si.totalram) * unit;
    out->available_physical = static_cast<uint64_t>(si.freeram) * unit;
    out->total_virtual = (static_cast<uint64_t>(si.totalram) + si.totalswap) * unit;
    out->available_virtual = (static_cast<uint64_t>(si.freeram) + si.freeswap) * unit;
}

static void (*Status_source)(os_memory_info*) = real_status;

void os_memory_status(os_memory_info* out) { Status_source(out); }

void os_memory_status_set_source(void (*source)(os_memory_info* out))
{
    Status_source = source ? source : real_status;
}
