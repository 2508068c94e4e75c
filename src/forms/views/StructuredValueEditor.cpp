/*
 * Edits a JSON value through a pair of read and write callbacks, showing objects and arrays as
 * nested rows of names, text fields, check boxes and add and remove controls. Each edit reads the
 * current root, builds a changed copy with withValueAt or withoutValueAt and hands the whole copy
 * to the write callback. When refresh is called, it compares a shape string of the current value
 * with the one the rows were built from: if the shape is unchanged, only the leaf widgets are
 * updated in place; otherwise the rows are rebuilt on a later event-loop turn, keeping focus,
 * scroll position and half-typed new names. Containers deeper than maxDepth are shown as read-only
 * text.
 */
#include "forms/views/StructuredValueEditor.h"

#include "forms/FormValues.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Which editors the value needs: containers with their member names or lengths, the kind of
// each plain value (a string and null share one editor).
QString shapeOf(const JSONValue &value, int depth)
{
    // Member names carry a length prefix, so no name can run into the next; for example
    // {"a":1,"bc":[true]} gives "{1:an2:bc[b]}". A number changing value keeps "n", so typing
    // never forces a rebuild, while changing a value's kind, or adding or removing a member, does.
    switch (value.type()) {
    case JSONValue::Type::Object: {
        // Past maxDepth a container is "t" whatever it holds, so edits inside it never change the
        // shape.
        if (depth > StructuredValueEditor::maxDepth)
            return QStringLiteral("t");
        QString shape = QStringLiteral("{");
        const JSONValue::Object members = value.objectValue();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            shape +=
                QString::number(it.key().size()) + u':' + it.key() + shapeOf(it.value(), depth + 1);
        return shape + u'}';
    }
    case JSONValue::Type::Array: {
        if (depth > StructuredValueEditor::maxDepth)
            return QStringLiteral("t");
        QString shape = QStringLiteral("[");
        for (const JSONValue &item : value.arrayValue())
            shape += shapeOf(item, depth + 1);
        return shape + u']';
    }
    case JSONValue::Type::Number:
        return QStringLiteral("n");
    case JSONValue::Type::Bool:
        return QStringLiteral("b");
    default:
        return QStringLiteral("s");
    }
}

// Object steps become ".name" and array steps "[i]", so the path a, 2 gives ".a[2]" and the root
// gives an empty key; a container's key is a prefix of its members' keys, which rebuild uses to
// find the deepest entry.
QString pathKey(const StructuredValueEditor::Path &path)
{
    QString key;
    for (const auto &step : path)
        key += step.index >= 0 ? QStringLiteral("[%1]").arg(step.index) : u'.' + step.key;
    return key;
}

QPushButton *removeButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("−"), parent);
    button->setFlat(true);
    // Without this, Enter pressed in a field of a dialog could press a remove button.
    button->setAutoDefault(false);
    button->setFixedWidth(28);
    button->setToolTip(QStringLiteral("Remove"));
    button->setAccessibleName(QStringLiteral("Remove"));
    return button;
}

} // namespace

StructuredValueEditor::StructuredValueEditor(Read read, Write write, QWidget *parent)
    : QWidget(parent), m_read(std::move(read)), m_write(std::move(write))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds the rows at once, so the read callback must already work during construction.
    rebuild();
}

// A negative index marks an object step and any other index an array step; an index past the end
// or a step into the wrong kind of value yields a null JSONValue.
JSONValue StructuredValueEditor::valueAt(const JSONValue &root, const Path &path)
{
    JSONValue current = root;
    for (const Step &step : path) {
        if (step.index >= 0) {
            const JSONValue::Array *items = current.arrayPointer();
            if (!items || step.index >= items->size())
                return JSONValue();
            current = items->at(step.index);
        } else {
            if (!current.isObject())
                return JSONValue();
            current = current[step.key];
        }
    }
    return current;
}

// Copies only the values along the path, leaving the rest of the root as it was. An array step
// that misses leaves the root unchanged, so that write is dropped, while an object step over a
// non-object replaces it with a new object: withValueAt(5, [.a], true) gives {"a":true}.
JSONValue StructuredValueEditor::withValueAt(const JSONValue &root, const Path &path,
                                             const JSONValue &value)
{
    if (path.isEmpty())
        return value;
    const Step &step = path.first();
    const Path rest = path.mid(1);
    if (step.index >= 0) {
        if (!root.isArray())
            return root;
        JSONValue::Array items = root.arrayValue();
        if (step.index >= items.size())
            return root;
        items[step.index] = withValueAt(items.at(step.index), rest, value);
        return JSONValue(items);
    }
    JSONValue::Object members = root.isObject() ? root.objectValue() : JSONValue::Object{};
    members.insert(step.key, withValueAt(members.value(step.key), rest, value));
    return JSONValue(members);
}

