# cmake -DBIN=<folder> -DFOLDER=<folder> -DHEADER=<header> -DMAY=<folder>,... -DCHECK=<script>
#       -P ProbeInclude.cmake
# Runs the include check on a file of FOLDER that includes HEADER, with the folders a real
# library may use, in a tree of its own under BIN: the probe never enters the sources.
file(REMOVE_RECURSE ${BIN})
file(WRITE ${BIN}/${HEADER} "#pragma once\n")
file(WRITE ${BIN}/${FOLDER}/Probe.cpp "#include \"${HEADER}\"\n")
set(ROOT ${BIN})
include(${CHECK})
message("${FOLDER} may include ${HEADER}")
