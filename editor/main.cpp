// The editor's entry: the shell reads the command line and opens the machine; then the
// program runs as it always did: the menu, start-up, editing until Esc, and back to text mode.
#include "VORNEDIT.h"
#include "platform/shell.h"

int main(int argc, char** argv) {
    pc::start_shell(argc, argv, MAPNAME_SIZE - 1);
    menu();
    init();
    edit();
    exit();
    return 0;
}
