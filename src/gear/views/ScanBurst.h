#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// Tells a barcode scanner from a person. While installed (on the application), it watches the
// keys bound for a widget that `watches` accepts and takes a burst of them as one scanned code
// (`scanned`, its keys reaching no widget) only where it can be nothing else:
//
//   A burst is its characters from the first one to a Return, Enter or Tab. Its gaps (press to
//   press, modifiers included) are at a scanner's pace when they are on average at most
//   `averageGapMs`, none over `longestGapMs`, and no key repeated by itself.
//
//   In the scan field, a burst at a scanner's pace of at least `minimumLength()` characters is a
//   code, whatever it says (the manifest refuses what it does not know, with its message).
//
//   Anywhere else (the note, truck and search fields, the sidebar, a sheet) a burst is a code
//   only when it is, letter case ignored, one of the manifest's codes (`codes`, never a name),
//   it is at a scanner's pace, and it has at least three characters: one or two characters leave
//   one or two gaps, too few to tell a scanner from a quick person. With no manifest loaded,
//   nothing is taken there. A burst at a scanner's pace of at least `minimumLength()`
//   characters that names no code stays where it was typed, and `unmatched` says so.
//
// Keys are held back only while they may still be a code: in the scan field from the first
// character; elsewhere only while what has come so far begins a manifest code (letter case
// ignored), so a key that cannot begin one reaches its field at once and the keys held before
// it go ahead of it. Held keys go to their widget, in order, as soon as the burst can no
// longer be a code: a gap over `longestGapMs`, a person's average of `personGapMs` or more
// (from the first gap; from the second in the scan field, where one slow gap costs nothing),
// another key, or no key within `longestGapMs`. What follows typing, up to the next Return,
// Enter, Tab or other key, is typing too and is not held while the keys keep coming without a
// gap over `longestGapMs`; in the scan field, whose Return sends what it holds, through pauses
// up to `typingMs` (`brokenOffMs` after keys at a scanner's pace: a code broken off, whose tail
// is never a code of its own). Elsewhere a longer pause starts a stretch judged as any burst,
// so a scan within a second of quick typing is still a scan. Text from an input method (a dead
// key, Compose, any IME; committed or shown while composed) ends the burst: the keys held go
// first, then that text, in the order typed; the keys it took are waited for no longer, and
// what follows is typing. Nothing is ever dropped.
//
// States and the events that reach them (the view tests' tables follow it):
//   idle: a character that may begin a code (any, in the scan field) opens a held burst;
//     another opens a watched burst and shows; other keys and input method text pass.
//   held: a character that still may begin a code is held; one that cannot: the held keys go,
//     then it, and the burst is watched; a gap over `longestGapMs`, a person's average, no key
//     within `longestGapMs`: the held keys go as typing, which flows; Return or Tab at a
//     scanner's pace naming a code: taken, reaching no widget; any other key: the held keys go
//     ahead of it (a burst at a scanner's pace told by `unmatched`); input method text: the
//     held keys go ahead of it, and typing flows.
//   watched: characters show; what ends a held burst ends it the same way, holding nothing.
//   typing flows: characters show; a pause (see above), Return, Tab or another key: idle.
//
// Gaps are read from the keys' own timestamps, not from when they are handled: keys typed
// while the window was busy arrive together but keep their pace. X11 times are 32-bit
// milliseconds and wrap, so every gap is read wrap-aware, and a key stamped 0 (which also marks
// keys the program makes itself, timed by the program's clock) next to a key with the window
// system's time is taken for the time it is.
//
// When no later key has come: once the burst's next gap would be too long, the window system
// is asked for its time, and its answer comes back behind every event it had already sent.
// Keys it had read by then (`windowSystemKey`) are judged first; then the held keys go when
// its time is past the allowed gap, else it is asked again. Where it cannot be asked (no X11
// connection, keys made by the program), they go when the program's clock says so, a turn
// later when that timer ran late. A window system that gives no answer within `answerMs`, or
// a key it read that Qt handed to no one by its next answer, does not hold the user's typing
// back any longer.
class ScanBurst : public QObject {
    Q_OBJECT
public:
    // A scanner's slowest average gap (a wireless scanner's jitter, a loaded machine, a Shift
    // released between capitals), a person's pace, and the longest gap a code may hold.
    static constexpr int averageGapMs = 40;
    static constexpr int personGapMs = 50;
    static constexpr int longestGapMs = 100;
    static constexpr int typingMs = 300;
    static constexpr int brokenOffMs = 1000;

    ScanBurst(std::function<bool(QWidget *)> watches, std::function<int()> minimumLength,
              QObject *parent);

