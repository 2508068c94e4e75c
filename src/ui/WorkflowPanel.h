#pragma once

#include "core/JSONValue.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class OploStore;
class WorkflowModel;
class WorkflowStatus;
class ValueTreeView;
class QVBoxLayout;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QLabel;

// The generic page of one workflow: header, status, and either the AI assistant keys
// controls ("ai-keys") or the workflow's data as a tree. It loads the workflow each time it
// is shown anew.
class WorkflowPanel : public QWidget {
    Q_OBJECT
public:
    // `model` may be null: the panel then makes one for `kind` with an empty context. A model
    // without a parent is adopted by the panel.
    WorkflowPanel(OploStore *store, const QString &kind, const QString &title,
                  WorkflowModel *model = nullptr, QWidget *parent = nullptr);
    ~WorkflowPanel() override;

    WorkflowModel *model() const { return m_model; }
    QString kind() const { return m_kind; }
    QString title() const { return m_title; }

    static QString subtitleFor(const QString &kind);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildKeyControls(QVBoxLayout *layout);
    void refreshFromModel();
    void rebuildKeyRows();
    void runAction(const QString &action, const QList<JSONValue> &args);

    QPointer<OploStore> m_store;
    const QString m_kind;
    const QString m_title;
    WorkflowModel *m_model = nullptr;

    // ai-keys controls
    QPushButton *m_createButton = nullptr;
    QGroupBox *m_plainBox = nullptr;
    QLabel *m_plainLabel = nullptr;
    QWidget *m_keyRows = nullptr;
    QVBoxLayout *m_keyRowsLayout = nullptr;
    QList<qint64> m_shownKeyIds;
    QList<QString> m_shownKeyNames;
    QWidget *m_endpointRow = nullptr;
    QLabel *m_endpointLabel = nullptr;

    // other kinds
    QVBoxLayout *m_treeHolder = nullptr;
    ValueTreeView *m_tree = nullptr;
};
