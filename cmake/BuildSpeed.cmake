# Build speed without changing what is built: precompiled headers, unity builds and unoptimised code
# of test programs, applied to every target of ours after all folders have declared theirs.
#
# - Precompiled headers (RUZU_PCH): the standard and Qt headers nearly every unit includes, plus Qt
#   Widgets for targets that link it, GoogleTest for test programs and Google Benchmark for
#   benchmarks. A header is made once per header set and set of flags and shared by all targets
#   that compile with them (REUSE_FROM), since making one costs as much as compiling several units:
#   a small object library ruzu_pch_<n> per group makes it, so no target waits for another one of
#   ours to be built. The flags that count are the ones the compilers check when they load a
#   header (optimisation level, sanitizers, position-independent code, macros) and those that
#   change what the headers resolve to: the target's options, standard and include directories,
#   the macros of Qt, the C and C++ libraries, GoogleTest and Google Benchmark, and what the
#   imported libraries it links pass on. Our own macros (RUZU_TEST_LIBRARY, paths of helpers) and
#   the folder paths Qt Test defines are left out: the headers never look at them. Every target
#   that loads a header gets -Werror=invalid-pch, so that GCC fails instead of quietly compiling
#   without it when a header does not fit; Clang refuses such a header on its own. Shared and
#   module libraries and targets with POSITION_INDEPENDENT_CODE set keep a header of their own.
#   A header is made only for at least RUZU_PCH_MIN_UNITS units (a unity batch counting once):
#   making one costs GCC as much as parsing its headers in five units, and loading it saves each
#   unit only that parse, so a program of one or two units (the program's main, a tool, a small
#   test program) compiles faster on the headers themselves.
# - Unity builds (RUZU_UNITY): test programs compile their sources in batches. A new test file keeps
#   its file-local helpers in a namespace named after the file, so that two files of one batch never
#   collide; a file that cannot share a batch is listed in RUZU_UNITY_SKIP (scripts/unity-check.py
#   finds them). With RUZU_UNITY_LIBS the libraries are batched too, in smaller batches: compiled at
#   -O3, a batch takes about a third of the time of its units one by one, since the inline code of
#   the Qt and standard headers they share is compiled once. Their units keep file-local helpers in
#   unnamed namespaces, often under the same names; a unit whose helpers collide with another one's
#   is listed in RUZU_UNITY_LIB_SKIP and compiled alone.
# Both can hide a missing #include of a unit: configure with -DRUZU_PCH=OFF -DRUZU_UNITY=OFF
# -DRUZU_UNITY_LIBS=OFF to compile each unit on its own. The sanitizer build of CI compiles every
# unit of the libraries and programs on its own, without either (RUZU_INCLUDE_CHECK,
# cmake/IncludeCheck.cmake), so that a missing #include of such a unit fails CI; its test programs
# keep both. Helpers of two units of a batch that share a name fail to compile
# (scripts/unity-check.py finds them, for GCC and for Clang).
option(RUZU_PCH "Precompile the common standard, Qt and test headers" ON)
option(RUZU_PCH_LIBS "With RUZU_PCH, precompiled headers for libraries and programs too, not only for tests and benchmarks" ON)
option(RUZU_UNITY "Compile test programs as unity builds" ON)
set(RUZU_UNITY_BATCH 12 CACHE STRING "Sources per unity batch of a test program")
option(RUZU_UNITY_LIBS "Compile the libraries as unity builds" ON)
set(RUZU_UNITY_LIB_BATCH 8 CACHE STRING "Sources per unity batch of a library")
set(RUZU_PCH_MIN_UNITS 5 CACHE STRING "Units that must share a precompiled header before one is made")
set(RUZU_TEST_CODE_OPT -O0 CACHE STRING "Optimisation flag of the test programs' own code (empty: that of the build type)")
# The libraries a folder finds for itself (Qt Network, libpng) are seen by the whole tree, so that
# the flags they give the folder's targets can be read when the headers are shared out.
if(RUZU_PCH)
  set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
