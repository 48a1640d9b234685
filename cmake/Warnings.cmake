# One warning set for the project's own targets; link `varzelun_warnings` privately.
add_library(varzelun_warnings INTERFACE)
target_compile_options(varzelun_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${VARZELUN_WERROR}>:-Werror>)

if(VARZELUN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
