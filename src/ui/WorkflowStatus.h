#pragma once

#include <QPointer>
#include <QWidget>

class WorkflowModel;
class BusySpinner;
class PlainTextView;

// Progress, failure text and the server's "said", "flash" and "problem" texts of one workflow
// model, placed near the top of every workflow page: a stack of the busy sign, then the texts.
// Shows nothing when there is nothing to say, but keeps a line's room where its page places
// it in a fixed gap; placed as an item of its page's column, it takes the column's spacing.
class WorkflowStatus : public QWidget {
    Q_OBJECT
public:
    explicit WorkflowStatus(WorkflowModel *model, QWidget *parent = nullptr);

    // Speaks for another model (a page whose workflow is replaced keeps its status line).
    void setModel(WorkflowModel *model);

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
