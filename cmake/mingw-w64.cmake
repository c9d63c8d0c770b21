# Cross-build for 64-bit Windows (x64). Test programs run under Wine through
# scripts/wine-run.
set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Every test program runs in one throwaway Wine prefix of this build tree,
# which reports Windows 7, the oldest system served.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;--prefix;${CMAKE_BINARY_DIR}/wine-prefix;--windows-version;win7)
