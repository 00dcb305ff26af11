# Warnings as an interface target that every library of ours links.
add_library(tirelo_warnings INTERFACE)
target_compile_options(tirelo_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion
  # Designated initializers that leave fields at their defaults are how frames are written.
  -Wno-missing-field-initializers)
option(TIRELO_WARNINGS_AS_ERRORS "Fail the build on a compiler warning" OFF)
if(TIRELO_WARNINGS_AS_ERRORS)
  target_compile_options(tirelo_warnings INTERFACE -Werror)
endif()

# The libraries go into the program's commands module (a shared object) as well as into the
# executables: position-independent code, whose symbols stay inside the module but its entry.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(TIRELO_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined or thread")
if(TIRELO_SANITIZE)
  add_compile_options(-fsanitize=${TIRELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TIRELO_SANITIZE})
endif()
