# What both Windows toolchains share; the including file sets mingw_triple and
# CMAKE_SYSTEM_PROCESSOR. Debian's mingw-w64, the posix thread variant (the
# win32 one has no std::thread or std::mutex). Programs link the C++ and GCC
# runtimes statically, so they need no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 SP1 is the oldest system served: the headers then declare nothing
# newer, so a newer function can only be reached through GetProcAddress.
set(pelvar_windows_version "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
# Kept in front of flags given on the command line (-DCMAKE_C_FLAGS_INIT),
# once, however often this file is read.
foreach(language C CXX RC)
  string(FIND "${CMAKE_${language}_FLAGS_INIT}" "${pelvar_windows_version}" present)
  if(present EQUAL -1)
    set(CMAKE_${language}_FLAGS_INIT "${pelvar_windows_version} ${CMAKE_${language}_FLAGS_INIT}")
  endif()
endforeach()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
