#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The frame of a list-and-detail screen: a column of bounded width at the leading edge, opened
// by a bold title row, and the detail filling the rest, with a handle between that collapses
// neither. Every such screen gets the same widths, margins and title.
struct ListDetailFrame {
    QSplitter *split = nullptr;
    QWidget *column = nullptr;
    QVBoxLayout *columnLayout = nullptr; // rows below the title row go here
    QHBoxLayout *titleRow = nullptr;
    QLabel *title = nullptr;

    // Lays the frame into `host`, which has no layout yet.
    static ListDetailFrame install(QWidget *host, const QString &title);
    // Puts `detail` on the trailing side (reparented into the frame).
    void setDetail(QWidget *detail) const;
    // A small "+" button at the end of the title row; `label` is its tooltip and accessible
    // name.
    QToolButton *addPlusButton(const QString &label, const QString &objectName) const;
};
