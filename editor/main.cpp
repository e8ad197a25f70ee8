// The editor's entry: the menu, start-up, editing until Esc, and back to text mode.
#include "VORNEDIT.h"

int main() {
    menu();
    init();
    edit();
    exit();
    return 0;
}
