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
#      their parents back. No other unit joins that cycle or forms one of its own. A source file
#      without a header of its own (a slice of a class, such as model/internal/BQItem.cpp) counts
#      with the units whose classes it implements: the headers that define the classes of the
#      members it defines ("TBQItem::Kind(" at the start of a line).
#   6. The public side of a library (its headers outside internal/ and tests/) includes no internal/
#      header of its library, except the headers listed below with the reason: what other libraries
#      include must not carry a library's machinery out with it.
# Every edge against a rule fails the check, except the known ones listed below (each "file|include").
# A listed edge or header that no longer needs its entry is reported, so the lists can shrink; it
# fails nothing.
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

# Public headers that include an internal/ header of their library, and why (rule 6).
set(known_public_internal
  # The persistent-class macros expand in the classes of every library above and take each record
  # from the record pool (persistence::internal::Construct).
  persistence/OP.Core.h
  # The devices keep their read state in members by value: the cost groups completed during a read
  # and the parse kept from the header probe for the read (XmlDocumentReuse.h, ParseReuse.h).
  gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h
  gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h
  # The record classes of a bid read back derive from the index all three formats share.
  gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.hlp.h
  gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.hlp.h
  gaeb/RUZU.Proj.BQ.Dev.GAEB._90.hlp.h
  # The .xlsx and .ods drivers are the in-memory sheet's drivers (output::internal::MemorySheetDriver)
  # and read through its loaded book; only output and its tests include them.
  output/RUZU.Doc.SpreadSheet.MSExcel.h
  output/RUZU.Doc.SpreadSheet.OpenCalc.h
  # The preview hands out its page view (View()), through which tests measure the pages laid out.
  output/widgets/UPreview.h
)

# The model units on an include cycle today (rule 5). The suite's units join it through the slices
# in model/suite/ that implement classes of the core (the project's section classes declared in
# RUZU.DB.Project.h, TBQObj's suite lists), which include the suite's headers.
set(known_cycle_units
  model/RUZU.DB.Project
  model/RUZU.DB.Project.BQ
  model/RUZU.DB.Project.BQ.Bidd
  model/RUZU.DB.Project.BQ.CGRef
  model/RUZU.DB.Project.BQ.Calc
  model/RUZU.DB.Project.BQ.QuantityLine
  model/RUZU.DB.Project.BQ.UP
  model/RUZU.DB.Project.BQ.UPLine
  model/RUZU.DB.Project.BQ.helper
  model/RUZU.DB.Project.BQObj
  model/RUZU.DB.Project.CG
  model/internal/BQIndex
  model/suite/RUZU.DB.Address
  model/suite/RUZU.DB.Project.Contract
  model/suite/RUZU.DB.Project.Resource
  model/suite/RUZU.DB.Project.Room
)

set(violations "")
set(seen_known "")
set(seen_public_internal "")
set(model_units "")
set(file_count 0)

# Rule 5's slices: the model header that defines each class ("class TBQItem : ..." at a line's start).
file(GLOB_RECURSE model_headers RELATIVE "${ROOT}" "${ROOT}/model/*.h")
foreach(header IN LISTS model_headers)
  if(header MATCHES "^model/tests/")
    continue()
  endif()
  string(REGEX REPLACE "\\.h$" "" header_unit "${header}")
  file(STRINGS "${ROOT}/${header}" definitions REGEX "^(class|struct) T[A-Za-z0-9_]+( final)? *[:{]")
  foreach(definition IN LISTS definitions)
    string(REGEX MATCH "^(class|struct) (T[A-Za-z0-9_]+)" class_match "${definition}")
    set("class_unit_${CMAKE_MATCH_2}" "${header_unit}")
  endforeach()
endforeach()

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
    set(units "")
    if(layer STREQUAL "model" AND NOT source MATCHES "^model/tests/")
      string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${source}")
      if(source MATCHES "\\.cpp$" AND NOT EXISTS "${ROOT}/${unit}.h")
        # A slice: its includes count for the units of the classes whose members it defines.
        file(STRINGS "${ROOT}/${source}" definitions
             REGEX "^([A-Za-z_][^(]*[ *&])?T[A-Za-z0-9_]+::~?[A-Za-z_][A-Za-z0-9_]*\\(")
        foreach(definition IN LISTS definitions)
          string(REGEX MATCH "^([A-Za-z_][^(]*[ *&])?(T[A-Za-z0-9_]+)::" member_match "${definition}")
          if(DEFINED "class_unit_${CMAKE_MATCH_2}")
            list(APPEND units "${class_unit_${CMAKE_MATCH_2}}")
          endif()
        endforeach()
        list(REMOVE_DUPLICATES units)
      endif()
      if(NOT units)
        set(units "${unit}")
      endif()
      list(APPEND model_units ${units})
    endif()
    set(public_header FALSE)
    if(source MATCHES "\\.h$" AND NOT source MATCHES "/(internal|tests)/")
      set(public_header TRUE)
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
      if(units AND target MATCHES "^model/.*\\.h$")
        string(REGEX REPLACE "\\.h$" "" target_unit "${target}")
        foreach(unit IN LISTS units)
          if(NOT target_unit STREQUAL unit)
            list(APPEND "unit_edges_${unit}" "${target_unit}")
          endif()
        endforeach()
      endif()
      list(FIND layers "${to_layer}" to_rank)
      if(to_rank LESS 0)
        continue()  # the C++ library, Qt, testsupport/ and other non-library headers
      endif()
      if(public_header AND to_layer STREQUAL layer AND target MATCHES "^[^/]+/(widgets/)?internal/")
        if(source IN_LIST known_public_internal)
          list(APPEND seen_public_internal "${source}")
        else()
          list(APPEND violations "${source} -> ${target}  (internal/: a public header carries ${layer}/internal out)")
        endif()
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

foreach(header IN LISTS known_public_internal)
  if(NOT header IN_LIST seen_public_internal)
    message(STATUS "Public header no longer includes internal/, remove it from tools/checks/Layers.cmake: ${header}")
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
