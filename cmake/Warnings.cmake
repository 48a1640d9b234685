# One warning set for the project's own targets; link `varzelun_warnings` privately.
add_library(varzelun_warnings INTERFACE)
target_compile_options(varzelun_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${VARZELUN_WERROR}>:-Werror>)
# GCC 12 at -O2 and above reports -Wrestrict inside libstdc++'s std::string when a literal is joined
# to a string temporary ("x" + std::string(...)): a known false positive of that release (GCC bug
# 105651, fixed in GCC 13). It is no finding about our code, so that release does not check it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(varzelun_warnings INTERFACE -Wno-restrict)
endif()

if(VARZELUN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
