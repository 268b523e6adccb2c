# What the Linux cross builds share, with Debian's cross compilers
# (g++-TRIPLET) and their C library under /usr/TRIPLET. The toolchain file
# of a processor sets CMAKE_SYSTEM_PROCESSOR and includes this one.
#
# The tests run under qemu-user (Debian's qemu-user), which loads the
# programs' shared libraries from that same directory: CTest starts every
# test program through CMAKE_CROSSCOMPILING_EMULATOR, and the end-to-end
# tests start the ReadZemlo they check through it too.
set(CMAKE_SYSTEM_NAME Linux)
set(readzemlo_triplet ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${readzemlo_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${readzemlo_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${readzemlo_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${readzemlo_triplet})
