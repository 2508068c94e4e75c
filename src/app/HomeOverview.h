#pragma once

#include "core/TolvanRecord.h"

#include <QPointer>
#include <QWidget>

class OploStore;
class SectionHeader;
class QGridLayout;
class QVBoxLayout;
class QLabel;
class QAbstractButton;

// The Home page (section Overview): greeting with the crew's name, quick tasks, three counts,
// the next eight events and a note on where changes go. It sends no request; its actions are
// assignments to store state (section, record-form request, focused event, quick help).
class OverviewView : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(OploStore *store, QWidget *parent = nullptr);

    // The header's subtitle: the active crew's name, else "Your Tolvan workspace".
    static QString crewLine(const OploStore &store);
    // Titles of the quick tasks that are shown, in order.
    QStringList visibleTaskTitles() const;

private:
    void redraw();
    void rebuildTasks();
    void rebuildEvents();

    QPointer<OploStore> m_store;
    SectionHeader *m_header = nullptr;
    QGridLayout *m_taskGrid = nullptr;
    QList<QAbstractButton *> m_taskButtons; // fixed order of the four tasks
    QLabel *m_upcomingCount = nullptr;
    QLabel *m_tourCount = nullptr;
    QLabel *m_memberCount = nullptr;
    QWidget *m_eventsHolder = nullptr;
    QVBoxLayout *m_eventsLayout = nullptr;
    QList<TolvanRecord> m_shownEvents;
    QWidget *m_emptyEvents = nullptr;
    QLabel *m_noteText = nullptr;
};
