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

# oplo_precompile(TARGET KIND): KIND names the list (CORE or WIDGETS) and, with TESTS, the
# test library's headers are added. The first target of a kind makes the header; the others
# take it.
function(oplo_precompile target kind)
    if(NOT OPLO_PCH)
        return()
    endif()
    cmake_parse_arguments(P "TESTS" "" "" ${ARGN})
    set(key ${kind})
    set(headers ${OPLO_PCH_${kind}})
    if(P_TESTS)
        string(APPEND key _TESTS)
        list(APPEND headers <QTest> <QSignalSpy>)
    endif()
    get_property(donor GLOBAL PROPERTY OPLO_PCH_DONOR_${key})
    if(donor)
        target_precompile_headers(${target} REUSE_FROM ${donor})
    else()
        target_precompile_headers(${target} PRIVATE ${headers})
        set_property(GLOBAL PROPERTY OPLO_PCH_DONOR_${key} ${target})
    endif()
endfunction()