endif()
# Test sources that define helpers under the same names as others of their program: compiled alone.
set(RUZU_UNITY_SKIP
  FormatSettings_test.cpp
  OP.Fields_test.cpp
  RUZU.Proj.BQ.Dev.GAEB.XML.wpt_test.cpp
  RUZU.Proj.BQ.Dev.GAEB._90.Write_test.cpp
  UProject_test.cpp
  RUZU.Proj.BQ.Dev.GAEB._90.Bid_test.cpp
  UErrorLog_test.cpp
  UStLEdit_test.cpp
  UMain.Detail_test.cpp
  RUZU.Proj.BQ.Dev.Head_test.cpp
  RUZU.Proj.BQ.Dev.GAEB.XML.readbid_test.cpp
)

# Library units whose file-local helpers share names with those of another unit of their library.
set(RUZU_UNITY_LIB_SKIP
  Gaeb2000Layout.cpp
  Gaeb90Fields.cpp
  Gaeb90Layout.cpp
  MPREB1.cpp
  MPREB2.cpp
  MPREB3.cpp
  MPREB4.cpp
  PrintCommand.cpp
  RUZU.DB.Address.cpp
  RUZU.DB.Project.Room.cpp
  RUZU.DB.UserRules.Types.cpp
  RUZU.Lib.TextParams.DBD.cpp
  RUZU.Lib.TextParams.Std.cpp
  RUZU.Lib.Types.StL.cpp
  RUZU.Proj.BQ.Dev.GAEB.XML.textwrite.cpp
  RUZU.Proj.BQ.Dev.GAEB._2000.bid.cpp
  RUZU.Proj.BQ.Dev.GAEB._90.Bid.cpp
  RUZU.Proj.BQ.Dev.RTF.Long.Summary.cpp
  RUZU.Proj.BQ.Dev.RTF.Short.cpp
  RUZU.Proj.BQ.Dev.Verify.cpp
  UCommunication.cpp
  UItemDataMissing.cpp
  Utils.RTF.Hlp.cpp
  XmlTextsAhead.cpp
)

set(RUZU_PCH_CORE
  <algorithm> <array> <cstdint> <cstring> <functional> <limits> <map> <memory> <optional> <string>
  <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QString> <QStringList>)
set(RUZU_PCH_WIDGETS <QAction> <QApplication> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QWidget>)

# `target` compiled in unity batches of `batch` sources; the sources named in the list `skip_var`
# are compiled alone.
function(ruzu_unity target batch skip_var)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # A class in an unnamed namespace used by a class of its own file (a test fixture, a helper's
  # member): no fault, but GCC warns when the file is included into a batch. GCC limits the inlining
  # in a unit it counts as large, which a batch is and its units are not: left as it is, the DA XML
  # reader of a batched build ran 40 % slower. The limit is raised, so a batch inlines as its units.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage --param=large-unit-insns=1000000)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    if(name IN_LIST ${skip_var})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# One step of a walk over linked libraries: pops the first entry of the list `todo` into `t`, the
# target an alias stands for; `t` is empty when the entry was met before (list `seen`) or is no
# target.
macro(ruzu_walk_step todo seen t)
  list(POP_FRONT ${todo} ${t})
  if(${t} IN_LIST ${seen} OR NOT TARGET ${${t}})
    set(${t} "")
  else()
    list(APPEND ${seen} ${${t}})
    get_target_property(ruzu_walk_aliased ${${t}} ALIASED_TARGET)
    if(ruzu_walk_aliased)
      set(${t} ${ruzu_walk_aliased})
    endif()
  endif()
endmacro()

