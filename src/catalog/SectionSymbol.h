#pragma once

#include "core/OploSection.h"

#include <QString>

class ResourceCatalog;

// A section's system symbol name (e.g. "person.crop.circle"): the backing definition's symbol in
// the catalogue, else the section's own. Mapping names to icons is up to the views.
QString sectionSymbol(OploSection section, const ResourceCatalog &catalog);
// The same against the shipped catalogue.
QString sectionSymbol(OploSection section);
