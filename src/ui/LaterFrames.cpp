#include "ui/LaterFrames.h"

#include <QEvent>
#include <QList>
#include <QTimer>
#include <QWidget>

namespace {

constexpr const char *queueName = "oplo_laterFrames";
// A shown widget that is not painted (its window not exposed, or children covering it whole)
// does not wait longer than this.
constexpr int paintWaitMs = 100;

// Queues that still hold steps, in every window.
int queuesWaiting = 0;

class StepQueue : public QObject {
public:
    explicit StepQueue(QWidget *widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(QLatin1String(queueName));
        widget->installEventFilter(this);
        // The widget is usually being built: whether it was shown is known once its builder
        // returns to the event loop.
        QTimer::singleShot(0, this, [this] {
            if (m_started)
                return;
            if (!m_widget->isVisible()) {
                start();
                return;
            }
            QTimer::singleShot(paintWaitMs, this, [this] { start(); });
        });
    }

    ~StepQueue() override
    {
        if (!m_steps.isEmpty())
            --queuesWaiting;
    }

    void add(std::function<void()> step)
    {
        if (m_steps.isEmpty())
            ++queuesWaiting;
        m_steps.append(std::move(step));
        schedule();
    }

    bool pending() const { return !m_steps.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget's first paint: the steps go after it, from the event loop.
        if (!m_started && watched == m_widget && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { start(); });
        return false;
    }

private:
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        m_widget->removeEventFilter(this);
        schedule();
    }

    void schedule()
    {
        if (!m_started || m_scheduled || m_steps.isEmpty())
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            if (m_steps.isEmpty())
                return;
            // A screen taken off the window (FocusKeeper::retire hides it) builds nothing more.
            if (m_widget->parentWidget() && m_widget->isHidden()) {
                m_steps.clear();
                --queuesWaiting;
                return;
            }
            const std::function<void()> step = m_steps.takeFirst();
            if (m_steps.isEmpty())
                --queuesWaiting;
            schedule(); // before the step, which may delete the widget and this queue with it
            step();
        });
    }

    QWidget *m_widget;
    QList<std::function<void()>> m_steps;
    bool m_started = false;
    bool m_scheduled = false;
};

StepQueue *queueOf(const QWidget *widget)
{
    // Named alone: the queue declares no meta-object of its own to be cast by.
    return static_cast<StepQueue *>(
        widget->findChild<QObject *>(QLatin1String(queueName), Qt::FindDirectChildrenOnly));
}

} // namespace

namespace LaterFrames {

void after(QWidget *widget, std::function<void()> step)
{
    StepQueue *queue = queueOf(widget);
    if (!queue)
        queue = new StepQueue(widget);
    queue->add(std::move(step));
}

bool anyPending()
{
    return queuesWaiting > 0;
}

bool pending(const QWidget *widget)
{
    const StepQueue *queue = queueOf(widget);
    return queue && queue->pending();
}

qsizetype share(QWidget *widget, bool *waiting, qsizetype built, qsizetype wanted,
                qsizetype step, std::function<void()> again)
{
    if (wanted <= built + step || !widget->isVisible())
        return wanted;
    if (!*waiting) {
        *waiting = true;
        after(widget, [waiting, again = std::move(again)] {
            *waiting = false;
            again();
        });
    }
    return built + step;
}

} // namespace LaterFrames
