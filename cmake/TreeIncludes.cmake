# trevlo_tree_includes(<root> <file> <out>): the headers of the source tree under <root> that
# <file> includes, as the project writes them (from the source root: "App/Core/X.h"), in the
# order of their lines. Includes that are not files of the tree (the toolkit's, the system's)
# are left out.
function(trevlo_tree_includes root file out)
  set(headers "")
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    if(EXISTS ${root}/${header} AND NOT IS_DIRECTORY ${root}/${header})
      list(APPEND headers ${header})
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
