/*
 * Picks a section's symbol name: the catalogue definition's symbol when the section names a
 * resource the catalogue holds, else the section's own.
 */
#include "catalog/SectionSymbol.h"

#include "catalog/ResourceCatalog.h"

QString sectionSymbol(OploSection section, const ResourceCatalog &catalog)
{
    if (const auto id = section.resourceID()) {
        if (const auto definition = catalog.resource(*id))
            return definition->symbol;
    }
    return section.fallbackSymbol();
}

QString sectionSymbol(OploSection section)
{
    if (!section.resourceID())
        return section.fallbackSymbol(); // no need to load the catalogue
    return sectionSymbol(section, ResourceCatalog::bundled());
}
