#pragma once

#include "core/TolvanRecord.h"
#include "ui/PerWidth.h"

#include <QWidget>

// One event as a line: a date badge (month and day in the event's own zone), the name (two
// lines at most), the place and the kind with the start time. Painted as one widget: Home
// lists up to eight of these and rebuilds them when the listed events change. A text cut to
// fit ends in an ellipsis and the row's tooltip gives them all whole.
class EventRow : public QWidget {
    Q_OBJECT
public:
    explicit EventRow(const TolvanRecord &event, QWidget *parent = nullptr);

    TolvanRecord event() const { return m_event; }

    // The texts as shown, for callers and tests.
    QString monthText() const { return m_monthText; }
    QString dayText() const { return m_dayText; }
    QString nameText() const { return m_nameText; }
    QString placeText() const { return m_placeText; }
    QString detailText() const { return m_detailText; }

    static QString placeLine(const TolvanRecord &event);
    static QString detailLine(const TolvanRecord &event);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Where each text goes at a width, and the texts as they fit there.
    struct Layout {
        QRect month, day, name, place, detail;
        QStringList nameLines;
        QString placeShown, detailShown;
        bool cut = false;
        int height = 0;
    };
    // Layouts are asked for again and again while the list settles (size hint, minimum,
    // height at the given width, paint): the last few widths are kept.
    const Layout &layoutFor(int width) const;
    Layout computeLayout(int width) const;

    TolvanRecord m_event;
    QString m_monthText, m_dayText, m_nameText, m_placeText, m_detailText;
    mutable PerWidth<Layout> m_layouts;
};
