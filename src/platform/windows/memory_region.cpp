// The memory region lies in the image's uninitialised data: the loader reserves it, and a
// page costs memory only once it is touched.
#include "platform/platform.h"

constexpr size_t region_size = size_t{512} << 20;
alignas(16) static uint8_t region[region_size];

MemoryRegion process_memory_region() { return {region, region_size}; }
