#pragma once

#include "core/JSONValue.h"
#include "gear/GearPhase.h"

#include <QAbstractButton>
#include <QTimeZone>

// One handoff stage as a card: its symbol, label, counts and confirmation; a click chooses it.
class GearStageCard : public QAbstractButton {
    Q_OBJECT
public:
    GearStageCard(GearPhase phase, QWidget *parent = nullptr);

    GearPhase phase() const { return m_phase; }
    // `done` is the stage record's "done" member (an object once the stage is confirmed).
    void setState(qint64 loaded, qint64 expected, const JSONValue &done, bool selected,
                  const QTimeZone &zone);
    void setCompact(bool compact);

    QString countsText() const;
    // "Completed by … · …" and "<n> missing at confirmation"; empty when not shown.
    QString completionText() const;
    QString missingText() const;
    bool isDone() const { return m_done.isObject(); }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GearPhase m_phase;
    qint64 m_loaded = 0;
    qint64 m_expected = 0;
    JSONValue m_done;
    bool m_selected = false;
    bool m_compact = false;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
};
