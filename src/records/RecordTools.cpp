#include "records/RecordTools.h"

#include "planning/RunningOrderView.h"
#include "planning/ScheduleShiftView.h"
#include "planning/TourGearView.h"
#include "planning/TourPreferencesView.h"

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
