#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>

#include <optional>

class OploStore;

// What a claim row offers, by the claim's status and owner and the user's review right.
enum class ExpenseAction { receipt, approve, reject, recordPayment, withdraw };

// The expense claims of the signed-in user and, for reviewers, those to review and the
// crew's history. Only the newest load sets the data: an older reply that arrives late is
// dropped, so quick reloads (a claim action and a refresh) never show stale claims.
class ExpensesModel : public QObject {
    Q_OBJECT
public:
    explicit ExpensesModel(OploStore *store, QObject *parent = nullptr);

    JSONValue data() const { return m_data; }
    std::optional<QString> error() const { return m_error; }
    // The newest load that ended succeeded: only then does an empty list say "none".
    bool listed() const { return m_listed; }
    QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    // Read from the current data each time: "can_review" true, 1 or "1".
    bool isReviewer() const;
    // The claims of the chosen tab (object elements, in order).
    QList<TolvanRecord> claims() const;
    // The signed-in user's id (0 without one).
    qint64 userID() const;

    static bool isReviewer(const JSONValue &data);
    static QList<ExpenseAction> actions(const TolvanRecord &claim, bool reviewer, qint64 userID);
    static QString title(const TolvanRecord &claim);
    static QString amountLine(const TolvanRecord &claim);
    static QString details(const TolvanRecord &claim);
    static QString actionLabel(ExpenseAction action);

    // GET "expenses", then for a reviewer GET "oplo/expenses" as "history".
    QCoro::Task<> load();
    // One claim request, then a reload. Failures go to error(); nothing is thrown.
    QCoro::Task<> act(TolvanRecord claim, QString action, QString method,
                      JSONValue::Object body);
    void setError(const std::optional<QString> &error);

signals:
    void changed();

private:
    QPointer<OploStore> m_store;
    JSONValue m_data;
    std::optional<QString> m_error;
    QString m_tab = QStringLiteral("data");
    quint64 m_loadSerial = 0;
    bool m_listed = false;
};

// The claims of one tab as list rows: texts as the server wrote them, plus the actions each
// row offers.
class ExpenseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        AmountRole,
        StatusRole,
        DetailsRole,
        ActionsRole, // QList<int> of ExpenseAction
        RecordRole,  // TolvanRecord
    };

    explicit ExpenseListModel(ExpensesModel *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    TolvanRecord claim(int row) const { return m_claims.value(row); }

private:
    void refresh();

    QPointer<ExpensesModel> m_source;
    QList<TolvanRecord> m_claims;
    bool m_reviewer = false;
    qint64 m_userID = 0;
};
