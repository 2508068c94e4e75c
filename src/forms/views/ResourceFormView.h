#pragma once

#include "catalog/ResourceEditing.h"
#include "forms/ResourceFormModel.h"
#include "forms/views/ChoiceSheets.h"
#include "ui/ConfirmationDialog.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class DisclosureGroup;
class FileChooser;
class FormFieldRow;
class OploStore;
class BusySpinner;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The one create / edit sheet for every catalogue kind. It owns its form model, lays the
// fields out in the kind's sections, lists what needs attention and scrolls to it, guards
// unsaved changes and opens the record and time-zone choosers. `saved` is emitted once, after
// a successful save and before the sheet closes; never on cancel, discard or a failed save.
class ResourceFormView : public QDialog {
    Q_OBJECT
public:
    ResourceFormView(OploStore *store, ResourceEditing editing, QWidget *parent = nullptr);
    ~ResourceFormView() override;

    // Opens the sheet over the opener's window for an opener that reacts to the save itself:
    // `onSaved` runs once after a successful save, and after every failed save that may have
    // reached the server (`saveUnconfirmed`), so what the opener lists is read again; only
    // while the opener still exists. The sheet deletes itself when it closes.
    static ResourceFormView *present(OploStore *store, ResourceEditing editing, QWidget *opener,
                                     std::function<void()> onSaved);

    ResourceFormModel *form() const { return m_form; }
    const ResourceEditing &editing() const { return m_editing; }

    QString title() const;
    QString saveTitle() const;
    std::optional<QString> contextText() const;
    QString subtitle() const;
    QList<ResourceField> visibleFields(const QStringList &keys) const;
    QList<ResourceField> requiredDetails() const;
    void cancel();

    // Starts the choices load (done once when the sheet first shows).
    void loadChoices();
    // The same as pressing the save button.
    void startSave();
    // Expands "More options (optional)" and scrolls the field's row to the centre.
    void scrollToField(const QString &key);

    // The open panel used by file fields; tests hand in a scripted one.
    void setFileChooser(std::shared_ptr<FileChooser> chooser);

    // Openers of the choosers, used by the field rows.
    void chooseRecord(const ResourceField &field);
    void chooseZone();
    void chooseFile(const QString &key);

    // What the sheet shows, for tests and the rows.
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *errorLabel() const { return m_errorText; }
    QWidget *errorRow() const { return m_errorRow; }
    QWidget *issuePanel() const { return m_issuePanel; }
    QList<QPushButton *> issueLinks() const { return m_issueLinks; }
    QScrollArea *scrollArea() const { return m_scroll; }
    DisclosureGroup *extrasGroup() const { return m_extras; }
    QWidget *choiceErrorSection() const { return m_choiceErrors; }
    FormFieldRow *row(const QString &key) const;
    ConfirmationDialog *discardDialog() const { return m_discard; }
    RecordChoiceSheet *recordSheet() const { return m_recordSheet; }
    TimeZoneChoiceSheet *zoneSheet() const { return m_zoneSheet; }

signals:
    void saved();
    // A save failed without the server saying it was not saved: it may hold the record.
    void saveUnconfirmed();

public slots:
    void reject() override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *firstField() const;
    void buildHeader(QVBoxLayout *column);
    QWidget *buildSection(const QString &title, const QList<ResourceField> &fields);
    void refresh();
    void refreshHeader();
    void refreshChoiceErrors();
    void refreshIssues(const QList<FormIssue> &issues);
    QWidget *makeRows(const QList<ResourceField> &fields, QWidget *parent);

    QPointer<OploStore> m_store;
    ResourceEditing m_editing;
    ResourceFormModel *m_form;
    std::shared_ptr<FileChooser> m_fileChooser;
    bool m_loadStarted = false;
    bool m_savedOnce = false;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_contextRow = nullptr;
    QLabel *m_context = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_fields = nullptr;
    DisclosureGroup *m_extras = nullptr;
    QWidget *m_choiceErrors = nullptr;
    QVBoxLayout *m_choiceErrorLines = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_issuePanel = nullptr;
    QVBoxLayout *m_issueLines = nullptr;
    QList<QPushButton *> m_issueLinks;
    QList<FormIssue> m_shownIssues;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_cancel = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_saving = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_save = nullptr;
    QList<FormFieldRow *> m_rows;
    QPointer<ConfirmationDialog> m_discard;
    QPointer<RecordChoiceSheet> m_recordSheet;
    QPointer<TimeZoneChoiceSheet> m_zoneSheet;
};
