#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// Tells a barcode scanner from a person. A scanner types a whole code a few milliseconds a
// key and ends it with Return, Enter or Tab; a person is an order of magnitude slower. While
// installed (on the application), the keys bound for a widget that `watches` accepts are held
// back: a burst whose every gap is at most `gapMs`, ended by Return, Enter or Tab and at least
// `minimumLength()` characters long, is a scanned code (`scanned`) and reaches no widget.
// Anything else is delivered in order as typed, `gapMs` later.
//
// Gaps are read from the keys' own timestamps, not from when they are handled: keys typed
// while the window was busy arrive together but keep their pace. Modifier keys (Shift before a
// capital, AltGr, Caps Lock) pass and never end a burst.
class ScanBurst : public QObject {
    Q_OBJECT
public:
    static constexpr int gapMs = 30;

    ScanBurst(std::function<bool(QWidget *)> watches, std::function<int()> minimumLength,
              QObject *parent);

    // Delivers what is held back now (for tests and before a widget goes away).
    void flush();

    // Where Return confirms something a scanner must never confirm (an open sheet): there a
    // burst at a scanner's pace too short to be a code still types its characters, but its
    // Return, Enter or Tab reaches no widget.
    void setGuarded(std::function<bool(QWidget *)> guarded) { m_guarded = std::move(guarded); }

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key {
        QPointer<QWidget> target;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
        quint64 timestamp;
    };

    static Key copy(QWidget *target, const QKeyEvent *event);
    qint64 stamp(const QKeyEvent *event) const;
    bool handlePress(QWidget *widget, QKeyEvent *key);
    void timedOut();

    std::function<bool(QWidget *)> m_watches;
    std::function<int()> m_minimumLength;
    std::function<bool(QWidget *)> m_guarded;
    QList<Key> m_held;
    QString m_code;          // the text of the held keys
    bool m_steady = true;    // every gap of the held burst is within gapMs
    qint64 m_lastPress = 0;  // timestamp of the last key pressed, modifiers included
    bool m_pressed = false;  // whether m_lastPress is set
    int m_swallowRelease = 0; // the terminator of a scan: its release reaches no widget
    // The key judged last and where: a key that a widget leaves unhandled travels on to its
    // parents and meets the filter again. Told by what it holds, not by its address: the
    // window system makes every key in the same place.
    bool passedUp(QWidget *widget, const QKeyEvent *event) const;
    QPointer<QWidget> m_seenTarget;
    const QEvent *m_seenAt = nullptr;
    std::optional<Key> m_seen;
    QElapsedTimer m_clock;
    qint64 m_armedAt = 0;
    bool m_rearmed = false;
    QTimer m_timer;
    bool m_replaying = false;
};
