# SPDX-License-Identifier: MIT
# 32-bit ARM with hardware floating point, Debian's armhf.
set(VESK_CROSS_ARCHITECTURE armhf)
set(VESK_CROSS_TRIPLET arm-linux-gnueabihf)
set(VESK_CROSS_EMULATOR_NAME qemu-arm-static)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
