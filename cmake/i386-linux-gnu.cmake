# Debian 12 i386 from an amd64 Debian 12: the cross compilers of
# crossbuild-essential-i386 and the i386 libraries of the multiarch tree.
# The target is the chip's own boards, Pentium II class (i686: MMX and CMOV,
# no SSE), so floating point is x87: -march=i686 below, and Debian's i386
# compiler, which defaults to x87 arithmetic.
# Qt 5's moc, uic and rcc are the amd64 ones (qtbase5-dev-tools is
# Multi-Arch: foreign, so one build serves both; the i386 package could not
# be installed beside it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_FLAGS_INIT "-march=i686")
set(CMAKE_CXX_FLAGS_INIT "-march=i686")
# The i386 libraries live in the same root, under their multiarch folders;
# programs (moc, pkg-config, cpack's helpers) are the machine's own.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# i386 programs run on an amd64 kernel as they are: tests run natively.
