/*
 * Creates the planning widget for a relation tab or a record tool, passing it the store, the
 * record and the parent. Any `special` other than "running-order" gives the gear view, and any
 * operation other than "tour-design" gives the schedule shift view.
 */
#include "records/RecordTools.h"

#include "planning/views/RunningOrderView.h"
#include "planning/views/ScheduleShiftView.h"
#include "planning/views/TourGearView.h"
#include "planning/views/TourPreferencesView.h"

QWidget *makeRelationTool(const QString &special, OploStore *store, const TolvanRecord &record,
                          QWidget *parent)
{
    if (special == QStringLiteral("running-order"))
        return new RunningOrderView(store, record, parent);
    return new TourGearView(store, record, parent);
}

QWidget *makeRecordTool(const QString &operation, OploStore *store, const TolvanRecord &record,
                        QWidget *parent)
{
    if (operation == QStringLiteral("tour-design"))
        return new TourPreferencesView(store, record, parent);
    return new ScheduleShiftView(store, record, parent);
}