// An empty path removes nothing. Removing [.list, [1]] from {"list":[x,y,z]} gives {"list":[x,z]}.
JSONValue StructuredValueEditor::withoutValueAt(const JSONValue &root, const Path &path)
{
    if (path.isEmpty())
        return root;
    const Step &step = path.first();
    if (path.size() == 1) {
        if (step.index >= 0) {
            if (!root.isArray() || step.index >= root.arrayValue().size())
                return root;
            JSONValue::Array items = root.arrayValue();
            items.removeAt(step.index);
            return JSONValue(items);
        }
        JSONValue::Object members = root.isObject() ? root.objectValue() : JSONValue::Object{};
        members.remove(step.key);
        return JSONValue(members);
    }
    const JSONValue child = valueAt(root, {step});
    // A step that leads nowhere leaves the root as it was rather than writing an emptied value
    // back.
    if (child.isNull())
        return root;
    return withValueAt(root, {step}, withoutValueAt(child, path.mid(1)));
}

void StructuredValueEditor::write(const Path &path, const JSONValue &value)
{
    // The root is read again at each edit, so the change applies to the current value, not to the
    // one the rows were built from.
    m_write(withValueAt(m_read(), path, value));
}

void StructuredValueEditor::remove(const Path &path)
{
    m_write(withoutValueAt(m_read(), path));
}

void StructuredValueEditor::refresh()
{
    const JSONValue root = m_read();
    if (shapeOf(root, 0) != m_shape) {
        // Rebuilding from inside a button of the old rows would delete it under its own click.
        QTimer::singleShot(0, this, [this] {
            // Several refreshes may be queued before the first one runs; the shape is checked
            // again so only a real difference rebuilds.
            if (shapeOf(m_read(), 0) != m_shape)
                rebuild();
        });
        return;
    }
    // Same shape: each leaf is updated in place, keeping the widgets and their focus.
    for (const Leaf &leaf : m_leaves)
        updateLeaf(leaf, root);
}

void StructuredValueEditor::rebuild()
{
    const JSONValue root = m_read();
    m_shape = shapeOf(root, 0);

    // Where the user is: the entry holding the focus (the deepest one), or the entry just
    // added, takes the focus in the new rows, and the page stays where it was scrolled.
    QWidget *old = m_body;
    QWidget *focus = QApplication::focusWidget();
    const bool focusInside = old && focus && old->isAncestorOf(focus);
    QString focusKey;
    // m_pendingFocus is set by the add actions just before they write, so the new entry gets the
    // focus.
    if (m_pendingFocus) {
        focusKey = pathKey(*m_pendingFocus);
    } else if (focusInside) {
        for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
            QWidget *node = it.value();
            // Among the entries that are the focused widget or hold it, the longest key wins,
            // which is the deepest entry.
            if (node && (node == focus || node->isAncestorOf(focus)) &&
                it.key().size() >= focusKey.size())
                focusKey = it.key();
        }
    }
    const bool moveFocus = focusInside || m_pendingFocus.has_value();
    m_pendingFocus.reset();
    QScrollArea *area = nullptr;
    // The nearest enclosing scroll area, if any, is the one whose position is kept.
    for (QWidget *up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    const int scrolled = area ? area->verticalScrollBar()->value() : 0;

    m_leaves.clear();
    m_nodes.clear();
    // The field that was being typed in belongs to the old rows, so it no longer needs protecting
    // from updates.
    m_typing = nullptr;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(10);
    buildEditor({}, 0, column);
    layout()->addWidget(m_body);

    if (moveFocus) {
        // If the remembered entry is gone, for example because it was just removed, the first
        // focusable field of the new rows takes the focus.
        QWidget *target = firstFocusable(m_nodes.value(focusKey));
        if (!target)
            target = firstFocusable(m_body);
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        if (area && target) {
            // The position is set now and again after the new rows are laid out, since the layout
            // can change the scroll range; the guards cover the area or target being deleted
            // before then.
            area->verticalScrollBar()->setValue(scrolled);
            QPointer<QScrollArea> guard(area);
            QPointer<QWidget> shown(target);
            QTimer::singleShot(0, this, [guard, shown, scrolled] {
                if (!guard)
                    return;
                guard->verticalScrollBar()->setValue(scrolled);
                if (shown)
                    guard->ensureWidgetVisible(shown);
            });
        }
    }
    // Retired only now, so the focus never falls to an earlier field of the page.
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

// Checks the widget itself, then its descendants in findChildren order, skipping any that are
// disabled or hidden; returns null when none takes tab focus.
QWidget *StructuredValueEditor::firstFocusable(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled())
        return widget;
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden())
            return child;
    }
    return nullptr;
}

