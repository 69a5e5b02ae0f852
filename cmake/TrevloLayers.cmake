# Folders as layers. Each folder is a library that may use only libraries made before it, so a
# cycle between folders cannot be written down: naming a library that comes later stops the
# configure step. A static library links even with symbols missing, and a header-only use (an
# inline function, a class's layout) needs no symbol at all, so the build also reads every
# include line of the folder and fails when one names a header of a folder the library may not
# use, before anything of that library compiles.

# Declares the folders (relative to the source root) whose headers a library made elsewhere
# brings with it, for the layers above that use it.
function(trevlo_declare_layer target)
  set_property(TARGET ${target} PROPERTY TREVLO_LAYER_FOLDERS ${ARGN})
endfunction()

# trevlo_layer(<target> FOLDER <folder> [STATIC | EXECUTABLE] [SOURCES <files>...]
#              USES <targets>...)
# Makes <target> from the .cpp files of <folder> (or SOURCES), links it to USES, and lets its
# files include the headers of <folder>, of the folders USES declare, and of what those use.
# A used library that is not a layer (wxWidgets, an imported package) adds no folder.
function(trevlo_layer target)
  cmake_parse_arguments(L "EXECUTABLE" "FOLDER" "SOURCES;USES" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_FOLDER}/*.cpp)
  endif()
  if(L_EXECUTABLE)
    add_executable(${target} ${L_SOURCES})
    set(scope PRIVATE)
  else()
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    set(scope PUBLIC)
  endif()

  set(folders ${L_FOLDER})
  foreach(use ${L_USES})
    if(NOT TARGET ${use})
      message(FATAL_ERROR "${target} (${L_FOLDER}) uses ${use}, which is not made before it: "
                          "a folder may use only the layers below it")
    endif()
    get_target_property(below ${use} TREVLO_LAYER_FOLDERS)
    if(below)
      list(APPEND folders ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  target_link_libraries(${target} ${scope} ${L_USES})
  if(NOT L_EXECUTABLE)
    set_property(TARGET ${target} PROPERTY TREVLO_LAYER_FOLDERS ${folders})
  endif()

  # The check, rerun whenever a file of the folder changes.
  file(GLOB files CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${L_FOLDER}/*.h ${CMAKE_SOURCE_DIR}/${L_FOLDER}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  string(REPLACE ";" "," may "${folders}")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckIncludes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DFOLDER=${L_FOLDER}
            -DMAY=${may} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Checking what ${L_FOLDER} includes"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
