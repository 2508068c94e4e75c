#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

// The centred "nothing here" page: a symbol, a title, a description and optional buttons.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString &symbol, const QString &title, const QString &text,
               QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString title() const;
    QString text() const;

    // Adds a button under the description; the caller connects its clicked signal.
    QPushButton *addButton(const QString &label);

private:
    const QString m_symbol;
    class QLabel *m_title;
    class QLabel *m_text;
    QVBoxLayout *m_buttons;
};
