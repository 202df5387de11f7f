# Settings every target of ours shares: warnings (errors under GCC), no implicit byte-to-QString
# casts, sanitizers on request.
function(ruzu_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(RUZU_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  if(RUZU_SANITIZE)
    # Undefined behaviour stops the test that meets it instead of printing and running on.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The widget sub-folder of a library: skipped by the core-only build, which has no Qt Widgets.
function(ruzu_add_widgets dir)
  if(NOT RUZU_CORE_ONLY)
    add_subdirectory(${dir})
  endif()
endfunction()
