#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class QButtonGroup;
class WrapLayout;
class QAbstractButton;

// A row of exclusive segments whose keys and labels come from data (tabs of a workflow reply,
// views of a screen); in a narrow row the segments wrap. The row is one Tab stop; the arrow keys
// (Home, End) pick the segment beside (first, last) as a click does. Setting the same segments again keeps the buttons; picking a segment by
// code does not emit `picked`.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    using Segment = QPair<QString, QString>; // key, label

    explicit SegmentedPicker(QWidget *parent = nullptr);

    void setSegments(const QList<Segment> &segments);
    QList<Segment> segments() const { return m_segments; }
    QString currentKey() const { return m_current; }
    void setCurrentKey(const QString &key);
    QAbstractButton *button(const QString &key) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // The user picked a segment.
    void picked(const QString &key);

private:
    void rebuild();
    void mark();

    QList<Segment> m_segments;
    QString m_current;
    QButtonGroup *m_group;
    WrapLayout *m_layout;
};
