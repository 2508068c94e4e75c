#include "gear/views/ScanBurst.h"

#include <QApplication>
#include <QWidget>

ScanBurst::ScanBurst(std::function<bool(QWidget *)> watches, QObject *parent)
    : QObject(parent), m_watches(std::move(watches))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setInterval(gapMs);
    connect(&m_timer, &QTimer::timeout, this, &ScanBurst::flush);
}

void ScanBurst::flush()
{
    m_timer.stop();
    const QList<Key> held = std::exchange(m_held, {});
    m_replaying = true;
    for (const Key &key : held) {
        if (!key.target)
            continue;
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
        QApplication::sendEvent(key.target, &press);
    }
    m_replaying = false;
}

bool ScanBurst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_replaying || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!m_watches(widget))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const qint64 now = m_clock.elapsed();
    const bool inBurst = !m_held.isEmpty() && now - m_lastKey <= gapMs;
    const bool plain =
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString text = key->text();
    if (plain && text.size() == 1 && text.at(0).isPrint()) {
        if (!inBurst)
            flush();
        m_held.append(Key{widget, key->key(), key->modifiers(), text});
        m_lastKey = now;
        m_timer.start();
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && inBurst) {
        QString code;
        for (const Key &held : std::exchange(m_held, {}))
            code += held.text;
        m_timer.stop();
        emit scanned(code);
        return true;
    }
    // Anything else comes after what was typed before it.
    if (!m_held.isEmpty())
        flush();
    return false;
}
