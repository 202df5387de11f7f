# The include check (RUZU_INCLUDE_CHECK): every unit of our libraries and programs other than the test
# programs and benchmarks is compiled on its own, without precompiled headers and outside any unity
# batch, so that a unit that compiles only on what a shared header or another unit of its batch
# brings along fails the build. The build that asks for it (CI's sanitizer build) compiles these
# targets so and nothing else: each unit is compiled once, and that compile is the check. Parsing each
# unit once more beside a batched build cost as much as compiling it alone (the headers are the
# work, and a precompiled header cannot take them without hiding what a unit fails to include), and
# the batches on top.
# ruzu_apply_build_speed (cmake/BuildSpeed.cmake) gives the marked targets neither.
function(ruzu_include_check_of target)
  set_target_properties(${target} PROPERTIES
    RUZU_UNITS_ALONE ON
    DISABLE_PRECOMPILE_HEADERS ON
    UNITY_BUILD OFF)
endfunction()

# Marks every library and program of ours below the project, the fuzz targets among them; test
# programs, benchmarks and the targets that make the shared precompiled headers are left out. Called
# once all folders have declared their targets, before ruzu_apply_build_speed.
function(ruzu_add_include_checks)
  ruzu_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR t MATCHES "(_tests$|^bench_|^ruzu_pch_)")
      continue()
    endif()
    ruzu_include_check_of(${t})
  endforeach()
endfunction()
