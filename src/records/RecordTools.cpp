#include "records/RecordTools.h"

#include "ui/EmptyState.h"

namespace {
QWidget *notYet(const QString &name, QWidget *parent)
{
    auto *page = new EmptyState(QStringLiteral("wrench.and.screwdriver"),
                                QStringLiteral("Not available yet"),
                                QStringLiteral("This tool is not available in this version."),
                                parent);
    page->setObjectName(name);
    return page;
}
} // namespace

QWidget *makeRelationTool(const QString &special, OploStore *store, const TolvanRecord &record,
                          QWidget *parent)
{
    Q_UNUSED(store);
    Q_UNUSED(record);
    // "running-order": RunningOrderView; "gear": TourGearView.
    return notYet(QStringLiteral("tool:") + special, parent);
}

QWidget *makeRecordTool(const QString &operation, OploStore *store, const TolvanRecord &record,
                        QWidget *parent)
{
    Q_UNUSED(store);
    Q_UNUSED(record);
    // "tour-design": TourPreferencesView; anything else: ScheduleShiftView.
    return notYet(QStringLiteral("tool:") + operation, parent);
}
