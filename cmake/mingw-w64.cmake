# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads),
# linked statically so the .exe needs no DLL beside it. The libraries come
# from the prefix that scripts/build-windows-deps.sh fills (yaml-cpp, fmt,
# GoogleTest built for Windows; links to Debian's header-only libraries).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_quorvant_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_quorvant_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quorvant_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_quorvant_triple}-windres)

# The dependency prefix: QUORVANT_WINDOWS_DEPS (cache or environment), else
# the user's cache folder.
if(NOT QUORVANT_WINDOWS_DEPS)
  if(DEFINED ENV{QUORVANT_WINDOWS_DEPS})
    set(QUORVANT_WINDOWS_DEPS "$ENV{QUORVANT_WINDOWS_DEPS}")
  else()
    set(QUORVANT_WINDOWS_DEPS "$ENV{HOME}/.cache/quorvant-windows")
  endif()
endif()
set(QUORVANT_WINDOWS_PREFIX "${QUORVANT_WINDOWS_DEPS}/prefix")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANT_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_quorvant_triple} ${QUORVANT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level (Asio asks for one); no min/max macros from
# <windows.h>; big object files, since Asio and Beast overflow the default
# section count of COFF. This GCC's -Wrestrict reports std::string
# assignments that cannot overlap (GCC bug 105329), so it is off here.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DNOMINMAX -Wa,-mbig-obj -Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
