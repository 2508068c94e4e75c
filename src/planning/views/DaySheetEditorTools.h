#pragma once

#include "core/JSONValue.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DaySheetModel;
class DaySheetSectionEditor;
class DisclosureGroup;
class WorkflowModel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The editor tools below the blocks while editing: the call row of an empty day, the free
// sections, visibility, pasted calls, rewording, the AI draft and corrections, and the reset.
// Built for one workflow model; the screen builds new tools when an editor load replaces it.
class DaySheetEditorTools : public QWidget {
    Q_OBJECT
public:
    explicit DaySheetEditorTools(DaySheetModel *model, QWidget *parent = nullptr);

    QList<DaySheetSectionEditor *> sectionEditors() const { return m_sectionEditors; }

signals:
    void resetRequested();

private:
    QWidget *makeCallRow();
    QWidget *makePasteBox();
    DisclosureGroup *makeRewriteGroup();
    void refresh();
    void syncSections();
    void rebuildVisibility();
    void rebuildRecordChoices();
    void rebuildWordChoices();
    void rebuildAI();
    QWidget *visibilitySwitch(const QString &key, const QString &label, QWidget *parent);

    DaySheetModel *m_model;
    QPointer<WorkflowModel> m_workflow;
    QWidget *m_callRow = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    QList<DaySheetSectionEditor *> m_sectionEditors;
    DisclosureGroup *m_visibility = nullptr;
    QWidget *m_visibilityContent = nullptr;
    JSONValue m_visibilityShown;
    QPlainTextEdit *m_paste = nullptr;
    QComboBox *m_record = nullptr;
    QComboBox *m_words = nullptr;
    QLineEdit *m_replacement = nullptr;
    QPushButton *m_saveWording = nullptr;
    JSONValue::Array m_recordBlocks;
    bool m_recordsBuilt = false;
    QVBoxLayout *m_aiLayout = nullptr;
    QWidget *m_aiContent = nullptr;
    JSONValue m_aiShown;
};
