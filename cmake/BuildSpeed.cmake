# Build speed without changing what is built: precompiled headers, unity builds and -O1 for the code
# of test programs, applied to every target of ours after all folders have declared theirs.
#
# - Precompiled headers (RUZU_PCH): the standard and Qt headers nearly every unit includes, plus Qt
#   Widgets for targets that link it, GoogleTest for test programs and Google Benchmark for
#   benchmarks. Each target precompiles its own set with its own flags.
# - Unity builds (RUZU_UNITY): test programs compile their sources in batches. A new test file keeps
#   its file-local helpers in a namespace named after the file, so that two files of one batch never
#   collide; a file that cannot share a batch is listed in RUZU_UNITY_SKIP (scripts/unity-check.py
#   finds them). The libraries are not batched: their units keep helpers of the same names in
#   unnamed namespaces.
# Both can hide a missing #include of a unit: configure with -DRUZU_PCH=OFF -DRUZU_UNITY=OFF to
# compile each unit on its own.
option(RUZU_PCH "Precompile the common standard, Qt and test headers" ON)
option(RUZU_UNITY "Compile test programs as unity builds" ON)
set(RUZU_UNITY_BATCH 12 CACHE STRING "Sources per unity batch of a test program")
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

set(RUZU_PCH_CORE
  <algorithm> <array> <cstdint> <cstring> <functional> <limits> <map> <memory> <optional> <string>
  <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QString> <QStringList>)
set(RUZU_PCH_WIDGETS <QAction> <QApplication> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QWidget>)

# True in `out` when `target` links `wanted`, directly or through targets of ours.
function(ruzu_links target wanted out)
  set(seen "")
  set(todo ${target})
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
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

function(ruzu_apply_build_speed)
  ruzu_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    ruzu_links(${t} Qt6::Core has_qt)
    if(NOT has_qt)
      continue()
    endif()
    if(RUZU_PCH)
      set(headers ${RUZU_PCH_CORE})
      ruzu_links(${t} Qt6::Widgets has_widgets)
      if(has_widgets)
        list(APPEND headers ${RUZU_PCH_WIDGETS})
      endif()
      ruzu_links(${t} GTest::gtest has_gtest)
      if(has_gtest)
        list(APPEND headers <gtest/gtest.h>)
      endif()
      ruzu_links(${t} benchmark::benchmark has_bench)
      if(has_bench)
        list(APPEND headers <benchmark/benchmark.h>)
      endif()
      target_precompile_headers(${t} PRIVATE ${headers})
    endif()
    # Test programs test the optimised libraries; their own code needs no more than -O1, which
    # compiles their many expanded assertions in a fraction of the time.
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
      target_compile_options(${t} PRIVATE -O1)
    endif()
    if(RUZU_UNITY AND type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$")
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RUZU_UNITY_BATCH})
      # A fixture in an unnamed namespace is a base of the test classes of its own file: no fault, but
      # GCC warns when the file is included into a batch.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
      endif()
      get_target_property(sources ${t} SOURCES)
      get_target_property(dir ${t} SOURCE_DIR)
      foreach(source IN LISTS sources)
        get_filename_component(name ${source} NAME)
        if(name IN_LIST RUZU_UNITY_SKIP)
          get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
          set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
