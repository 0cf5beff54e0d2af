# SPDX-License-Identifier: MIT
# A build for another Debian architecture with Debian's cross compiler for it
# (crossbuild-essential-ARCH) and the libraries multiarch installs for it beside the native ones
# (libncurses-dev:ARCH, libgtest-dev:ARCH). The file that includes this one names the GNU triplet
# (VESK_CROSS_TRIPLET), the processor and the qemu-user-static emulator of that architecture.
#
# The tests run under the emulator with no prefix of its own (no -L): the programs find their
# loader and libraries where multiarch puts them, /usr/lib/TRIPLET, as they would on the board.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${VESK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VESK_CROSS_TRIPLET})
# The cross compiler's own files under /usr/TRIPLET, and the multiarch libraries and headers,
# which CMake finds under /usr with the library architecture above; never the native ones.
set(CMAKE_FIND_ROOT_PATH /usr/${VESK_CROSS_TRIPLET} /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(VESK_CROSS_EMULATOR ${VESK_CROSS_EMULATOR_NAME})
if(VESK_CROSS_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_CROSS_EMULATOR})
endif()
# The strip and objcopy of the target's binutils, for the package.
set(CMAKE_STRIP ${VESK_CROSS_TRIPLET}-strip)
set(CMAKE_OBJCOPY ${VESK_CROSS_TRIPLET}-objcopy)
