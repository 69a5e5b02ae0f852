# cmake -DROOT=<source root> -DFOLDER=<folder> -DMAY=<folder>,<folder>... [-DSTAMP=<file>]
#       -P CheckIncludes.cmake
# Fails, naming each file and line, when a header or source file directly in ROOT/FOLDER
# includes a header of the source tree that lies outside FOLDER and outside every folder of MAY.
# A folder's subfolders are not part of it: a subfolder is a part or a layer of its own, and is
# allowed only when it is listed. Includes that are not files of the source tree (the toolkit's,
# the system's) are not this check's business. Touches STAMP when all is well.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT FOLDER)
  message(FATAL_ERROR "CheckIncludes.cmake needs ROOT and FOLDER")
endif()
get_filename_component(ROOT ${ROOT} ABSOLUTE)
string(REPLACE "," ";" may "${MAY}")
list(APPEND may ${FOLDER})
include(${CMAKE_CURRENT_LIST_DIR}/TreeIncludes.cmake)

file(GLOB files LIST_DIRECTORIES false ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
list(SORT files)
set(wrong "")
foreach(file ${files})
  trevlo_tree_includes(${ROOT} ${file} headers)
  foreach(header ${headers})
    get_filename_component(folder ${header} DIRECTORY)
    if(NOT folder IN_LIST may)
      file(RELATIVE_PATH name ${ROOT} ${file})
      string(APPEND wrong "\n  ${name} includes ${header}")
    endif()
  endforeach()
endforeach()

if(wrong)
  string(REPLACE ";" ", " list "${may}")
  message(FATAL_ERROR "${FOLDER} may include only headers of ${list}:${wrong}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
