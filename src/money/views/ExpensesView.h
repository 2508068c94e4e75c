#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class BusySpinner;
class OploStore;
class ExpensesModel;
class ExpenseListModel;
class SegmentedPicker;
class QLabel;
class QListView;
class QLineEdit;
class QComboBox;
class QPushButton;
class ResourceFormView;
enum class ExpenseAction;

// The record-payment sheet of one approved claim. Its fields edit the screen's values, which
// outlive the sheet: the next claim's sheet opens with what was entered last.
class RecordPaymentSheet : public QDialog {
    Q_OBJECT
public:
    RecordPaymentSheet(const TolvanRecord &claim, QString *paidOn, QString *how, QString *note,
                       QWidget *parent);

    QLineEdit *paidOnField() const { return m_paidOn; }
    QComboBox *methodPicker() const { return m_method; }
    QLineEdit *noteField() const { return m_note; }
    QPushButton *recordButton() const { return m_record; }

signals:
    void recordPaid();

private:
    QLineEdit *m_paidOn;
    QComboBox *m_method;
    QLineEdit *m_note;
    QPushButton *m_record;
};

// The expense claims: the user's own, and for reviewers those to review and the crew's
// history, with the actions each claim allows. A new claim goes through the generic form.
class ExpensesView : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesView(OploStore *store, QWidget *parent = nullptr);

    ExpensesModel *model() const { return m_model; }
    ExpenseListModel *listModel() const { return m_list; }
    QListView *listView() const { return m_view; }
    SegmentedPicker *tabs() const { return m_tabs; }
    RecordPaymentSheet *paymentSheet() const { return m_paymentSheet; }
    ResourceFormView *formSheet() const;
    QString paidOn() const { return m_paidOnValue; }
    QString how() const { return m_howValue; }
    QString note() const { return m_noteValue; }

    // What a press of the row's button does.
    void trigger(const TolvanRecord &claim, ExpenseAction action);
    void newExpense();
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void openPayment(const TolvanRecord &claim);
    void act(const TolvanRecord &claim, const QString &action, const QString &method,
             JSONValue::Object body = {});
    void downloadReceipt(const TolvanRecord &claim);

    QPointer<OploStore> m_store;
    ExpensesModel *m_model;
    ExpenseListModel *m_list;
    QLabel *m_error;
    SegmentedPicker *m_tabs;
    QListView *m_view;
    QLabel *m_emptyNotice;
    BusySpinner *m_spinner;
    QPointer<RecordPaymentSheet> m_paymentSheet;
    QPointer<ResourceFormView> m_formSheet;
    QString m_paidOnValue;
    QString m_howValue = QStringLiteral("transfer");
    QString m_noteValue;
};

// The signed-in user's pay, per diem and reimbursements as the server sends them.
class MyPayView : public QWidget {
    Q_OBJECT
public:
    explicit MyPayView(OploStore *store, QWidget *parent = nullptr);

    JSONValue data() const { return m_data; }
    QLabel *errorLabel() const { return m_error; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void setData(const JSONValue &data);

    QPointer<OploStore> m_store;
    JSONValue m_data;
    QLabel *m_error;
    BusySpinner *m_spinner;
    class QVBoxLayout *m_treeHolder;
    QWidget *m_tree = nullptr;
    quint64 m_serial = 0;
};
