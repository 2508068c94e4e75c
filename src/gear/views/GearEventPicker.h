/*
 * Declares the event picker: it is built from the event records, the ID to mark as chosen and a
 * callback for the picked ID. Accessors expose its search field, list, model and empty label.
 */
#pragma once

#include "core/TolvanRecord.h"

#include <QDialog>

#include <functional>

class GearEventListModel;
class QLabel;
class QLineEdit;
class QListView;

// The sheet "Choose event": the tour dates with a gear manifest, searchable; a click chooses.
class GearEventPicker : public QDialog {
    Q_OBJECT
public:
    using Choose = std::function<void(qint64 eventID)>;
    GearEventPicker(const QList<TolvanRecord> &events, qint64 selected, Choose choose,
                    QWidget *parent);

    static QString detail(const TolvanRecord &event);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    GearEventListModel *model() const { return m_model; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    void updateEmpty();

    // May be empty; picks then do nothing.
    Choose m_choose;
    GearEventListModel *m_model;
    QLineEdit *m_search;
    QListView *m_list;
    QLabel *m_empty;
};
