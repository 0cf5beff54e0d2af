# SPDX-License-Identifier: MIT
# 64-bit ARM, Debian's arm64.
set(VESK_CROSS_ARCHITECTURE arm64)
set(VESK_CROSS_TRIPLET aarch64-linux-gnu)
set(VESK_CROSS_EMULATOR_NAME qemu-aarch64-static)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
