// The machine's own memory: one region of 2 MB, aligned so the system can back it with a
// single large page. A frame touches display memory and a virtual screen or two from end to
// end after each retrace sleep; on small pages that costs dozens of address translations
// every frame, most of an idle frame's memory time under virtualisation. Until graphics mode
// the region stays on small pages, so that the text menu holds (and the start clears) only
// the few it uses instead of a large page's 2 MB.
#pragma once

#include <cstddef>

namespace pc {

// A zero-filled block of `bytes` from the region, 64-byte aligned; null when it has no room
// (callers then take the heap). Builds with AddressSanitizer never use the region, so that
// every block keeps its own red zones.
void* region_take(size_t bytes);
// Give back a block from region_take; false (and nothing done) for any other pointer.
bool region_give_back(void* p);
// From now on one large page backs the region where the system allows, what it holds kept.
// Called when graphics mode starts; only the first call does anything.
void region_use_large_page();

}  // namespace pc
