# What keeps a cold build short as Velto grows; bench/build-time.sh measures it.

# Debug information: line tables are enough for a backtrace from CI or ./test.sh and cost
# little to compile and link; full information is for a developer's debugger, so a Debug
# build has it unless asked otherwise.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(_velto_debug_info full)
else()
    set(_velto_debug_info lines)
endif()
set(VELTO_DEBUG_INFO ${_velto_debug_info} CACHE STRING "Debug information: none, lines (-g1) or full (-g)")
set_property(CACHE VELTO_DEBUG_INFO PROPERTY STRINGS none lines full)
if(VELTO_DEBUG_INFO STREQUAL "none")
    add_compile_options(-g0)
elseif(VELTO_DEBUG_INFO STREQUAL "lines")
    add_compile_options(-g1)
elseif(NOT VELTO_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "VELTO_DEBUG_INFO must be none, lines or full, not ${VELTO_DEBUG_INFO}")
endif()

# A faster linker when Debian's mold is installed; the compiler's default otherwise.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold VELTO_HAVE_MOLD)
if(VELTO_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# GIO's flags bring -pthread, which defines _REENTRANT; the precompiled header is valid only
# where the same macros are defined, so every target gets it (it changes nothing with g++
# and glibc, which declare the reentrant functions anyway).
add_compile_options(-pthread)

# One precompiled header of Qt and standard headers, built once and reused by every
# library and test (target_precompile_headers(... REUSE_FROM velto_pch)). It holds no
# Velto header, so the layers still see only their own folders, and no Qt Widgets or
# QtTest header, whose meaning depends on macros that differ between targets
# (QT_WIDGETS_LIB, QT_TESTCASE_BUILDDIR); GCC skips a header built with other flags,
# with a warning (-Winvalid-pch), rather than misusing it.
add_library(velto_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
target_link_libraries(velto_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Concurrent)
target_precompile_headers(velto_pch PRIVATE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
    <QPointer> <QSet> <QString> <QStringList> <QUrl> <QVariant> <QFuture>
    <optional> <memory> <functional> <algorithm> <vector>
)
function(velto_use_pch target)
    target_precompile_headers(${target} REUSE_FROM velto_pch)
endfunction()

# Unity builds: the sources of a library are compiled in batches, so the headers they
# share are parsed once per batch. Names at file scope (anonymous namespaces, statics)
# must therefore be unique within a folder. The batches are made per folder (the folder
# of each source), so a file added to a folder shifts only that folder's batches and the
# others stay in the compiler cache. Turn it off to compile file by file.
option(VELTO_UNITY_BUILD "Compile the sources of each library in batches" ON)
set(VELTO_UNITY_BATCH_SIZE 6 CACHE STRING "Sources per unity batch (0: one batch per folder)")
# velto_unity_by_folder(TARGET...): the sources of each TARGET are batched folder by folder.
function(velto_unity_by_folder)
    get_property(targets GLOBAL PROPERTY VELTO_UNITY_TARGETS)
    if(NOT targets)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velto_unity_batches)
    endif()
    set_property(GLOBAL APPEND PROPERTY VELTO_UNITY_TARGETS ${ARGN})
endfunction()
# velto_unity_apart(TARGET FILE...): the named sources of TARGET are batched among themselves,
# the others as usual. The linker takes whole object files from a static library, so a source
# that needs Qt GUI or GIO in a batch with the walks and listings would load those libraries
# into every program that links only the latter (bench/velto_cli, which has no display).
function(velto_unity_apart target)
    set_property(TARGET ${target} APPEND PROPERTY VELTO_UNITY_APART ${ARGN})
    velto_unity_by_folder(${target})
endfunction()
# The batches are made once all of the targets' sources are known.
function(velto_unity_batches)
    if(NOT VELTO_UNITY_BUILD)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY VELTO_UNITY_TARGETS)
    list(REMOVE_DUPLICATES targets)
    foreach(target ${targets})
        get_target_property(apart ${target} VELTO_UNITY_APART)
        get_target_property(sources ${target} SOURCES)
        set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
        set(keys)
        foreach(source ${sources})
            if(NOT source MATCHES "\\.cpp$")
                continue()
            endif()
            get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
            if(skip)
                continue()
            endif()
            get_filename_component(name ${source} NAME)
            get_filename_component(folder ${source} DIRECTORY)
            get_filename_component(folder ${folder} NAME)
            set(side 0)
            if(apart AND name IN_LIST apart)
                set(side 1)
            endif()
            set(key ${folder}_${side})
            if(NOT key IN_LIST keys)
                list(APPEND keys ${key})
                set(placed_${key} 0)
            endif()
            set(batch 0)
            if(VELTO_UNITY_BATCH_SIZE GREATER 0)
                math(EXPR batch "${placed_${key}} / ${VELTO_UNITY_BATCH_SIZE}")
            endif()
            math(EXPR placed_${key} "${placed_${key}} + 1")
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP ${target}_${key}_${batch})
        endforeach()
    endforeach()
endfunction()
# Tests are written in many branches at once, each with its own helpers at file scope, so
# they are compiled one source at a time unless asked: a batch would turn two helpers of
# the same name in two tests into a build that breaks on merging.
option(VELTO_TEST_UNITY_BUILD "Compile the tests of each folder in batches too" OFF)
if(VELTO_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELTO_UNITY_BATCH_SIZE})
endif()
