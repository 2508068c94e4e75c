#pragma once

#include "core/JSONValue.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class GearOperationsModel;
class OploStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// A warehouse move: a case or equipment checked out of or into the warehouse, or loaded out
// from or in to it, with no event. Sent through the workspace's model like any other move.
class GearWarehouseView : public QWidget {
    Q_OBJECT
public:
    GearWarehouseView(OploStore *store, GearOperationsModel *model, QWidget *parent = nullptr);

    QComboBox *kindPicker() const { return m_kind; }
    QComboBox *recordPicker() const { return m_record; }
    QComboBox *movePicker() const { return m_type; }
    QComboBox *tourPicker() const { return m_tour; }
    QComboBox *correctionPicker() const { return m_fix; }
    QSpinBox *quantityBox() const { return m_quantity; }
    QPushButton *recordButton() const { return m_submit; }

    // The move as it would be sent now; none when "Record Movement" would do nothing.
    std::optional<JSONValue::Object> move() const;

private:
    QString kind() const;
    void fillRecords();
    void fillTours();
    void update();
    QCoro::Task<> submit();

    OploStore *m_store;
    GearOperationsModel *m_model;
    QComboBox *m_kind;
    QComboBox *m_record;
    QComboBox *m_type;
    QComboBox *m_tour;
    QSpinBox *m_quantity;
    QLineEdit *m_truckField;
    QLineEdit *m_notesField;
    QComboBox *m_fix;
    QLabel *m_fixLabel;
    QString m_fixValue;
    QString m_fixKind;
    QLabel *m_error;
    QLabel *m_notice;
    QPushButton *m_submit;
};