    // The scan field, where every burst at a scanner's pace is a code.
    void setScanField(std::function<bool(QWidget *)> isScanField)
    {
        m_isScanField = std::move(isScanField);
    }
    // The manifest's codes, case-folded and sorted (empty while none is loaded).
    void setCodes(std::function<const QStringList &()> codes) { m_codes = std::move(codes); }

    static constexpr int answerMs = 500;

    // Delivers what is held back now (for tests and before a widget goes away).
    void flush();

    // The window system's side (made on X11 by the constructor; a test gives its own).
    // `askTime` asks for the window system's time behind every event it has sent, to come
    // through `windowSystemTime`; it returns false when it cannot ask.
    void setWindowSystem(std::function<bool(QWidget *near)> askTime)
    {
        m_askTime = std::move(askTime);
    }
    // A key press the window system has handed to the program, to be judged later.
    void windowSystemKey(quint64 timestamp);
    // The answer to `askTime`.
    void windowSystemTime(quint64 timestamp);

    // Where Return confirms something a scanner must never confirm (an open sheet): there a
    // burst at a scanner's pace too short to be a code still types its characters, but its
    // Return, Enter or Tab reaches no widget.
    void setGuarded(std::function<bool(QWidget *)> guarded) { m_guarded = std::move(guarded); }

signals:
    void scanned(const QString &code);
    // A burst at a scanner's pace outside the scan field named no code on the manifest: it was
    // left, as typed, in `where`.
    void unmatched(const QString &text, QWidget *where);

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
    // The key's time, and in `gap` the time since the last key pressed.
    qint64 stamp(const QKeyEvent *event, qint64 *gap);
    bool handlePress(QWidget *widget, QKeyEvent *key);
    void timedOut();
    void settle();
    // Text from an input method reached a watched widget.
    void inputMethodText();
    void arm(int ms);
    // Ends the held burst, handing back its keys.
    QList<Key> takeHeld();
    // Lets the held burst go as typing, when it can no longer be a code.
    void letGo();
    // Hands held keys to their widgets, in order.
    void replay(const QList<Key> &held);
    // Whether the gaps of the burst so far are at a scanner's pace on average.
    bool scannerAverage() const { return m_gaps > 0 && m_gapSum <= qint64(m_gaps) * averageGapMs; }
    // Whether a press `gap` ms after the last one joins the burst (counted), or the burst is
    // typing.
    bool joins(qint64 gap);
    // Ends the burst: what it held goes as typing.
    void endBurst();
    // Whether `text` (case-folded) begins, or is, one of the manifest's codes.
    bool beginsCode(const QString &text) const;
    bool isCode(const QString &text) const;
    bool inScanField() const { return m_isScanField && m_where && m_isScanField(m_where); }
    // Holds a press back, to be judged with its burst.
    void hold(QWidget *widget, const QKeyEvent *key);

    std::function<bool(QWidget *)> m_watches;
    std::function<int()> m_minimumLength;
    std::function<bool(QWidget *)> m_guarded;
    std::function<bool(QWidget *)> m_isScanField;
    std::function<const QStringList &()> m_codes;
    // The burst under way: its characters from the first, held back while they may be a code.
    bool m_open = false;
    bool m_holding = false;    // its keys are still held back
    QPointer<QWidget> m_where; // where its first character went
    QList<Key> m_held;
    QString m_code;       // the text of the burst
    bool m_steady = true; // no key of it repeated by itself
    int m_gaps = 0;       // the gaps of the burst
    qint64 m_gapSum = 0;  // and their sum
    // Keys were let go as typing: what follows within this many ms of the last key is too.
    int m_typingMs = 0;
    qint64 m_lastPress = 0;   // timestamp of the last key pressed, modifiers included
    bool m_lastTimed = false;   // it carried the window system's time
    bool m_lastUntimed = false; // it carried none (0) and was timed by the program's clock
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
    // The window system's side of when held keys go.
    std::function<bool(QWidget *)> m_askTime;
    QObject *m_x11 = nullptr;        // reads the X server's answers and keys, when there is one
    bool m_asking = false;           // the timer now waits for an answer
    bool m_stamped = false;          // the held keys carry the window system's own times
    std::optional<quint64> m_answer; // the window system's time, not yet acted on
    std::optional<quint64> m_readLatest;   // the latest key press the window system handed over
    std::optional<quint64> m_judgedLatest; // the latest key press (or shortcut check) judged here
    bool m_unjudgedBefore = false;   // the last answer found a key read but not yet judged
};
