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

# trevlo_layer(<target> FOLDER <folder> [PARTS <subfolders>...] [STATIC | EXECUTABLE]
#              [SOURCES <files>...] USES <targets>...)
# Makes <target> from the .cpp files of <folder> and of its PARTS (or SOURCES), links it to
# USES, and lets its files include the headers of <folder>, of its parts, of the folders USES
# declare, and of what those use. A part is a subfolder (relative to <folder>) whose files
# belong to the same library: they and the folder's files may include each other.
# A used library that is not a layer (wxWidgets, an imported package) adds no folder.
function(trevlo_layer target)
  cmake_parse_arguments(L "EXECUTABLE" "FOLDER" "SOURCES;USES;PARTS" ${ARGN})
  set(own ${L_FOLDER})
  foreach(part ${L_PARTS})
    list(APPEND own ${L_FOLDER}/${part})
  endforeach()
  if(NOT L_SOURCES)
    foreach(folder ${own})
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
      list(APPEND L_SOURCES ${found})
    endforeach()
  endif()
  if(L_EXECUTABLE)
    add_executable(${target} ${L_SOURCES})
    set(scope PRIVATE)
  else()
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    set(scope PUBLIC)
  endif()

  set(folders ${own})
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

  # The check, rerun whenever a file of the folder changes; one per folder of the library.
  string(REPLACE ";" "," may "${folders}")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckIncludes.cmake)
  set(stamps "")
  foreach(folder ${own})
    file(GLOB files CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    string(MAKE_C_IDENTIFIER "${folder}" tag)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.${tag}.includes-checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DFOLDER=${folder}
              -DMAY=${may} -DSTAMP=${stamp} -P ${script}
      DEPENDS ${files} ${script} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TreeIncludes.cmake
      COMMENT "Checking what ${folder} includes"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(${target}_includes DEPENDS ${stamps})
  add_dependencies(${target} ${target}_includes)
endfunction()
