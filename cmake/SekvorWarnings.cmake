option(SEKVOR_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

# Every target of ours calls this; third-party code keeps its own flags.
function(sekvor_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(SEKVOR_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
