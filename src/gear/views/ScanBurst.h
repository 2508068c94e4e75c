#pragma once

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// Tells a barcode scanner from a person. A scanner types a whole code within a few
// milliseconds a key and ends it with Return; a person is an order of magnitude slower. While
// installed (on the application), printable keys bound for a widget that `watches` accepts are
// held back for `gapMs`: a Return that follows the last of them within that time makes them a
// scanned code (`scanned`), never typed into that widget; otherwise they are delivered in
// order as typed, only that much later.
class ScanBurst : public QObject {
    Q_OBJECT
public:
    static constexpr int gapMs = 30;

    ScanBurst(std::function<bool(QWidget *)> watches, QObject *parent);

    // Delivers what is held back now (for tests and before a widget goes away).
    void flush();

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key {
        QPointer<QWidget> target;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

    std::function<bool(QWidget *)> m_watches;
    QList<Key> m_held;
    QElapsedTimer m_clock;
    qint64 m_lastKey = 0;
    QTimer m_timer;
    bool m_replaying = false;
};
