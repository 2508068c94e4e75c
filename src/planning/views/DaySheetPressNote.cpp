/*
 * Keeps at most one error-styled label per page, found by object name among the page's direct
 * children, made on the first show and then reused. show sets the text, sizes the label, places it
 * under the control inside the page, raises it and restarts its single-shot hide timer. shown and
 * hide find the same label through pageOf.
 */
#include "planning/views/DaySheetPressNote.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {
const char *noteName = "pressNotSent";
constexpr int gap = 4;
constexpr int mostWidth = 380;
// Long enough to read twice; the press it speaks of can be made again meanwhile.
constexpr int shownFor = 8000;

// The page the note lies on: the scrolling page (so it moves with the control), else the
// control's own window (a sheet).
QWidget *pageOf(QWidget *widget)
{
    // The walk stops at the first scroll area whose content holds the widget, or else at the first
    // window; a widget with neither returns itself.
    for (QWidget *up = widget; up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() &&
                                                          area->widget()->isAncestorOf(widget))
            return area->widget();
        if (up->isWindow())
            return up;
    }
    return widget;
}
} // namespace

namespace DaySheetPressNote {

QLabel *shown(QWidget *anywhere)
{
    if (!anywhere)
        return nullptr;
    auto *note = pageOf(anywhere)->findChild<QLabel *>(QLatin1String(noteName),
                                                        Qt::FindDirectChildrenOnly);
    // A note hidden by its timer counts as no note.
    return note && note->isVisible() ? note : nullptr;
}

void show(QWidget *control, const QString &text)
{
    if (!control)
        return;
    QWidget *page = pageOf(control);
    auto *note = page->findChild<QLabel *>(QLatin1String(noteName), Qt::FindDirectChildrenOnly);
    if (!note) {
        note = new QLabel(page);
        note->setObjectName(QLatin1String(noteName));
        note->setWordWrap(true);
        note->setFrameShape(QFrame::StyledPanel);
        note->setAutoFillBackground(true);
        note->setMargin(6);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ShellStyle::makeError(note);
        auto *timer = new QTimer(note);
        timer->setObjectName(QStringLiteral("pressNoteTimer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, note, &QWidget::hide);
    }
    PlainText::set(note, text);
    note->setAccessibleName(text);
    // Page width minus 8, kept between 120 and 380, e.g. a 300 px page gives 292 and a 100 px page
    // gives 120, which is then wider than the page.
    const int width = std::min(mostWidth, std::max(page->width() - 8, 120));
    note->setFixedWidth(width);
    // Fixing the height to the wrapped text's height keeps the label from taking a layout-driven
    // size.
    note->setFixedHeight(note->heightForWidth(width));
    // Under the control, its leading edges lined up, kept inside the page.
    const QPoint under = control == page ? QPoint(gap, gap)
                                         : control->mapTo(page, QPoint(0, control->height() + gap));
    // For example, a 500 px page and a 380 px note clamp an x of 200 to 120, so the right edge
    // stays on the page.
    const int x = std::clamp(under.x(), 0, std::max(0, page->width() - width));
    const int y = std::clamp(under.y(), 0, std::max(0, page->height() - note->height()));
    note->move(x, y);
    note->raise();
    note->show();
    // Each show restarts the timer, so the note stays eight seconds after the latest press.
    note->findChild<QTimer *>(QStringLiteral("pressNoteTimer"))->start(shownFor);
}

void hide(QWidget *anywhere)
{
    if (QLabel *note = shown(anywhere))
        note->hide();
}

} // namespace DaySheetPressNote