# True in `out` when `target` links `wanted`, directly or through targets of ours.
function(ruzu_links target wanted out)
  set(seen "")
  set(todo ${target})
  set(found FALSE)
  while(todo)
    ruzu_walk_step(todo seen t)
    if(NOT t)
      continue()
    endif()
    if(t STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(direct ${t} LINK_LIBRARIES)
    if(direct)
      foreach(l IN LISTS direct)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        list(APPEND todo ${l})
      endforeach()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ruzu_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ruzu_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The compile flags an imported library hands to its users, with those of the libraries it brings
# along: definitions, options, language features above our standard and include directories other
# than the compiler's own. Empty for a library that is only linked (zlib, libzip).
function(ruzu_imported_usage lib out)
  set(usage "")
  set(seen "")
  set(todo ${lib})
  while(todo)
    ruzu_walk_step(todo seen t)
    if(NOT t)
      continue()
    endif()
    foreach(prop INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
                 INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(values ${t} ${prop})
      if(NOT values)
        continue()
      endif()
      if(prop STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
        list(REMOVE_ITEM values ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
      elseif(prop STREQUAL "INTERFACE_COMPILE_FEATURES")
        foreach(feature IN LISTS values)
          if(feature MATCHES "^cxx_std_([0-9]+)$" AND CMAKE_MATCH_1 LESS_EQUAL CMAKE_CXX_STANDARD)
            list(REMOVE_ITEM values ${feature})
          endif()
        endforeach()
      endif()
      list(APPEND usage ${values})
    endforeach()
    get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(FILTER deps EXCLUDE REGEX "^\\$<LINK_ONLY:")
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} "${usage}" PARENT_SCOPE)
endfunction()

# Macros of the libraries the precompiled headers come from (Qt, the C and C++ libraries,
# GoogleTest, Google Benchmark) and generator expressions. The other definitions of a target are
# ours (RUZU_TEST_LIBRARY, paths of helper programs): no precompiled header looks at them.
set(RUZU_PCH_LIBRARY_MACROS "^(QT_|Q_|_|NDEBUG|GTEST_|BENCHMARK_|\\$<)")

# Appends the definitions, options and include directories `from` has in the three properties
# given to the lists `definitions`, `options` and `includes` of the caller.
macro(ruzu_pch_collect from definitions_property options_property includes_property)
  foreach(ruzu_pch_pair definitions:${definitions_property} options:${options_property}
                        includes:${includes_property})
    string(REPLACE ":" ";" ruzu_pch_pair ${ruzu_pch_pair})
    list(GET ruzu_pch_pair 0 ruzu_pch_var)
    list(GET ruzu_pch_pair 1 ruzu_pch_prop)
    get_target_property(ruzu_pch_values ${from} ${ruzu_pch_prop})
    if(ruzu_pch_values)
      list(APPEND ${ruzu_pch_var} ${ruzu_pch_values})
    endif()
  endforeach()
endmacro()

# The flags of `target` on which a precompiled header depends, as the variables <prefix>_imported
# (imported libraries whose flags it uses), <prefix>_definitions (library macros only),
# <prefix>_options, <prefix>_includes, <prefix>_features and <prefix>_key (all of them in one
# string). Flags come from the target itself and from what the libraries it links pass on.
# <prefix>_unknown names the linked libraries that cannot be seen from here or are chosen by a
# generator expression.
function(ruzu_pch_flags target prefix)
  set(imported "")
  set(definitions "")
  set(options "")
  set(includes "")
  ruzu_pch_collect(${target} COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
  set(unknown "")
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  list(FILTER todo EXCLUDE REGEX "^\\$<LINK_ONLY:")
  while(todo)
    list(GET todo 0 next)
    if(next MATCHES "^\\$<" OR (next MATCHES "::" AND NOT TARGET ${next}))
      list(APPEND unknown ${next})
    endif()
    ruzu_walk_step(todo seen t)
    if(NOT t)
      continue()
    endif()
    get_target_property(is_imported ${t} IMPORTED)
    if(is_imported)
      # Qt Test defines the source and build folder of the target that uses it: a shared header
      # cannot be made with them, and does not need them. Only what Qt Test brings along counts.
      get_target_property(own_definitions ${t} INTERFACE_COMPILE_DEFINITIONS)
      if(own_definitions MATCHES "\\$<TARGET_PROPERTY:")
        get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(FILTER deps EXCLUDE REGEX "^\\$<LINK_ONLY:")
          list(APPEND todo ${deps})
        endif()
        continue()
      endif()
      ruzu_imported_usage(${t} usage)
      if(usage)
        list(APPEND imported ${t})
      endif()
      continue()
    endif()
    ruzu_pch_collect(${t} INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(FILTER deps EXCLUDE REGEX "^\\$<LINK_ONLY:")
      list(APPEND todo ${deps})
    endif()
  endwhile()
  list(FILTER definitions INCLUDE REGEX "${RUZU_PCH_LIBRARY_MACROS}")
  list(REMOVE_DUPLICATES definitions)
  list(SORT definitions)
  list(REMOVE_DUPLICATES includes)
  list(SORT imported)
  set(features "")
  foreach(prop CXX_STANDARD CXX_STANDARD_REQUIRED CXX_EXTENSIONS COMPILE_FEATURES)
    get_target_property(value ${target} ${prop})
    list(APPEND features "${prop}=${value}")
  endforeach()
  foreach(var imported definitions options includes features unknown)
    set(${prefix}_${var} "${${var}}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_key "${imported}|${definitions}|${options}|${includes}|${features}" PARENT_SCOPE)
endfunction()

# The number of units `target` compiles, in `out`: its C and C++ sources, all the sources of one
# unity batch counting as one unit.
function(ruzu_compiled_units target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  set(units 0)
  set(batched 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(unity AND NOT skip)
      math(EXPR batched "${batched} + 1")
    else()
      math(EXPR units "${units} + 1")
    endif()
  endforeach()
  if(batched)
    math(EXPR units "${units} + (${batched} + ${batch} - 1) / ${batch}")
  endif()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

function(ruzu_apply_build_speed)
  ruzu_targets_below(${PROJECT_SOURCE_DIR} targets)
  # The one source of the targets that make the shared precompiled headers.
  set(donor_source ${PROJECT_BINARY_DIR}/pch/ruzu_pch.cpp)
  file(CONFIGURE OUTPUT ${donor_source} CONTENT "// Precompiled headers only.\n")
  set(donors "")
  set(pch_targets "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    ruzu_links(${t} Qt6::Core has_qt)
    if(NOT has_qt)
      continue()
    endif()
    # The include check compiles each unit of these on its own (cmake/IncludeCheck.cmake).
    get_target_property(alone ${t} RUZU_UNITS_ALONE)
    if(alone)
      continue()
    endif()
    # Test programs test the optimised libraries; their own code (fixtures, expanded assertions)
    # is compiled unoptimised, in a third of the time -O3 takes and half of what -O1 takes, with
    # GCC and with Clang under the sanitizers alike; the tests spend their time in the libraries.
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$" AND RUZU_TEST_CODE_OPT)
      target_compile_options(${t} PRIVATE ${RUZU_TEST_CODE_OPT})
    endif()
    if(RUZU_UNITY AND type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$")
      ruzu_unity(${t} ${RUZU_UNITY_BATCH} RUZU_UNITY_SKIP)
    endif()
    if(RUZU_UNITY_LIBS AND type STREQUAL "STATIC_LIBRARY")
      ruzu_unity(${t} ${RUZU_UNITY_LIB_BATCH} RUZU_UNITY_LIB_SKIP)
    endif()
    if(NOT RUZU_PCH)
      continue()
    endif()
    if(NOT RUZU_PCH_LIBS AND NOT (type STREQUAL "EXECUTABLE" AND t MATCHES "(_tests$|^bench_)"))
      continue()
    endif()
    get_target_property(own_pch ${t} PRECOMPILE_HEADERS)
    get_target_property(own_reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own_pch OR own_reuse)
      continue()
    endif()
    set(headers ${RUZU_PCH_CORE})
    set(set_name core)
    ruzu_links(${t} Qt6::Widgets has_widgets)
    if(has_widgets)
      list(APPEND headers ${RUZU_PCH_WIDGETS})
      string(APPEND set_name "+widgets")
    endif()
    ruzu_links(${t} GTest::gtest has_gtest)
    if(has_gtest)
      list(APPEND headers <gtest/gtest.h>)
      string(APPEND set_name "+gtest")
    endif()
    ruzu_links(${t} benchmark::benchmark has_bench)
    if(has_bench)
      list(APPEND headers <benchmark/benchmark.h>)
      string(APPEND set_name "+benchmark")
    endif()
    # Shared and module libraries and targets that ask for position-independent code compile with
    # other code-model flags than the rest: they keep their own header, as do targets whose flags
    # cannot all be seen from here.
    get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
    if(NOT pic MATCHES "NOTFOUND$" OR type MATCHES "^(MODULE|SHARED)_LIBRARY$")
      set(group own_${t})
    else()
      ruzu_pch_flags(${t} flags)
      if(flags_unknown)
        message(VERBOSE "Precompiled header of its own for ${t}: ${flags_unknown} not seen")
        set(group own_${t})
      else()
        string(SHA1 group "${set_name}|${flags_key}")
      endif()
    endif()
    # The headers are made below, once the units of each group are known.
    list(APPEND pch_targets ${t})
    set(group_of_${t} ${group})
    set(headers_of_${t} ${headers})
    set(set_name_of_${t} ${set_name})
    ruzu_compiled_units(${t} units)
    if(NOT DEFINED units_of_${group})
      set(units_of_${group} 0)
    endif()
    math(EXPR units_of_${group} "${units_of_${group}} + ${units}")
  endforeach()

  foreach(t IN LISTS pch_targets)
    set(group ${group_of_${t}})
    if(units_of_${group} LESS RUZU_PCH_MIN_UNITS)
      message(VERBOSE "No precompiled header for ${t}: ${units_of_${group}} units")
      continue()
    endif()
    # A header the compiler cannot use is an error, not a silent slow build.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${t} PRIVATE -Winvalid-pch -Werror=invalid-pch)
    endif()
    if(group MATCHES "^own_")
      target_precompile_headers(${t} PRIVATE ${headers_of_${t}})
      continue()
    endif()
    if(NOT DEFINED donor_${group})
      ruzu_pch_flags(${t} flags)
      list(LENGTH donors n)
      set(donor ruzu_pch_${n})
      list(APPEND donors ${donor})
      add_library(${donor} OBJECT EXCLUDE_FROM_ALL ${donor_source})
      target_link_libraries(${donor} PRIVATE ${flags_imported})
      set_target_properties(${donor} PROPERTIES
        COMPILE_DEFINITIONS "${flags_definitions}"
        COMPILE_OPTIONS "${flags_options}"
        INCLUDE_DIRECTORIES "${flags_includes}")
      foreach(prop IN LISTS flags_features)
        string(REGEX MATCH "^[^=]*" name "${prop}")
        string(REGEX REPLACE "^[^=]*=" "" value "${prop}")
        if(value MATCHES "NOTFOUND$")
          set_property(TARGET ${donor} PROPERTY ${name})
        else()
          set_property(TARGET ${donor} PROPERTY ${name} "${value}")
        endif()
      endforeach()
      target_precompile_headers(${donor} PRIVATE ${headers_of_${t}})
      set(donor_${group} ${donor})
      message(VERBOSE "Precompiled header ${donor} (${set_name_of_${t}}, ${units_of_${group}} units): ${t}")
    else()
      message(VERBOSE "Precompiled header ${donor_${group}}: ${t}")
    endif()
    target_precompile_headers(${t} REUSE_FROM ${donor_${group}})
  endforeach()
endfunction()
