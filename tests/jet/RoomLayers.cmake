# Fails when a file of one of the engine's rooms includes a header of a room above it. The rooms are
# layers, lowest first: format/, storage/ (with its platform rooms), read/, change/, create/; the build
# puts them all on one include path, so this check is what keeps a read from reaching into a change.
# Run as
#   cmake -DSOURCE_ROOT=<folder holding src/> -P RoomLayers.cmake
if(NOT SOURCE_ROOT)
    message(FATAL_ERROR "give -DSOURCE_ROOT=<folder holding src/>")
endif()

set(rooms format storage read change create)
set(engine "${SOURCE_ROOT}/src/jet")

# Which room each header of the engine lives in, by its file name (the include path is flat).
foreach(room IN LISTS rooms)
    file(GLOB_RECURSE headers LIST_DIRECTORIES false RELATIVE "${engine}/${room}" "${engine}/${room}/*.h")
    foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME)
        set("room_of_${name}" "${room}")
    endforeach()
endforeach()

set(found "")
foreach(room IN LISTS rooms)
    list(FIND rooms "${room}" level)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${engine}/${room}/*")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(h|cpp|inc)$")
            continue()
        endif()
        file(RELATIVE_PATH relative "${SOURCE_ROOT}" "${source}")
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
            get_filename_component(name "${included}" NAME)
            if(DEFINED "room_of_${name}")
                list(FIND rooms "${room_of_${name}}" other)
                if(other GREATER level)
                    string(APPEND found "\n  ${relative} (${room}/) includes ${name} of ${room_of_${name}}/")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(found)
    message(FATAL_ERROR "A room of the engine includes a header of a room above it:${found}")
endif()
message(STATUS "Every room of the engine includes only its own headers and those of the rooms below it")
