/*
 * Shows the day's kept calls as one row each, keyed by the call's serial. setCalls reuses the row
 * of a serial it has seen before and makes one for a new serial. It drops rows whose serial is no
 * longer listed, and it re-lays out the rows only when the order of serials changes. A row's
 * Dismiss button calls the model's dismissCall with that row's serial. The whole widget starts
 * hidden and stays hidden while the list is empty.
 */
#include "planning/views/DaySheetKeptCalls.h"

#include "planning/DaySheetModel.h"
#include "planning/views/DaySheetBlockView.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

class DaySheetKeptCallRow : public QWidget {
public:
    // The dismiss lambda keeps the raw model pointer and the serial, so the model has to outlive
    // the row.
    DaySheetKeptCallRow(DaySheetModel *model, quint64 serial, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("keptCall"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(14);
        m_time = new WrappingLabel(QString(), this);
        m_time->setObjectName(QStringLiteral("keptCallTime"));
        m_time->setFont(DaySheetBlockView::timeFont());
        m_time->setWordWrap(false);
        // A fixed time column keeps the call texts of all rows lined up, even when a call has no
        // time.
        m_time->setFixedWidth(60);
        layout->addWidget(m_time, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_text = new WrappingLabel(QString(), this);
        m_text->setObjectName(QStringLiteral("keptCallText"));
        m_text->setFont(ShellStyle::headline());
        texts->addWidget(m_text);
        m_state = new WrappingLabel(QString(), this);
        m_state->setObjectName(QStringLiteral("keptCallState"));
        texts->addWidget(m_state);
        layout->addLayout(texts, 1);

        m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
        m_dismiss->setObjectName(QStringLiteral("dismissCall"));
        m_dismiss->setAutoDefault(false);
        connect(m_dismiss, &QPushButton::clicked, this,
                [model, serial] { model->dismissCall(serial); });
        layout->addWidget(m_dismiss, 0, Qt::AlignTop);
    }

    void setCall(const DaySheetCall &call)
    {
        PlainText::set(m_time, call.time.value_or(QString()));
        PlainText::set(m_text, call.line);
        const bool refused = call.state == DaySheetCall::State::refused;
        const QString state = refused ? call.reason : DaySheetKeptCalls::waitingText();
        // m_refused starts false, so a first waiting call would never get its style without the
        // empty-text check; after that, the style is reapplied only when the call flips between
        // waiting and refused.
        if (m_refused != refused || m_state->text().isEmpty()) {
            m_refused = refused;
            if (refused)
                ShellStyle::makeError(m_state);
            else
                ShellStyle::makeSecondary(m_state);
        }
        PlainText::set(m_state, state);
        m_state->setAccessibleName(state);
        m_dismiss->setAccessibleName(QStringLiteral("Dismiss ") + call.label());
        // Only a refused call can be dismissed here; a waiting call shows no button.
        m_dismiss->setVisible(refused);
    }

private:
    QLabel *m_time;
    QLabel *m_text;
    QLabel *m_state;
    QPushButton *m_dismiss;
    bool m_refused = false;
};

DaySheetKeptCalls::DaySheetKeptCalls(DaySheetModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("keptCalls"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    hide();
}

DaySheetKeptCalls::~DaySheetKeptCalls() = default;

QString DaySheetKeptCalls::waitingText()
{
    return QStringLiteral("Waiting to be sent");
}

void DaySheetKeptCalls::setCalls(const QList<DaySheetCall> &calls)
{
    QList<quint64> order;
    for (const DaySheetCall &call : calls) {
        order.append(call.serial);
        // The reference points into the hash; operator[] inserts a null entry for a new serial,
        // and assigning to row fills it in. A serial listed twice updates the same row twice.
        DaySheetKeptCallRow *&row = m_rows[call.serial];
        if (!row)
            row = new DaySheetKeptCallRow(m_model, call.serial, this);
        row->setCall(call);
    }
    // Rows are hidden before deleteLater so they disappear at once, though deletion waits for the
    // event loop.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    // Removing and then appending each row in list order rebuilds that order, e.g. going from
    // [1,3] to [3,1]: moving 3 gives [1,3], then moving 1 gives [3,1].
    if (order != m_order) {
        // In the order taken.
        for (const quint64 serial : order) {
            m_layout->removeWidget(m_rows.value(serial));
            m_layout->addWidget(m_rows.value(serial));
        }
        m_order = order;
    }
    setVisible(!calls.isEmpty());
}
