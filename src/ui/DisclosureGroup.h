#pragma once

#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

// A collapsible section: a title button with a disclosure arrow and a body shown when expanded.
// The body can be built lazily on first expansion through `setBuilder`.
class DisclosureGroup : public QWidget {
    Q_OBJECT
public:
    explicit DisclosureGroup(const QString &title, QWidget *parent = nullptr);

    QToolButton *toggle() const { return m_toggle; }
    QWidget *body() const { return m_body; }
    // The body's layout, for children added directly.
    QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    void setTitle(const QString &title);
    // A symbol (a `symbolIcon` name) between the disclosure arrow and the title.
    void setSymbol(const QString &name);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // Called once, the first time the group opens.
    void setBuilder(std::function<void(QVBoxLayout *)> builder);

signals:
    void expandedChanged(bool expanded);

private:
    void showArrow();

    QToolButton *m_toggle;
    QString m_symbol;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    std::function<void(QVBoxLayout *)> m_builder;
};
