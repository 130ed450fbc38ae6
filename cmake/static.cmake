# The release build (preset "release", made by scripts/release): one binary
# that needs nothing at run time but a Linux kernel (3.2 or later), so that it
# runs on every x86-64 Linux whatever its C library, and one package that
# installs on every Debian and Ubuntu.
#
# Everything is linked statically into a position-independent executable
# (static-pie, so the address space is still randomised): the C++ runtime,
# glibc, fmt in its header-only form, and the static archives Debian ships of
# utf8proc and zlib. Debian ships no static libzip, so libzip is built here
# from its Debian source package (QUARVEL_LIBZIP_SOURCE: the unpacked source,
# Debian's patches applied, which scripts/release fetches with apt-get
# source), as a static archive with the same flags. quarvel only writes zip
# files (the starter kit, deflated), so that libzip is built without bzip2,
# lzma and encryption, and needs zlib alone.
#
# Linking glibc statically rather than dynamically is what makes "glibc 2.31
# at most" hold with this compiler: GCC 12's own static runtime, built against
# the glibc it came with (2.36), calls _dl_find_object (2.35), arc4random
# (2.36) and the pthread symbols of 2.34, which no older glibc has. quarvel
# calls nothing that glibc can only give through a shared object (no NSS
# look-up of users, hosts or groups, no iconv, no locale but "C").
#
# The copyright files of those libraries go along as THIRD-PARTY in the
# documentation folder.
#
# Compiled with Debian's hardening flags (dpkg-buildflags with
# hardening=+all): _FORTIFY_SOURCE=2, -fstack-protector-strong, format
# checks, PIE, and linked with relro and bindnow; stripped. Reproducible:
# no build path reaches the binary (-ffile-prefix-map for the source and the
# build folder), nothing reads the clock, and the commit is QUARVEL_COMMIT.
set(QUARVEL_LIBZIP_SOURCE "" CACHE PATH "the unpacked Debian source package of libzip")
if(NOT EXISTS "${QUARVEL_LIBZIP_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "QUARVEL_STATIC needs QUARVEL_LIBZIP_SOURCE, the unpacked Debian source "
                      "package of libzip (scripts/release fetches it); got '${QUARVEL_LIBZIP_SOURCE}'")
endif()

set(QUARVEL_HARDENING -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security -fPIE)
# The last map given is tried first: the build folder, which may lie inside
# the source tree, before the source tree.
set(QUARVEL_PREFIX_MAPS -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
add_compile_options(${QUARVEL_HARDENING} ${QUARVEL_PREFIX_MAPS})
add_link_options(-static-pie -Wl,-z,relro -Wl,-z,now -s)

include(ExternalProject)
set(zip_prefix ${CMAKE_BINARY_DIR}/libzip)
list(JOIN QUARVEL_HARDENING " " zip_flags)
string(APPEND zip_flags " -O2 -ffile-prefix-map=${QUARVEL_LIBZIP_SOURCE}=libzip"
                        " -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
ExternalProject_Add(libzip_static
  SOURCE_DIR ${QUARVEL_LIBZIP_SOURCE}
  BINARY_DIR ${CMAKE_BINARY_DIR}/libzip-build
  INSTALL_DIR ${zip_prefix}
  CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=${zip_flags}"
             -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib
             -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF
             -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
             -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
             -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
             -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  BUILD_BYPRODUCTS ${zip_prefix}/lib/libzip.a)
file(MAKE_DIRECTORY ${zip_prefix}/include)

find_library(QUARVEL_Z_STATIC libz.a REQUIRED)
find_library(QUARVEL_UTF8PROC_STATIC libutf8proc.a REQUIRED)
find_path(QUARVEL_UTF8PROC_INCLUDE utf8proc.h REQUIRED)

add_library(quarvel_zip STATIC IMPORTED)
set_target_properties(quarvel_zip PROPERTIES
  IMPORTED_LOCATION ${zip_prefix}/lib/libzip.a
  INTERFACE_INCLUDE_DIRECTORIES ${zip_prefix}/include
  INTERFACE_LINK_LIBRARIES ${QUARVEL_Z_STATIC})
add_dependencies(quarvel_zip libzip_static)
add_library(quarvel_utf8proc STATIC IMPORTED)
set_target_properties(quarvel_utf8proc PROPERTIES
  IMPORTED_LOCATION ${QUARVEL_UTF8PROC_STATIC}
  INTERFACE_INCLUDE_DIRECTORIES ${QUARVEL_UTF8PROC_INCLUDE})
set(QUARVEL_LIBRARIES fmt::fmt-header-only quarvel_utf8proc quarvel_zip)

# The notices of the libraries the binary holds, shipped beside it: each
# one's Debian copyright file (libzip's from its source package).
string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
set(QUARVEL_THIRD_PARTY ${CMAKE_BINARY_DIR}/generated/THIRD-PARTY)
string(CONCAT notices "The release binary of quarvel holds the following libraries, linked statically.\n"
            "Each one's copyright and licence follow, as Debian ships them.\n")
foreach(entry IN ITEMS "libzip|${QUARVEL_LIBZIP_SOURCE}/debian/copyright"
                       "utf8proc|/usr/share/doc/libutf8proc-dev/copyright"
                       "fmt|/usr/share/doc/libfmt-dev/copyright"
                       "JSON for Modern C++|/usr/share/doc/nlohmann-json3-dev/copyright"
                       "zlib|/usr/share/doc/zlib1g-dev/copyright"
                       "GNU C Library|/usr/share/doc/libc6-dev/copyright"
                       "GCC runtime libraries|/usr/share/doc/libstdc++-${gcc_major}-dev/copyright")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 library)
  list(GET entry 1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no copyright file for ${library}: ${file}")
  endif()
  file(READ "${file}" text)
  string(APPEND notices "\n==== ${library} ====\n\n${text}")
endforeach()
file(WRITE ${QUARVEL_THIRD_PARTY}.tmp "${notices}")
file(COPY_FILE ${QUARVEL_THIRD_PARTY}.tmp ${QUARVEL_THIRD_PARTY} ONLY_IF_DIFFERENT)
file(REMOVE ${QUARVEL_THIRD_PARTY}.tmp)
