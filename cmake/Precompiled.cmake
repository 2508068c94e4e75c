# Precompiled headers: the Qt and standard headers most sources include, parsed once per kind
# of target instead of once per source (a debug build with sanitizers spends most of a small
# source's time in them). The ccache settings in CMakeLists.txt (pch_defines, time_macros,
# include_file_*) are the ones ccache asks for to cache sources built with one.
#
# One header is made per kind and shared by every target of that kind: the targets of a kind
# are built with the same flags and definitions (a different one only where no Qt header reads
# it), which is what lets the compiler take the shared header. A source compiles without the
# precompiled header too: each still includes what it uses.
set(OPLO_PCH_CORE
    <algorithm> <functional> <memory> <optional> <utility> <vector>
    <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QSet> <QString>
    <QStringList> <QTimer> <QUrl> <QCoroTask>)
set(OPLO_PCH_WIDGETS
    ${OPLO_PCH_CORE}
    <QAbstractButton> <QAbstractItemView> <QApplication> <QCheckBox> <QComboBox> <QDialog>
    <QEvent> <QFrame> <QGroupBox> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QListView>
    <QMenu> <QPainter> <QPushButton> <QScrollArea> <QScrollBar> <QStyle> <QToolButton>
    <QVBoxLayout> <QWidget>)

option(OPLO_PCH "Precompile the common Qt headers" ON)

# oplo_precompile(TARGET KIND [TESTS]): KIND names the list (CORE or WIDGETS); with TESTS the
# test library's headers are added. Each kind's header is made once, by a target of its own that
# has only the usage requirements every target of that kind shares (a library's private
# definitions would make the compiler refuse the header elsewhere; the project's own libraries
# are left out, as they take the header themselves), and every target of that kind takes it.
function(oplo_precompile target kind)
    if(NOT OPLO_PCH)
        return()
    endif()
    cmake_parse_arguments(P "TESTS" "" "" ${ARGN})
    set(headers ${OPLO_PCH_${kind}})
    set(libs Qt6::Core QCoro6::Core)
    if(kind STREQUAL "WIDGETS")
        list(APPEND libs Qt6::Gui Qt6::Widgets)
    endif()
    set(donor oplo_pch_${kind})
    if(P_TESTS)
        string(APPEND donor _tests)
        list(APPEND headers <QTest> <QSignalSpy>)
        list(APPEND libs Qt6::Test Qt6::Network Qt6::HttpServer)
    endif()
    string(TOLOWER ${donor} donor)
    if(NOT TARGET ${donor})
        add_library(${donor} OBJECT ${PROJECT_SOURCE_DIR}/cmake/Precompiled.cpp)
        target_link_libraries(${donor} PRIVATE ${libs})
        set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
    if(P_TESTS)
        # QtTest defines each target's own folders for QFINDTESTDATA, which no test here uses;
        # the header that reads them is shared, so they are dropped.
        foreach(user ${donor} ${target})
            target_compile_options(${user} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
        endforeach()
    endif()
endfunction()
