# What keeps a cold build short as Velto grows; bench/build-time.sh measures it.

# Debug information: line tables are enough for a backtrace from CI or ./test.sh and cost
# little to compile and link; full information is for a developer's debugger.
set(VELTO_DEBUG_INFO lines CACHE STRING "Debug information: none, lines (-g1) or full (-g)")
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
# must therefore be unique within a library, across all its files: a file added to a
# folder shifts the batches behind it. Turn it off to compile file by file.
option(VELTO_UNITY_BUILD "Compile the sources of each library in batches" ON)
set(VELTO_UNITY_BATCH_SIZE 6 CACHE STRING "Sources per unity batch (0: one batch per target)")
# Tests are written in many branches at once, each with its own helpers at file scope, so
# they are compiled one source at a time unless asked: a batch would turn two helpers of
# the same name in two tests into a build that breaks on merging.
option(VELTO_TEST_UNITY_BUILD "Compile the tests of each folder in batches too" OFF)
if(VELTO_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELTO_UNITY_BATCH_SIZE})
endif()
