# Cross-build for 32-bit Windows (x86). Its test programs are built but not
# run here: a 64-bit Wine on a kernel without 32-bit support cannot run them.
set(mingw_triple i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
