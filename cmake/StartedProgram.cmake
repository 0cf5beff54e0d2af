# SPDX-License-Identifier: MIT
# How a test or the bench starts a built program: by its own path, or, in a build for another
# machine that runs its tests under an emulator (CMAKE_CROSSCOMPILING_EMULATOR), by a script in
# `folder` of the same name that hands it to that emulator. A test may then start it directly,
# through a shell or in tmux, and no kernel handler for the other machine's programs is needed.
function(vesk_started_program variable target folder)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        set(${variable} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
        return()
    endif()
    set(emulator "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        string(APPEND emulator "'${word}' ")
    endforeach()
    set(script "${folder}/$<TARGET_FILE_NAME:${target}>")
    file(GENERATE OUTPUT "${script}"
         CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set(${variable} "${script}" PARENT_SCOPE)
endfunction()
