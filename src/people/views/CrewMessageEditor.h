#pragma once

#include "core/JSONValue.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CrewMessages;
class WorkflowModel;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class PlainTextView;
class QToolButton;
class QVBoxLayout;
class BoundCheckBox;
class BoundComboBox;
class FlowLayout;

// The draft editor of the crew messages screen, on the screen's current workflow model:
// subject, body with placeholders, audience, event, delivery, the buttons, and the preview as
// one recipient gets it. Server text is shown as plain text only.
class CrewMessageEditor : public QWidget {
    Q_OBJECT
public:
    CrewMessageEditor(CrewMessages *screen, QWidget *parent = nullptr);

    WorkflowModel *model() const { return m_model; }
    QToolButton *insertDetail() const { return m_insert; }
    QAbstractButton *button(const QString &label) const;
    QList<QCheckBox *> audienceToggles() const;
    QGroupBox *previewBox() const { return m_previewBox; }
    QLabel *previewSubject() const { return m_previewSubject; }
    PlainTextView *previewBody() const { return m_previewBody; }
    BoundCheckBox *pushToggle() const { return m_push; }

signals:
    // "Delete Draft…": the screen asks first.
    void deleteRequested();

private:
    void refresh();
    void refreshEvents();
    void rebuildAudience();
    void updateBusy();

    QPointer<CrewMessages> m_screen;
    QPointer<WorkflowModel> m_model;
    QLabel *m_error;
    QToolButton *m_insert;
    BoundComboBox *m_event;
    BoundComboBox *m_previewAs;
    QWidget *m_audience;
    FlowLayout *m_audienceLayout;
    JSONValue m_audienceShape;
    QList<QPair<QCheckBox *, qint64>> m_toggles;
    QString m_toggleKey;
    BoundCheckBox *m_push;
    QAbstractButton *m_preview;
    QAbstractButton *m_save;
    QAbstractButton *m_delete;
    QAbstractButton *m_send;
    QGroupBox *m_previewBox;
    QLabel *m_previewSubject;
    PlainTextView *m_previewBody;
};
