#pragma once

#include <QPointer>
#include <QWidget>

class WorkflowModel;
class BusySpinner;
class PlainTextView;

// Progress, failure text and the server's "said", "flash" and "problem" texts of one workflow
// model, placed near the top of every workflow page. Shows nothing when there is nothing to
// say, but keeps a line's room, so a request starting or a text coming moves no control.
class WorkflowStatus : public QWidget {
    Q_OBJECT
public:
    explicit WorkflowStatus(WorkflowModel *model, QWidget *parent = nullptr);

    // The texts currently shown, as laid out, in order (error first, then said, flash,
    // problem, the model's notices, then the kept line).
    QStringList shownTexts() const;
    bool showsProgress() const;

private:
    void refresh();

    QPointer<WorkflowModel> m_model;
    BusySpinner *m_progress;
    PlainTextView *m_error;
    PlainTextView *m_said;
    PlainTextView *m_flash;
    PlainTextView *m_problem;
    PlainTextView *m_notices;
    PlainTextView *m_kept;
};
