# Fails when a file of the libraries without a toolkit (src/jet, src/deck, src/database, src/review,
# src/window) or of src/tools outside the platform rooms (src/jet/storage/<platform>/, see
# jet/Platform.h, and the tool's console side src/tools/windows/) includes a system header or calls a
# POSIX-only function of a standard header. Run as
#   cmake -DSOURCE_ROOT=<folder holding src/> -P SystemHeaders.cmake
if(NOT SOURCE_ROOT)
    message(FATAL_ERROR "give -DSOURCE_ROOT=<folder holding src/>")
endif()

# Headers of POSIX, Linux and Windows that standard C++ does not have.
set(system_header
    "unistd\\.h|fcntl\\.h|sys/.*|dirent\\.h|pthread\\.h|dlfcn\\.h|poll\\.h|signal\\.h|termios\\.h|sched\\.h"
    "|semaphore\\.h|spawn\\.h|syslog\\.h|pwd\\.h|grp\\.h|glob\\.h|fnmatch\\.h|libgen\\.h|strings\\.h|netdb\\.h"
    "|netinet/.*|arpa/.*|linux/.*|asm/.*|bits/.*|features\\.h|malloc\\.h|alloca\\.h|execinfo\\.h|err\\.h"
    "|windows\\.h|winbase\\.h|winnt\\.h|io\\.h|direct\\.h|process\\.h|share\\.h|shlobj\\.h")
string(JOIN "" system_header ${system_header})
# POSIX functions that standard headers declare on this system all the same.
set(posix_call "(^|[^A-Za-z0-9_:.>])(::)?(localtime_r|gmtime_r|strerror_r|fileno|popen|pclose|fdopen|realpath|mkstemp|setenv|unsetenv)[ \t]*\\(")

file(GLOB_RECURSE sources LIST_DIRECTORIES false
    "${SOURCE_ROOT}/src/jet/*" "${SOURCE_ROOT}/src/deck/*" "${SOURCE_ROOT}/src/database/*"
    "${SOURCE_ROOT}/src/review/*" "${SOURCE_ROOT}/src/window/*" "${SOURCE_ROOT}/src/tools/*")
set(found "")
foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${SOURCE_ROOT}" "${source}")
    if(NOT relative MATCHES "\\.(h|hpp|cpp|cc|inc)$" OR relative MATCHES "^src/jet/storage/(posix|windows)/|^src/tools/windows/")
        continue()
    endif()
    file(STRINGS "${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(${system_header})>")
            string(APPEND found "  ${relative}:${number}: includes <${CMAKE_MATCH_1}>\n")
        elseif(line MATCHES "${posix_call}")
            set(call "${CMAKE_MATCH_3}")
            if(NOT line MATCHES "^[ \t]*//")
                string(APPEND found "  ${relative}:${number}: calls ${call}()\n")
            endif()
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "System calls outside the platform rooms (route them through jet/Platform.h or "
                        "jet/File.h):\n${found}")
endif()
message(STATUS "No system header outside the platform rooms in ${SOURCE_ROOT}/src")
