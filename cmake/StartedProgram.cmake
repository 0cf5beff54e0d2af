# SPDX-License-Identifier: MIT
# How a test or the bench starts a built program: by its own path, or, in a build for another
# machine that runs its tests under an emulator (CMAKE_CROSSCOMPILING_EMULATOR), through that
# emulator. A test may then start it directly, through a shell or in tmux, and no kernel handler
# for the other machine's programs is needed.

# The emulator as the start of a shell command, each word quoted; empty in a native build.
function(vesk_emulator_command variable)
    set(command "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        string(APPEND command "'${word}' ")
    endforeach()
    set(${variable} "${command}" PARENT_SCOPE)
endfunction()

# The path that starts the target: its own, or a script of the same name in `folder` that hands
# it to the emulator.
function(vesk_started_program variable target folder)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        set(${variable} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
        return()
    endif()
    vesk_emulator_command(emulator)
    set(script "${folder}/$<TARGET_FILE_NAME:${target}>")
    file(GENERATE OUTPUT "${script}"
         CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set(${variable} "${script}" PARENT_SCOPE)
endfunction()