void StructuredValueEditor::buildEditor(const Path &path, int depth, QVBoxLayout *layout)
{
    // Objects and arrays get one row per entry plus a row for adding entries; any other value gets
    // a single editor from buildNode.
    const JSONValue value = valueAt(m_read(), path);
    if (value.isObject()) {
        const JSONValue::Object members = value.objectValue();
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            Path child = path;
            child.append({it.key(), -1});
            auto *row = new QHBoxLayout;
            auto *name = ShellStyle::plainLabel(FormValues::capitalisedWords(it.key()));
            name->setFixedWidth(110);
            name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addWidget(name, 0, Qt::AlignTop);
            QWidget *node = buildNode(child, depth);
            m_nodes.insert(pathKey(child), node);
            row->addWidget(node, 1, Qt::AlignTop);
            auto *minus = removeButton(m_body);
            connect(minus, &QPushButton::clicked, this, [this, child] { remove(child); });
            row->addWidget(minus, 0, Qt::AlignTop);
            layout->addLayout(row);
        }
        auto *addRow = new QHBoxLayout;
        auto *newKey = new QLineEdit(m_body);
        newKey->setPlaceholderText(QStringLiteral("New detail name"));
        const QString groupKey = pathKey(path);
        // Name text typed but not yet added is kept per group in m_newKeys, so it survives
        // rebuilds caused by other edits.
        newKey->setText(m_newKeys.value(groupKey));
        auto *add = new QToolButton(m_body);
        add->setText(QStringLiteral("Add"));
        add->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(add);
        const QList<QPair<QString, JSONValue>> kinds{
            {QStringLiteral("Text"), JSONValue(QString())},
            {QStringLiteral("Yes / no"), JSONValue(false)},
            {QStringLiteral("Number"), JSONValue(0)},
            {QStringLiteral("Group"), JSONValue(JSONValue::Object{})},
            {QStringLiteral("List"), JSONValue(JSONValue::Array{})},
        };
        // Only spaces and tabs are trimmed; a name made only of these counts as empty.
        auto trimmedName = [newKey] {
            QString text = newKey->text();
            qsizetype from = 0, to = text.size();
            while (from < to && (text[from] == u' ' || text[from] == u'\t'))
                ++from;
            while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
                --to;
            return text.mid(from, to - from);
        };
        for (const auto &[label, initial] : kinds) {
            QAction *action = PlainText::addAction(menu, label);
            const JSONValue start = initial;
            connect(action, &QAction::triggered, this, [this, path, groupKey, trimmedName, start] {
                const QString name = trimmedName();
                // Checked again because the button state may be stale by the time the action is
                // chosen.
                if (name.isEmpty())
                    return;
                const JSONValue current = valueAt(m_read(), path);
                JSONValue::Object group =
                    current.isObject() ? current.objectValue() : JSONValue::Object{};
                group.insert(name, start);
                // The typed name is dropped before the write, so the rebuild shows an empty name
                // field.
                m_newKeys.remove(groupKey);
                Path added = path;
                added.append({name, -1});
                m_pendingFocus = added;
                write(path, JSONValue(group));
            });
        }
        add->setMenu(menu);
        // Add is enabled only while the trimmed name is not empty, now and on every text change.
        add->setEnabled(!trimmedName().isEmpty());
        connect(newKey, &QLineEdit::textChanged, this,
                [this, add, groupKey, trimmedName](const QString &text) {
                    m_newKeys.insert(groupKey, text);
                    add->setEnabled(!trimmedName().isEmpty());
                });
        addRow->addWidget(newKey, 1);
        addRow->addWidget(add);
        layout->addLayout(addRow);
        return;
    }
    if (value.isArray()) {
        const qsizetype count = value.arrayValue().size();
        for (int i = 0; i < count; ++i) {
            Path child = path;
            child.append({QString(), i});
            auto *row = new QHBoxLayout;
            QWidget *node = buildNode(child, depth);
            m_nodes.insert(pathKey(child), node);
            row->addWidget(node, 1);
            auto *minus = removeButton(m_body);
            connect(minus, &QPushButton::clicked, this, [this, child] { remove(child); });
            row->addWidget(minus);
            layout->addLayout(row);
        }
        auto *addRow = new QHBoxLayout;
        auto *addText = new QPushButton(QStringLiteral("Add text"), m_body);
        auto *addGroup = new QPushButton(QStringLiteral("Add group"), m_body);
        // Arrays offer only text and group items.
        for (const auto &[button, appended] :
             {std::pair{addText, JSONValue(QString())},
              std::pair{addGroup, JSONValue(JSONValue::Object{})}}) {
            const JSONValue item = appended;
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, path, item] {
                const JSONValue current = valueAt(m_read(), path);
                JSONValue::Array items =
                    current.isArray() ? current.arrayValue() : JSONValue::Array{};
                items.append(item);
                Path added = path;
                // The new item is the last one, so a list of two items gets its focus on [2].
                added.append({QString(), int(items.size() - 1)});
                m_pendingFocus = added;
                write(path, JSONValue(items));
            });
            addRow->addWidget(button);
        }
        addRow->addStretch(1);
        layout->addLayout(addRow);
        return;
    }
    layout->addWidget(buildNode(path, depth));
}

