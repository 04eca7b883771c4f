#!/usr/bin/env bash
# Builds the libraries of the Windows cross build into a cached prefix:
#   - yaml-cpp, fmt and zstd from Debian's source packages (apt-get source),
#   - GoogleTest and GoogleMock from the source Debian's googletest ships,
#   - Boost.URL compiled once from Debian's headers,
#   - links to Debian's header-only libraries (nlohmann json, Boost, date),
#     with small CMake package files for them.
# The prefix lives in $QUORVANT_WINDOWS_DEPS (default ~/.cache/quorvant-windows);
# each piece is built once and skipped while its stamp matches, so a warm run
# takes a second. Needs scripts/install-windows-deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

deps=${QUORVANT_WINDOWS_DEPS:-$HOME/.cache/quorvant-windows}
prefix=$deps/prefix
toolchain=$repo/cmake/mingw-w64.cmake
jobs=${QUORVANT_JOBS:-2}
mkdir -p "$deps/src" "$deps/build" "$prefix/include" "$prefix/lib/cmake" "$prefix/.stamps"
export QUORVANT_WINDOWS_DEPS=$deps

compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo none)

# True when piece $1 was built with recipe $2 already.
is_current() { [[ -f $prefix/.stamps/$1 && $(cat "$prefix/.stamps/$1") == "$2" ]]; }
mark_current() { echo "$2" >"$prefix/.stamps/$1"; }

# Configures, builds and installs the CMake project in $2 as piece $1.
cmake_install() {
  local name=$1 source=$2
  shift 2
  local build=$deps/build/$name
  rm -rf "$build"
  if ! {
    cmake -S "$source" -B "$build" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" &&
      cmake --build "$build" -j "$jobs" && cmake --install "$build"
  } >"$build.log" 2>&1; then
    tail -30 "$build.log" >&2
    echo "building $name for Windows failed; the whole log: $build.log" >&2
    return 1
  fi
}

# Unpacks Debian's source package $1 under src/ (once) and prints its folder.
debian_source() {
  local package=$1 version
  version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | head -1)
  [[ -n $version ]] || { echo "no source package $package (deb-src entries missing?)" >&2; return 1; }
  local upstream=${version#*:}
  upstream=${upstream%-*}
  local folder=$deps/src/$package-$upstream
  if [[ ! -d $folder ]]; then
    (cd "$deps/src" && apt-get source -qq "$package=$version" >/dev/null 2>&1) ||
      { echo "apt-get source $package failed" >&2; return 1; }
  fi
  [[ -d $folder ]] || folder=$(ls -d "$deps/src/$package"-*/ | head -1)
  echo "${folder%/}"
}

header_links() {
  local name
  for name in nlohmann boost date; do
    [[ -d /usr/include/$name ]] || { echo "/usr/include/$name is missing" >&2; return 1; }
    ln -sfn "/usr/include/$name" "$prefix/include/$name"
  done
}

package_files() {
  local recipe="packages-1"
  is_current packages "$recipe" && return 0
  mkdir -p "$prefix/lib/cmake/nlohmann_json" "$prefix/lib/cmake/Boost-1.81.0"
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'EOF'
# Debian's nlohmann json headers, linked into this prefix.
get_filename_component(_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include")
endif()
set(nlohmann_json_FOUND TRUE)
EOF
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<'EOF'
set(PACKAGE_VERSION 3.11.2)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
EOF
  cat >"$prefix/lib/cmake/Boost-1.81.0/BoostConfig.cmake" <<'EOF'
# Debian's Boost headers, linked into this prefix, and Boost.URL compiled
# once from them.
get_filename_component(_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include")
  add_library(Boost::boost INTERFACE IMPORTED)
  set_target_properties(Boost::boost PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
  add_library(Boost::url STATIC IMPORTED)
  set_target_properties(Boost::url PROPERTIES
    IMPORTED_LOCATION "${_prefix}/lib/libboost_url.a"
    INTERFACE_LINK_LIBRARIES Boost::headers)
endif()
set(Boost_FOUND TRUE)
set(Boost_url_FOUND TRUE)
set(Boost_VERSION 1.81.0)
set(Boost_INCLUDE_DIRS "${_prefix}/include")
EOF
  cat >"$prefix/lib/cmake/Boost-1.81.0/BoostConfigVersion.cmake" <<'EOF'
set(PACKAGE_VERSION 1.81.0)
if(PACKAGE_FIND_VERSION VERSION_LESS_EQUAL PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
EOF
  mark_current packages "$recipe"
}

boost_url() {
  local recipe="boost-url-1 $compiler_version $(dpkg-query -W -f='${Version}' libboost1.81-dev)"
  is_current boost-url "$recipe" && return 0
  echo "Building Boost.URL for Windows"
  local work=$deps/build/boost-url
  rm -rf "$work" && mkdir -p "$work"
  echo '#include <boost/url/src.hpp>' >"$work/url.cpp"
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -D_WIN32_WINNT=0x0A00 -DNOMINMAX -Wa,-mbig-obj \
    -I"$prefix/include" -c "$work/url.cpp" -o "$work/url.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libboost_url.a" "$work/url.o"
  mark_current boost-url "$recipe"
}

fmt() {
  local source
  source=$(debian_source fmtlib)
  local recipe="fmt-1 $compiler_version ${source##*/}"
  is_current fmt "$recipe" && return 0
  echo "Building fmt for Windows from ${source##*/}"
  cmake_install fmt "$source" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
  mark_current fmt "$recipe"
}

yaml_cpp() {
  local source
  source=$(debian_source yaml-cpp)
  local recipe="yaml-cpp-1 $compiler_version ${source##*/}"
  is_current yaml-cpp "$recipe" && return 0
  echo "Building yaml-cpp for Windows from ${source##*/}"
  cmake_install yaml-cpp "$source" -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
    -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
  mark_current yaml-cpp "$recipe"
}

zstd() {
  local source
  source=$(debian_source libzstd)
  local recipe="zstd-1 $compiler_version ${source##*/}"
  is_current zstd "$recipe" && return 0
  echo "Building zstd for Windows from ${source##*/}"
  # The library alone, static, single-threaded (the recorder has a thread of its own).
  cmake_install zstd "$source/build/cmake" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_MULTITHREAD_SUPPORT=OFF \
    -DZSTD_LEGACY_SUPPORT=OFF
  mark_current zstd "$recipe"
}

googletest() {
  local recipe="googletest-1 $compiler_version $(dpkg-query -W -f='${Version}' googletest)"
  is_current googletest "$recipe" && return 0
  echo "Building GoogleTest for Windows from /usr/src/googletest"
  cmake_install googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  mark_current googletest "$recipe"
}

header_links
package_files
boost_url
fmt
yaml_cpp
zstd
googletest
echo "Windows libraries ready in $prefix"
