#pragma once

#include <QString>
#include <QWidget>

// A short status word (as the server sends it) in a faint capsule, capitalised word by word.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }       // as given
    QString shownText() const { return m_shown; } // as drawn
    void setText(const QString &text);

    // "partly paid" -> "Partly Paid", "PAID" -> "Paid".
    static QString capitalizeWords(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_shown;
};