QWidget *StructuredValueEditor::buildNode(const Path &path, int depth)
{
    const JSONValue value = valueAt(m_read(), path);
    if (value.isObject() || value.isArray()) {
        if (depth < maxDepth) {
            auto *nested = new QWidget(m_body);
            auto *column = new QVBoxLayout(nested);
            column->setContentsMargins(12, 6, 0, 6);
            column->setSpacing(10);
            buildEditor(path, depth + 1, column);
            return nested;
        }
        // Too deep to edit: the container is shown as selectable text, and refresh keeps that text
        // current.
        auto *text = new WrappingLabel(value.display(), m_body);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_leaves.append({path, text});
        return text;
    }
    if (value.isBool()) {
        auto *box = new QCheckBox(QStringLiteral("Enabled"), m_body);
        box->setChecked(value.boolValue());
        connect(box, &QCheckBox::toggled, this,
                [this, path](bool on) { write(path, JSONValue(on)); });
        m_leaves.append({path, box});
        return box;
    }
    auto *field = new QLineEdit(m_body);
    const bool number = value.isNumber();
    field->setPlaceholderText(number ? QStringLiteral("Number") : QStringLiteral("Value"));
    // A null value shows as an empty field; its first edit writes a string, which keeps the shape
    // "s" and so does not rebuild.
    field->setText(value.text().value_or(QString()));
    connect(field, &QLineEdit::textEdited, this, [this, path, number, field](const QString &text) {
        // Marks the field being typed in, so updateLeaf does not overwrite the user's text with
        // the stored value while they type.
        m_typing = field;
        if (!number) {
            write(path, JSONValue(text));
        } else if (const auto parsed = FormValues::parseNumber(text)) {
            write(path, JSONValue(*parsed));
        }
    });
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (m_typing == field)
            m_typing = nullptr;
        // Once editing ends, the field is synced from the stored value again, so unparsable number
        // text falls back to the last number written.
        const JSONValue root = m_read();
        for (const Leaf &leaf : m_leaves) {
            if (leaf.widget == field)
                updateLeaf(leaf, root);
        }
    });
    m_leaves.append({path, field});
    return field;
}

void StructuredValueEditor::updateLeaf(const Leaf &leaf, const JSONValue &root)
{
    // A missing widget, or the one the user is typing in, is left as it is.
    if (!leaf.widget || leaf.widget == m_typing)
        return;
    const JSONValue value = valueAt(root, leaf.path);
    if (auto *field = qobject_cast<QLineEdit *>(leaf.widget.data())) {
        const QString text = value.text().value_or(QString());
        if (field->text() != text) {
            // Signals are blocked so that setting the value does not come back as another write;
            // for a check box, toggled would otherwise fire.
            const QSignalBlocker block(field);
            field->setText(text);
        }
    } else if (auto *box = qobject_cast<QCheckBox *>(leaf.widget.data())) {
        if (box->isChecked() != value.boolValue()) {
            const QSignalBlocker block(box);
            box->setChecked(value.boolValue());
        }
    } else if (auto *label = qobject_cast<QLabel *>(leaf.widget.data())) {
        PlainText::set(label, value.display());
    }
}
