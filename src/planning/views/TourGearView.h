#pragma once

#include "core/Async.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class OploStore;
class PlanningLinesModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSpinBox;

// One tour's gear manifest: its cases and equipment with quantity, truck and notes, the form
// that adds or updates an entry, removal after a confirmation, and the PDF export.
class TourGearView : public QWidget {
    Q_OBJECT
public:
    TourGearView(OploStore *store, const TolvanRecord &tour, QWidget *parent = nullptr);

    const QList<TolvanRecord> &lines() const { return m_lines; }
    const QList<TolvanRecord> &packs() const { return m_packs; }
    const QList<TolvanRecord> &items() const { return m_items; }
    QString kind() const { return m_kind; }
    qint64 selected() const { return m_selected; }
    int quantity() const { return m_quantity; }
    QString truck() const { return m_truck; }
    QString notes() const { return m_notes; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> removal() const { return m_removal; }

    // The line's title: the name of its case or equipment, else "Case #<id>" / "Item #<id>".
    QString title(const TolvanRecord &line) const;
    // The save request's body for the form as it stands.
    JSONValue::Object saveBody() const;

    // The form, as the user sets it. A change of kind clears the chosen record.
    void setKind(const QString &kind);
    void setSelected(qint64 id);
    void setQuantity(int quantity);
    void setTruck(const QString &truck);
    void setNotes(const QString &notes);
    // Copies a line into the form, its kind and record included.
    void edit(const TolvanRecord &line);
    // Asks to remove the line (the confirmation dialog opens).
    void askRemoval(const TolvanRecord &line);
    // The confirmation's "Remove": sends the removal of the waiting line.
    void confirmRemoval();
    void cancelRemoval();

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> remove(qint64 lineID);
    QCoro::Task<> exportPDF();

    QListView *list() const { return m_list; }
    QGroupBox *form() const { return m_form; }
    QPushButton *saveButton() const { return m_save; }
    QComboBox *kindPicker() const { return m_kindPicker; }
    QComboBox *recordPicker() const { return m_recordPicker; }

signals:
    void loaded();
    void saved(bool ok);
    void removed(bool ok);
    void exported();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString gearPath() const;
    bool mayUpdate() const;
    void setError(const QString &message);
    void refreshLines();
    void refreshForm();
    void refreshRecordChoices();
    void run(QCoro::Task<> task);

    QPointer<OploStore> m_store;
    const TolvanRecord m_tour;
    QList<TolvanRecord> m_lines;
    QList<TolvanRecord> m_packs;
    QList<TolvanRecord> m_items;
    QString m_kind = QStringLiteral("pack");
    qint64 m_selected = 0;
    int m_quantity = 1;
    QString m_truck;
    QString m_notes;
    std::optional<QString> m_error;
    std::optional<qint64> m_removal;

    QLabel *m_errorLabel;
    QGroupBox *m_form;
    QComboBox *m_kindPicker;
    QComboBox *m_recordPicker;
    QSpinBox *m_quantityBox;
    QLineEdit *m_truckEdit;
    QLineEdit *m_notesEdit;
    QPushButton *m_save;
    PlanningLinesModel *m_model;
    QListView *m_list;
    // Fires as this goes, so its list stops paging.
    CancellationSource m_lists;
};
