# Cross build for IBM Z (s390x, big-endian) with Debian's cross compiler, so
# that the core's tests run on a processor whose byte order is not the
# file formats'. Tests run under qemu-s390x.
#
# Debian's s390x libraries do not install beside the amd64 ones: the security
# archive carries no s390x build of the C library, so libc6:s390x lags behind
# libc6:amd64 and apt refuses it. The libraries the core links (MPFR, GMP,
# libUEMF) are instead unpacked from their packages into a sysroot, by default
# `sysroot/` in the build folder (scripts/test.sh makes it; see there). The C
# and C++ libraries, loader included, are the cross compiler's own, at build
# and at run time, so that loader and C library are always of one build.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake -DVELMORA_CORE_ONLY=ON \
#         [-DVELMORA_S390X_SYSROOT=<dir>]
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

if(NOT VELMORA_S390X_SYSROOT)
  set(VELMORA_S390X_SYSROOT "${CMAKE_BINARY_DIR}/sysroot")
endif()
set(VELMORA_S390X_SYSROOT "${VELMORA_S390X_SYSROOT}" CACHE PATH "Unpacked s390x packages of MPFR, GMP and libUEMF")
# The checks CMake compiles in scratch projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_S390X_SYSROOT)
set(velmora_s390x_libdir "${VELMORA_S390X_SYSROOT}/usr/lib/s390x-linux-gnu")

# The cross compiler's C library lives under /usr/s390x-linux-gnu; the
# emulator loads it from there, and the unpacked libraries through the
# programs' run path.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH "${VELMORA_S390X_SYSROOT}" /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# gmp.h, which mpfr.h includes, is in the multiarch include folder.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${VELMORA_S390X_SYSROOT}/usr/include/s390x-linux-gnu")
# An old-style run path (DT_RPATH), which unlike DT_RUNPATH also serves the
# libraries' own dependencies: MPFR's GMP.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${velmora_s390x_libdir} -Wl,-rpath,${velmora_s390x_libdir} -Wl,--disable-new-dtags")
set(ENV{PKG_CONFIG_LIBDIR} "${velmora_s390x_libdir}/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VELMORA_S390X_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")
