#include "gear/views/GearManifestSheet.h"

#include "core/TolvanRecord.h"
#include "store/OploStore.h"

#include <QWidget>

QWidget *makeManifestContent(OploStore *store, const TolvanRecord &tour, QWidget *parent)
{
    // The tour manifest editor of the planning tools takes this place.
    Q_UNUSED(store);
    Q_UNUSED(tour);
    return new QWidget(parent);
}
