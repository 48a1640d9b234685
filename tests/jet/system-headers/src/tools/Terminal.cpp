// A file that asks the system directly: what the check of system headers must refuse.
#include <unistd.h>

bool onTerminal() {
    return isatty(STDIN_FILENO) != 0 && fileno(stdin) == 0;
}
