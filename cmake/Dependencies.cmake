# Every dependency comes from a Debian package; nothing is vendored.
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
# XML: the NAS replies are read with expat's push parser; TinyXML only in the benchmarks, as the
# parse the reader is measured against.
find_package(EXPAT REQUIRED)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
# RapidJSON reads the 3.0 NAS replies as they stream past (its SAX reader; header only, and its
# Debian config names only the include folder).
find_package(RapidJSON 1.1 REQUIRED CONFIG)
add_library(trevlo_rapidjson INTERFACE)
target_include_directories(trevlo_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
# SMB: the check of a NAS share's credentials (the GUI only).
pkg_check_modules(SMBCLIENT REQUIRED IMPORTED_TARGET smbclient)

# The Debian library is built with its STL interface switched on; the headers must agree.
add_library(trevlo_tinyxml INTERFACE)
target_link_libraries(trevlo_tinyxml INTERFACE PkgConfig::TINYXML)
target_compile_definitions(trevlo_tinyxml INTERFACE TIXML_USE_STL)

# wxWidgets: one interface target per set of components, so the server links only base and net
# while the GUI links the toolkit too.
function(trevlo_wx_target name)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  # No wxString turns into a narrow `const char*` unasked: that conversion goes through the C
  # library's locale and gives nothing for a text it cannot say (a German label in a C locale),
  # so a translated text handed on that way vanished from its widget. Every narrow text is
  # asked for in the encoding it needs (utf8_str, ToUTF8).
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS} wxNO_UNSAFE_WXSTRING_CONV)
  # Two wxStrings are ordered by their text, never by their buffers' addresses (see the header).
  # The precompiled header holds it where there is one; a forced include before it would keep
  # the compiler from using it.
  if(NOT TREVLO_PCH OR TREVLO_FUZZ)
    target_compile_options(${name} INTERFACE
      "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/WxStringOrder.h")
  endif()
  target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()
trevlo_wx_target(trevlo_wx_base base net)

if(TREVLO_TESTS OR TREVLO_FUZZ)
  find_package(GTest REQUIRED)
endif()
if(TREVLO_BENCH AND NOT TREVLO_FUZZ)
  find_package(benchmark REQUIRED)
  # simdjson's On-Demand reader is timed beside RapidJSON's, as the choice of the reply reader.
  find_package(simdjson REQUIRED CONFIG)
endif()
