#pragma once

#include "core/TolvanRecord.h"

#include <QWidget>

class QLabel;

// One event as a line: a date badge (month and day in the event's own zone), the name, the
// place and the kind with the start time.
class EventRow : public QWidget {
    Q_OBJECT
public:
    explicit EventRow(const TolvanRecord &event, QWidget *parent = nullptr);

    TolvanRecord event() const { return m_event; }

    // The texts as shown, for callers and tests.
    QString monthText() const;
    QString dayText() const;
    QString nameText() const;
    QString placeText() const;
    QString detailText() const;

    static QString placeLine(const TolvanRecord &event);
    static QString detailLine(const TolvanRecord &event);

private:
    TolvanRecord m_event;
    QLabel *m_month;
    QLabel *m_day;
    QLabel *m_name;
    QLabel *m_place;
    QLabel *m_detail;
};
