/*
 * Builds the standard list-and-detail screen into a host widget: a margin-free layout holding a
 * splitter whose first pane is a bounded column, opened by a title row. install must run first,
 * because setDetail and addPlusButton work through the pointers it fills in. Stretch factors of 0
 * for the column and 1 for the detail send any extra width to the detail.
 */
#include "ui/ListDetailFrame.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int columnMinimum = 245;
constexpr int columnMaximum = 370;
constexpr int columnStart = 290;
constexpr int margin = 18;
constexpr int spacing = 12;
} // namespace

ListDetailFrame ListDetailFrame::install(QWidget *host, const QString &title)
{
    ListDetailFrame frame;
    // No margins, so the splitter fills the host edge to edge.
    auto *outer = new QHBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    frame.split = new QSplitter(Qt::Horizontal, host);
    // The handle cannot drag either pane down to nothing.
    frame.split->setChildrenCollapsible(false);
    outer->addWidget(frame.split);

    frame.column = new QWidget(frame.split);
    // Dragging the handle keeps the column between 245 and 370 pixels.
    frame.column->setMinimumWidth(columnMinimum);
    frame.column->setMaximumWidth(columnMaximum);
    frame.columnLayout = new QVBoxLayout(frame.column);
    frame.columnLayout->setContentsMargins(margin, margin, margin, margin);
    frame.columnLayout->setSpacing(spacing);

    frame.titleRow = new QHBoxLayout;
    frame.title = ShellStyle::plainLabel(title, frame.column);
    frame.title->setFont(ShellStyle::font(20, QFont::Bold));
    // Stretch 1 lets the title take the spare room, pushing any button added later to the end of
    // the row.
    frame.titleRow->addWidget(frame.title, 1, Qt::AlignVCenter);
    frame.columnLayout->addLayout(frame.titleRow);

    frame.split->addWidget(frame.column);
    frame.split->setStretchFactor(0, 0);
    return frame;
}

void ListDetailFrame::setDetail(QWidget *detail) const
{
    // Added after the column, the detail is the splitter's second widget, index 1.
    split->addWidget(detail);
    split->setStretchFactor(1, 1);
    // The column starts at its usual width; the detail takes the rest.
    split->setSizes({columnStart, 10 * columnStart});
}

QToolButton *ListDetailFrame::addPlusButton(const QString &label, const QString &objectName) const
{
    auto *button = new QToolButton(column);
    button->setObjectName(objectName);
    button->setIcon(symbolIcon(QStringLiteral("plus")));
    // With no plus icon available, the button shows a "+" text instead.
    if (button->icon().isNull())
        button->setText(QStringLiteral("+"));
    PlainText::setToolTip(button, label);
    button->setAccessibleName(label);
    titleRow->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}
