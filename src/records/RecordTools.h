#pragma once

#include "core/TolvanRecord.h"

#include <QString>

class OploStore;
class QWidget;

// Where the planning tools meet the record workspace: the relation tabs whose `special` is
// "running-order" or "gear", and the tool sheet's "tour-design" and "schedule-shift".
QWidget *makeRelationTool(const QString &special, OploStore *store, const TolvanRecord &record,
                          QWidget *parent);
QWidget *makeRecordTool(const QString &operation, OploStore *store, const TolvanRecord &record,
                        QWidget *parent);
