// The tool's console on Windows, set up before main() runs: standard output and error carry the
// program's UTF-8 bytes unchanged (binary mode: no "\r\n" for "\n", so that exports are the same bytes
// as on Linux), and a console shows them as UTF-8, Persian included. Arguments and narrow paths are
// UTF-8 through the manifest (varzelun-deck.manifest).
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

struct Console {
    Console() {
        ::_setmode(::_fileno(stdout), _O_BINARY);
        ::_setmode(::_fileno(stderr), _O_BINARY);
        DWORD mode = 0;
        if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 ||
            ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0) {
            ::SetConsoleOutputCP(CP_UTF8);
        }
        if (::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0) {
            ::SetConsoleCP(CP_UTF8);
        }
    }
};

const Console console;

} // namespace
