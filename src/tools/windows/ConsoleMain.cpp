// The tool's console on Windows, set up before main() runs: standard output and error carry the
// program's UTF-8 bytes unchanged (binary mode: no "\r\n" for "\n", so that exports are the same bytes
// as on Linux), and a console shows them as UTF-8, Persian included, until the program ends: the
// console's code pages belong to the console window, which outlives the program, and go back to what
// they were. Arguments and narrow paths are UTF-8 through the manifest (varzelun-deck.manifest).
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

bool isConsole(DWORD stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(stream), &mode) != 0;
}

class Console {
public:
    Console() {
        ::_setmode(::_fileno(stdout), _O_BINARY);
        ::_setmode(::_fileno(stderr), _O_BINARY);
        if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) {
            m_outputPage = ::GetConsoleOutputCP();
            ::SetConsoleOutputCP(CP_UTF8);
        }
        if (isConsole(STD_INPUT_HANDLE)) {
            m_inputPage = ::GetConsoleCP();
            ::SetConsoleCP(CP_UTF8);
        }
    }
    ~Console() {
        std::fflush(stdout);
        std::fflush(stderr);
        if (m_outputPage != 0) {
            ::SetConsoleOutputCP(m_outputPage);
        }
        if (m_inputPage != 0) {
            ::SetConsoleCP(m_inputPage);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

private:
    UINT m_outputPage = 0; // 0: not changed
    UINT m_inputPage = 0;
};

const Console console;

} // namespace
