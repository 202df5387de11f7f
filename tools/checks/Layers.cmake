# The include graph of the libraries, checked from the #include lines of every .h and .cpp file in the
# library folders (their internal/, widgets/, suite/ and tests/ subfolders too):
#   1. Layer order: a library includes only itself and the libraries below it,
#        foundation < persistence < formula < text < model < gaeb < output < app.
#   2. internal/: "<library>/internal/..." (also "<library>/widgets/internal/...") is included only by
#      files of that library.
#   3. Widgets: a file outside a widgets/ folder includes no "<library>/widgets/..." header, so the core
#      builds without Qt Widgets.
#   4. The BQ core of model/ includes nothing of model/suite/; the suite builds on the core.
#   5. The units of model/ (a .h with its .cpp) that include each other in a cycle are the known ones
#      below: the project, its content section and the BQ item tree with its records, which call
#      their parents back. No other unit joins that cycle or forms one of its own.
# Every edge against a rule fails the check, except the known ones listed below (each "file|include").
# A listed edge that no longer exists is reported, so the list can shrink; it fails nothing.
#
# Run: cmake -DROOT=<repository root> -P tools/checks/Layers.cmake (CTest runs it as LayerOrder).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()

set(layers foundation persistence formula text model gaeb output app)

# Known edges against the rules. Remove an entry when its edge is gone.
set(known_edges
  # The program's main() (not part of the app library) starts the window.
  "app/main.cpp|app/widgets/StartUp.h"
)

# The model units on an include cycle today (rule 5).
set(known_cycle_units
  model/RUZU.DB.Project
  model/RUZU.DB.Project.BQ
  model/RUZU.DB.Project.BQ.Bidd
  model/RUZU.DB.Project.BQ.CGRef
  model/RUZU.DB.Project.BQ.Calc
  model/RUZU.DB.Project.BQ.QuantityLine
  model/RUZU.DB.Project.BQ.UP
  model/RUZU.DB.Project.BQ.UPLine
  model/RUZU.DB.Project.BQObj
  model/RUZU.DB.Project.CG
)

set(violations "")
set(seen_known "")
set(model_units "")
set(file_count 0)

foreach(layer IN LISTS layers)
  list(FIND layers ${layer} from_rank)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR file_count "${file_count} + 1")
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    string(FIND "${source}" "/widgets/" widgets_at)
    string(FIND "${source}" "/tests/" tests_at)
    set(model_core FALSE)
    if(layer STREQUAL "model" AND NOT source MATCHES "^model/(suite|tests)/")
      set(model_core TRUE)
    endif()
    set(unit "")
    if(layer STREQUAL "model" AND NOT source MATCHES "^model/tests/")
      string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${source}")
      list(APPEND model_units "${unit}")
    endif()
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      if(NOT target MATCHES "^([^/]+)/")
        continue()
      endif()
      set(to_layer "${CMAKE_MATCH_1}")
      if(NOT unit STREQUAL "" AND target MATCHES "^model/.*\\.h$")
        string(REGEX REPLACE "\\.h$" "" target_unit "${target}")
        if(NOT target_unit STREQUAL unit)
          list(APPEND "unit_edges_${unit}" "${target_unit}")
        endif()
      endif()
      list(FIND layers "${to_layer}" to_rank)
      if(to_rank LESS 0)
        continue()  # the C++ library, Qt, testsupport/ and other non-library headers
      endif()
      set(broken "")
      if(to_rank GREATER from_rank)
        set(broken "layer order: ${layer} includes ${to_layer}, a library above it")
      elseif(target MATCHES "^[^/]+/(widgets/)?internal/" AND NOT to_layer STREQUAL layer)
        set(broken "internal/: ${to_layer}/internal is for ${to_layer} only")
      elseif(target MATCHES "^[^/]+/widgets/" AND widgets_at LESS 0)
        set(broken "widgets: a GUI-free file includes a widget header")
      elseif(model_core AND target MATCHES "^model/suite/")
        set(broken "model: the BQ core includes the suite")
      endif()
      if(broken STREQUAL "")
        continue()
      endif()
      set(edge "${source}|${target}")
      list(FIND known_edges "${edge}" known_at)
      if(known_at GREATER_EQUAL 0)
        list(APPEND seen_known "${edge}")
      else()
        list(APPEND violations "${source} -> ${target}  (${broken})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(file_count EQUAL 0)
  message(FATAL_ERROR "No source files found below ${ROOT}: give the repository root as -DROOT=...")
endif()

# Rule 5: a unit is on a cycle when it reaches itself over the includes of its .h and .cpp.
list(REMOVE_DUPLICATES model_units)
set(cycle_units "")
foreach(unit IN LISTS model_units)
  set(reached "")
  set(queue ${unit_edges_${unit}})
  while(queue)
    list(POP_FRONT queue next)
    if(next IN_LIST reached)
      continue()
    endif()
    list(APPEND reached "${next}")
    list(APPEND queue ${unit_edges_${next}})
  endwhile()
  if(unit IN_LIST reached)
    list(APPEND cycle_units "${unit}")
    if(NOT unit IN_LIST known_cycle_units)
      list(APPEND violations "${unit}  (model: joins an include cycle, break it with a forward declaration or a smaller header)")
    endif()
  endif()
endforeach()
foreach(unit IN LISTS known_cycle_units)
  if(NOT unit IN_LIST cycle_units)
    message(STATUS "Unit no longer on an include cycle, remove it from tools/checks/Layers.cmake: ${unit}")
  endif()
endforeach()

foreach(edge IN LISTS known_edges)
  list(FIND seen_known "${edge}" seen_at)
  if(seen_at LESS 0)
    message(STATUS "Known edge no longer present, remove it from tools/checks/Layers.cmake: ${edge}")
  endif()
endforeach()

list(REMOVE_DUPLICATES seen_known)
list(LENGTH seen_known known_count)
list(LENGTH violations violation_count)
if(violation_count GREATER 0)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${violation_count} include(s) against the layer rules:\n  ${text}\n"
                      "Move the code to the right library, or hand what it needs in through an interface below.")
endif()
list(LENGTH cycle_units cycle_count)
message(STATUS "Include graph of ${file_count} files follows the layer rules (${known_count} known edges, "
               "${cycle_count} model units on the known cycle).")
