#pragma once

#include <QPointer>
#include <QWidget>

class WorkflowModel;
class QProgressBar;
class QLabel;

// Progress, failure text and the server's "said", "flash" and "problem" texts of one workflow
// model, placed near the top of every workflow page. Shows nothing (and takes no space) when
// there is nothing to say.
class WorkflowStatus : public QWidget {
    Q_OBJECT
public:
    explicit WorkflowStatus(WorkflowModel *model, QWidget *parent = nullptr);

    // The texts currently shown, in order (error first, then said, flash, problem).
    QStringList shownTexts() const;
    bool showsProgress() const;

private:
    void refresh();

    QPointer<WorkflowModel> m_model;
    QProgressBar *m_progress;
    QLabel *m_error;
    QLabel *m_said;
    QLabel *m_flash;
    QLabel *m_problem;
};
