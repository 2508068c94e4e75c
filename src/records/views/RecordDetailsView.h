#pragma once

#include "catalog/ResourceCatalog.h"
#include "core/TolvanRecord.h"

#include <QMap>
#include <QWidget>

class DisclosureGroup;

// A record's fields, read-only: those the kind's form names first, the rest under a
// collapsed "More details".
class RecordDetailsView : public QWidget {
    Q_OBJECT
public:
    RecordDetailsView(const ResourceDefinition &definition, const TolvanRecord &record,
                      const QMap<QString, QList<TolvanRecord>> &references,
                      const ResourceCatalog &catalog, QWidget *parent = nullptr);

    DisclosureGroup *moreDetails() const { return m_more; }

private:
    QWidget *entry(const ResourceField &field);

    const ResourceDefinition m_definition;
    const TolvanRecord m_record;
    const QMap<QString, QList<TolvanRecord>> m_references;
    const ResourceCatalog &m_catalog;
    DisclosureGroup *m_more = nullptr;
};
