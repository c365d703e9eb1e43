# Cross-compiles for Windows x64 with Debian's MinGW-w64 (posix threads, so std::thread works).
# The libraries come from the cache that scripts/windows/deps.sh fills (SFX_WIN_CACHE moves it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(SFX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SFX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SFX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SFX_MINGW_TRIPLE}-windres)

if(DEFINED ENV{SFX_WIN_CACHE})
  set(SFX_WIN_PREFIX $ENV{SFX_WIN_CACHE}/prefix)
else()
  set(SFX_WIN_PREFIX /var/cache/sfx-harvester/win64/prefix)
endif()

# Only the cross prefixes are searched, so the host's Linux libraries are never picked.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SFX_MINGW_TRIPLE} ${SFX_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${SFX_WIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
