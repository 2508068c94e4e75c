/*
 * Returns a new TourGearView for the store and tour, owned by the parent.
 */
#include "gear/views/GearManifestSheet.h"

#include "planning/views/TourGearView.h"

QWidget *makeManifestContent(OploStore *store, const TolvanRecord &tour, QWidget *parent)
{
    return new TourGearView(store, tour, parent);
}
