#include "ui/BoundComboBox.h"

#include "store/WorkflowModel.h"
#include "ui/BoundEdit.h"
#include "ui/ChooserWidth.h"
#include "ui/PlainText.h"

#include <QAbstractItemView>
#include <QLayout>
#include <QScreen>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {
// The closed box's narrowest text room, in letters.
constexpr int shortestName = 12;
// The most characters of a choice: more than the widest screen shows on a row, so the open list
// shows a long name whole where the screen has room (the closed box elides it to its width).
constexpr qsizetype longestChoice = 1000;
} // namespace

BoundComboBox::BoundComboBox(WorkflowModel *model, const QString &path, QWidget *parent)
    : QComboBox(parent), m_model(model), m_path(path), m_labels(new QStringListModel(this))
{
    // Its options are only ever set whole: a list of strings holds thousands (every event of
    // a crew) in one block, where the box's own model makes an item object for each.
    setModel(m_labels);
    if (m_model)
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundComboBox::pull);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_model || index < 0 || index >= m_options.size())
            return;
        const JSONValue chosen = m_options.at(index).value;
        m_model->set(m_path, chosen);
        BoundEdit::userEdited(this, m_model, m_path, [chosen] { return chosen; });
    });
}

void BoundComboBox::setOptions(const QList<Option> &options)
{
    if (options == m_options)
        return;
    m_options = options;
    // In one step: an item at a time tells the box (and its size policy) every time.
    QStringList labels;
    labels.reserve(m_options.size());
    for (const Option &option : m_options)
        labels.append(PlainText::oneLine(option.label, longestChoice));
    m_labels->setStringList(labels);
    if (currentIndex() < 0 && count() > 0)
        setCurrentIndex(0); // as a box filled from empty does
    ChooserWidth::fit(this);
    pull();
}

QSize BoundComboBox::minimumSizeHint() const
{
    QSize hint = QComboBox::minimumSizeHint();
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize text(fontMetrics().horizontalAdvance(QLatin1Char('X')) * shortestName,
                     hint.height());
    hint.setWidth(std::min(
        hint.width(), style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width()));
    return hint;
}

void BoundComboBox::showPopup()
{
    QAbstractItemView *list = view();
    const int widest = ChooserWidth::widestRow(this, QFontMetrics(list->font()));
    if (widest >= 0) {
        // The widest name's row as the list's delegate draws it, beside the list's frame and a
        // scroll bar. Some styles' menu delegates report a row no wider than a short name's,
        // so the name's own width, with a letter's room either side, is the least.
        const QModelIndex index = model()->index(widest, modelColumn(), rootModelIndex());
        const QFontMetrics metrics(list->font());
        const int row = std::max(list->sizeHintForIndex(index).width(),
                                 metrics.horizontalAdvance(itemText(widest)) +
                                     4 * metrics.horizontalAdvance(QLatin1Char('X')));
        const int wanted = row + 2 * list->frameWidth() +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        // At most the screen's width, less the popup's own frame around the list.
        int frame = 0;
        if (const QWidget *container = list->parentWidget()) {
            const QMargins own = container->contentsMargins();
            frame += own.left() + own.right();
            if (const QLayout *layout = container->layout()) {
                const QMargins inner = layout->contentsMargins();
                frame += inner.left() + inner.right();
            }
        }
        const QScreen *shown = screen();
        const int most = shown ? shown->availableGeometry().width() - frame : 1 << 14;
        list->setMinimumWidth(std::min(wanted, most));
    }
    QComboBox::showPopup();
}

void BoundComboBox::paintEvent(QPaintEvent *)
{
    // As the box paints itself, with the current text elided to the room it has.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight,
                                                  std::max(0, field.width() - icon - 2));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void BoundComboBox::setMatcher(Matcher matcher)
{
    m_matcher = std::move(matcher);
    pull();
}

BoundComboBox::Matcher BoundComboBox::byText()
{
    return [](const JSONValue &option, const JSONValue &current) {
        return option.text().value_or(QString()) == current.text().value_or(QString());
    };
}

BoundComboBox::Matcher BoundComboBox::byInteger()
{
    return [](const JSONValue &option, const JSONValue &current) {
        return option.integer().value_or(0) == current.integer().value_or(0);
    };
}

void BoundComboBox::pull()
{
    if (!m_model)
        return;
    const JSONValue current = m_model->state().at(m_path);
    int found = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_matcher ? m_matcher(m_options.at(i).value, current)
                      : m_options.at(i).value == current) {
            found = i;
            break;
        }
    }
    if (found != currentIndex())
        setCurrentIndex(found); // writes nothing back: only `activated`, a user's choice, does
}
