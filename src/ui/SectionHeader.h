#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The title block at the top of a workspace page: a bold 28-point title over a secondary
// subtitle, both at the leading edge and spanning the page.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Both lines at the page's leading edge, an absolute side, whichever way their text runs.
    void keepAtLeadingEdge();

    QLabel *m_title;
    QLabel *m_subtitle;
};
