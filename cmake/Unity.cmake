# Each target's sources are compiled several at a time as one file (CMake's unity build). Most of
# a file's compile went to what every file repeats: loading the precompiled header of a hundred
# megabytes and more, and instantiating and emitting the same templates (GoogleTest's, wx's, the
# standard library's). Once per batch instead of once per file, the sanitizer build on two
# processors takes about 12 minutes instead of 20.
#
# A file that defines, for itself alone, a name that another file of its target defines too (in
# an unnamed namespace, where each file may) is compiled on its own: the list below names them,
# by target (at the end of the top CMakeLists.txt, once every target is made). A new clash shows
# as a redefinition when the batch is compiled; add the file there.
set(CMAKE_UNITY_BUILD ON)

# GCC warns of a type without linkage (a fixture in an unnamed namespace) that a class of another
# file takes as its base, which in a header would be a fault; in a batch every file is included,
# and each test's class is made from its own file's fixture.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

function(trevlo_compile_alone target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(file ${ARGN})
    set_source_files_properties(${dir}/${file} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
