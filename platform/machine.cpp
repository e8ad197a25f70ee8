// The one machine: display memory, the DAC, the console, the keyboard and the mouse driver,
// placed in the machine's memory region when there is one.
#include "machine.h"

#include <new>

#include "memory_region.h"

namespace pc {

namespace {

// The machine itself, display memory among it, lies in the machine's memory region when
// there is one; it is destroyed at exit like any static object.
struct PlacedMachine {
    void* place = region_take(sizeof(Machine));
    Machine* m = place ? new (place) Machine : new Machine;
    PlacedMachine() = default;
    PlacedMachine(const PlacedMachine&) = delete;
    PlacedMachine& operator=(const PlacedMachine&) = delete;
    ~PlacedMachine() {
        if (place) {
            m->~Machine();
            region_give_back(place);
        } else {
            delete m;
        }
    }
};

}  // namespace

Machine& machine() {
    static PlacedMachine placed;
    return *placed.m;
}

}  // namespace pc
