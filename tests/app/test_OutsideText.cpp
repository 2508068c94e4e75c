// Names from the server on every kind of widget that shows them: message sheets, menu items,
// check boxes, group box titles and choices show a name as written (no link, no mnemonic) and
// no wider than the screen; and a scan of the screens' sources that fails on a call that hands
// such a widget text without the kit.

#include "AppFixture.h"

#include "app/MainWindow.h"
#include "forms/FormFixture.h"
#include "forms/views/FormFieldRow.h"
#include "forms/views/ResourceFormView.h"
#include "gear/GearOperationsModel.h"
#include "gear/views/GearOperationsView.h"
#include "mastertour/MasterTourModel.h"
#include "mastertour/views/MasterTourView.h"
#include "money/PaySheetModel.h"
#include "money/views/PaySheetView.h"
#include "settings/views/CrewSettingsView.h"
#include "store/WorkflowModel.h"
#include "ui/CappedLabel.h"
#include "ui/ConfirmationDialog.h"
#include "workflow/SignedInStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// What a screen made with a name in it: what must live while it is looked at, and the windows
// and menus to look at.
struct Shown {
    std::unique_ptr<SignedInStore> signedIn;
    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<QWidget> screen;
    QList<QPointer<QWidget>> looks;
};
using Family = std::function<void(Shown &shown, const QString &name)>;

JSONValue obj(JSONValue::Object members)
{
    return JSONValue(std::move(members));
}

template <typename View> View *show(Shown &shown, std::unique_ptr<View> view)
{
    View *raw = view.get();
    view->resize(1000, 700);
    view->show();
    shown.screen = std::move(view);
    shown.looks << raw;
    return raw;
}

// The gear screen on a date named `name`, with a case named `name`.
GearOperationsView *gearScreen(Shown &shown, const QString &name)
{
    StoreSetup setup;
    setup.events = {obj({{"id", 12},
                         {"name", name},
                         {"type", "event"},
                         {"event_start", QDate::currentDate().toString(Qt::ISODate)}})};
    shown.signedIn = std::make_unique<SignedInStore>(setup);
    shown.signedIn->transport->on(
        "GET", QStringLiteral("gear"),
        ScriptedTransport::json(obj(
            {{"enabled", true},
             {"can_move", true},
             {"can_fix", true},
             {"tours", JSONValue::Array{obj({{"id", 1},
                                             {"events", JSONValue::Array{12}},
                                             {"lines", JSONValue::Array{obj({{"pack_id", 1}})}}})}},
             {"packs", JSONValue::Array{obj({{"id", 1}, {"name", name}, {"code", "C1"}})}},
             {"items", JSONValue::Array{}},
             {"loads", JSONValue::Array{}},
             {"recent", JSONValue::Array{}}})));
    auto *view = show(shown, std::make_unique<GearOperationsView>(shown.signedIn->store.get()));
    if (!QTest::qWaitFor(
            [view] { return view->model()->ready() && !view->model()->rows().isEmpty(); }))
        return nullptr;
    return view;
}

// "Confirm Complete…" on a date named `name`.
void gearCompletion(Shown &shown, const QString &name)
{
    GearOperationsView *view = gearScreen(shown, name);
    QVERIFY(view);
    view->askCompletion();
    QTRY_VERIFY(qobject_cast<ConfirmationDialog *>(view->openSheet()));
    shown.looks << view->openSheet();
}

// Undoing the record of a case named `name`.
void gearUndo(Shown &shown, const QString &name)
{
    GearOperationsView *view = gearScreen(shown, name);
    QVERIFY(view);
    view->askUndo(view->model()->rows().first());
    QTRY_VERIFY(qobject_cast<ConfirmationDialog *>(view->openSheet()));
    shown.looks << view->openSheet();
}

// The pay sheet's dates menu with a date of the event `name`.
void payDatesMenu(Shown &shown, const QString &name)
{
    shown.signedIn = std::make_unique<SignedInStore>();
    shown.signedIn->transport->on(
        "POST", QStringLiteral("oplo/workflows/pay-sheet"),
        ScriptedTransport::json(
            obj({{"state", obj({{"tour", 7}})},
                 {"data", obj({{"choices", JSONValue::Array{obj({{"id", 305},
                                                                 {"name", "Show"},
                                                                 {"event", obj({{"name", name}})}}),
                                                            obj({{"id", 306}, {"name", name}})}},
                               {"pickedIds", JSONValue::Array{305}},
                               {"rows", JSONValue::Array{}}})}})));
    auto *view = show(shown, std::make_unique<PaySheetView>(shown.signedIn->store.get()));
    QTRY_VERIFY(view->model()->loaded());
    QTRY_COMPARE(view->datesMenu()->actions().size(), 2);
    shown.looks << view->datesMenu();
}

// A flight's form, whose travellers are crew members, one named `name`.
void formCheckBoxes(Shown &shown, const QString &name)
{
    StoreSetup setup;
    setup.members = {obj({{"id", 42}, {"name", name}}), obj({{"id", 43}, {"name", "Sam"}})};
    shown.signedIn = std::make_unique<SignedInStore>(setup);
    auto *sheet =
        show(shown, std::make_unique<ResourceFormView>(
                        shown.signedIn->store.get(),
                        ResourceEditing(FormFixture::catalogue(QStringLiteral("flights")))));
    QTRY_VERIFY(sheet->row(QStringLiteral("users_id"))->findChildren<QAbstractButton *>().size() >=
                2);
}

// Master Tour connected with a key hint and a tour named `name`.
void masterTour(Shown &shown, const QString &name)
{
    shown.signedIn = std::make_unique<SignedInStore>();
    shown.signedIn->transport->on(
        "GET", QStringLiteral("master-tour"),
        ScriptedTransport::json(obj(
            {{"connected", true},
             {"can_manage", true},
             {"key_hint", name},
             {"tours", JSONValue::Array{obj({{"id", "a"}, {"name", name}, {"artist", name}})}}})));
    shown.signedIn->transport->on("GET", QStringLiteral("master-tour/held"),
                                  ScriptedTransport::json(obj({{"items", JSONValue::Array{}}})));
    auto *view = show(shown, std::make_unique<MasterTourView>(shown.signedIn->store.get()));
    QTRY_VERIFY(!view->model()->connection().isNull() && !view->model()->loading());
    QTest::qWait(10);
}

// Crew settings with a role and a member named `name`: the role picker and a member's role
// menu.
void crewRoles(Shown &shown, const QString &name)
{
    shown.signedIn = std::make_unique<SignedInStore>();
    const JSONValue reply =
        obj({{"crew", obj({{"id", 3}, {"name", "Night Shift"}})},
             {"can_manage", true},
             {"is_owner", true},
             {"roles", JSONValue::Array{obj({{"key", "admin"}, {"name", name}}),
                                        obj({{"key", "crewmember"}, {"name", "Crew"}})}},
             {"members", JSONValue::Array{obj({{"id", 7}, {"name", "Robin"}, {"role", "owner"}}),
                                          obj({{"id", 42}, {"name", name}, {"role", "admin"}})}},
             {"invitations", JSONValue::Array{}},
             {"billing_url", ""}});
    shown.signedIn->transport->on("GET", QStringLiteral("oplo/crew"),
                                  ScriptedTransport::json(reply));
    auto *view = show(shown, std::make_unique<CrewSettingsView>(shown.signedIn->store.get()));
    QTRY_VERIFY(!view->data().isNull());
    QTest::qWait(10);
    for (QMenu *menu : view->findChildren<QMenu *>())
        shown.looks << menu;
}

// The sidebar's crew picker, offering a second crew named `name`.
void crewPicker(Shown &shown, const QString &name)
{
    AppFixture::Crew crew;
    crew.extraTeams = {obj({{"id", 4}, {"name", name}, {"user_id", 7}})};
    shown.fixture = AppFixture::signedIn(crew);
    auto *window = show(shown, std::make_unique<MainWindow>(shown.fixture->store.get()));
    QTest::qWait(10);
    for (QMenu *menu : window->findChildren<QMenu *>())
        shown.looks << menu;
}

// A text that shows `name` (or a part of it) in a form that would read a mnemonic.
bool showsMnemonic(const QString &text)
{
    return !QKeySequence::mnemonic(text).isEmpty();
}

// The part of a name that every form of it keeps (an elided title keeps its start; a link's
// address, which no link of the program's own holds), as written and as a title that reads
// "&" as a mnemonic must hold it.
struct Marker {
    QString plain;
    QString doubled;
    explicit Marker(const QString &name)
        : plain(name.contains(QLatin1String("example.invalid")) ? QStringLiteral("example.invalid")
                                                                : name.left(8)),
          doubled(QString(plain).replace(u'&', QStringLiteral("&&")))
    {
    }
    // Break opportunities put into long runs are not part of what is read.
    bool in(QString text) const
    {
        text.remove(QChar(0x200B));
        return text.contains(plain) || text.contains(doubled);
    }
};

// Every complaint about the widgets under `look` that show the name; `shown` tells whether
// any did.
QStringList faultsIn(QWidget *look, const Marker &marker, bool *shown)
{
    QStringList faults;
    const int screen = look->screen()->availableGeometry().width();
    const auto check = [&](QWidget *widget, const QString &text, bool titled, const char *what) {
        if (!marker.in(text))
            return;
        *shown = true;
        if (titled && showsMnemonic(text))
            faults << QStringLiteral("%1 reads a mnemonic: %2")
                          .arg(QLatin1String(what), text.left(60));
        const int width = std::max(widget->sizeHint().width(), widget->minimumSizeHint().width());
        if (width > screen)
            faults << QStringLiteral("%1 %2 px wide").arg(QLatin1String(what)).arg(width);
    };
    if (qobject_cast<QDialog *>(look)) {
        const int width = std::max(look->width(), look->minimumSizeHint().width());
        if (width > screen)
            faults << QStringLiteral("sheet %1 px wide").arg(width);
    }
    for (QLabel *label : look->findChildren<QLabel *>()) {
        check(label, label->text(), false, "label");
        if (marker.in(label->text()) && label->textFormat() != Qt::PlainText &&
            Qt::mightBeRichText(label->text()))
            faults << QStringLiteral("label reads markup: ") + label->text().left(60);
    }
    // Painted as plain text, a few lines at most.
    for (CappedLabel *label : look->findChildren<CappedLabel *>())
        check(label, label->text(), false, "capped label");
    for (QAbstractButton *button : look->findChildren<QAbstractButton *>())
        check(button, button->text(), true, "button");
    for (QGroupBox *box : look->findChildren<QGroupBox *>())
        check(box, box->title(), true, "group box");
    for (QComboBox *combo : look->findChildren<QComboBox *>()) {
        for (int i = 0; i < combo->count(); ++i)
            check(combo, combo->itemText(i), false, "choice");
    }
    QList<QMenu *> menus = look->findChildren<QMenu *>();
    if (auto *menu = qobject_cast<QMenu *>(look))
        menus << menu;
    for (QMenu *menu : std::as_const(menus)) {
        for (QAction *action : menu->actions())
            check(menu, action->text(), true, "menu item");
    }
    return faults;
}

// A call in a screen's source: what it calls and its arguments as written.
struct Call {
    QString receiver;
    QString method;
    QStringList arguments;
    int line = 0;
};

// The source without comments (string literals kept).
QString withoutComments(const QString &source)
{
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype start = i;
            for (++i; i < source.size() && source[i] != c; ++i) {
                if (source[i] == u'\\')
                    ++i;
            }
            out += source.mid(start, i - start + 1);
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            while (i < source.size() && source[i] != u'\n')
                ++i;
            out += u'\n';
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            for (qsizetype j = i; j < (end < 0 ? source.size() : end); ++j) {
                if (source[j] == u'\n')
                    out += u'\n';
            }
            i = end < 0 ? source.size() : end + 1;
        } else {
            out += c;
        }
    }
    return out;
}

// The arguments of the call whose "(" is at `open`, split at top-level commas.
QStringList argumentsAt(const QString &source, qsizetype open)
{
    QStringList arguments;
    QString current;
    int depth = 0;
    for (qsizetype i = open + 1; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"') {
            const qsizetype start = i;
            for (++i; i < source.size() && source[i] != u'"'; ++i) {
                if (source[i] == u'\\')
                    ++i;
            }
            current += source.mid(start, i - start + 1);
            continue;
        }
        if (c == u'(' || c == u'{' || c == u'[')
            ++depth;
        if (c == u')' || c == u'}' || c == u']') {
            if (depth == 0) {
                if (!current.trimmed().isEmpty())
                    arguments << current.trimmed();
                return arguments;
            }
            --depth;
        }
        if (c == u',' && depth == 0) {
            arguments << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    return arguments;
}

// Whether a text argument passed the kit, or is the program's own words: a kit call, or string
// literals only (either side of a choice between two).
bool passesTheKit(QString argument)
{
    if (argument.startsWith(QLatin1String("PlainText::")) || argument == QLatin1String("{}") ||
        argument == QLatin1String("QString()"))
        return true;
    static const QRegularExpression literal(QStringLiteral(
        R"((QStringLiteral|QLatin1String)\(\s*(?:"(?:[^"\\]|\\.)*"\s*)+\)|u?"(?:[^"\\]|\\.)*"|QString\(\))"));
    argument.replace(literal, QStringLiteral("L"));
    // A choice between literals: the condition is the program's.
    const qsizetype question = argument.indexOf(u'?');
    if (question >= 0)
        argument = argument.mid(question + 1);
    // Literals joined, or a list of them.
    static const QRegularExpression onlyLiterals(QStringLiteral(R"(^[\sL+:(){},]*$)"));
    return onlyLiterals.match(argument).hasMatch();
}

// The faults of one screen source (and its header, for the types of its members).
QStringList scan(const QString &path)
{
    const auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? withoutComments(QString::fromUtf8(f.readAll()))
                                           : QString();
    };
    const QString source = read(path);
    QString header = path;
    header.replace(QRegularExpression(QStringLiteral("\\.cpp$")), QStringLiteral(".h"));
    const QString declarations = source + read(header);

    // Names declared as widgets whose text methods show outside text.
    QHash<QString, QString> typeOf;
    for (const char *type : {"QMenu", "QGroupBox", "QCheckBox", "QRadioButton", "QComboBox"}) {
        const QString t = QString::fromLatin1(type);
        const QRegularExpression declared(
            QStringLiteral(
                R"(\b%1\s*\*\s*(\w+)|\b%1\s+(\w+)\s*[({;]|auto\s*\*\s*(\w+)\s*=\s*new\s+%1\b)")
                .arg(t));
        for (const auto &match : declared.globalMatch(declarations)) {
            for (int group = 1; group <= 3; ++group) {
                if (!match.captured(group).isEmpty())
                    typeOf.insert(match.captured(group), t);
            }
        }
    }
    // The argument that carries the text, by widget type and method.
    const QHash<QString, int> textArgument{
        {QStringLiteral("QMenu.addAction"), 0},      {QStringLiteral("QMenu.addMenu"), 0},
        {QStringLiteral("QMenu.setTitle"), 0},       {QStringLiteral("QGroupBox.setTitle"), 0},
        {QStringLiteral("QCheckBox.setText"), 0},    {QStringLiteral("QRadioButton.setText"), 0},
        {QStringLiteral("QComboBox.addItem"), 0},    {QStringLiteral("QComboBox.addItems"), 0},
        {QStringLiteral("QComboBox.insertItem"), 1}, {QStringLiteral("QComboBox.setItemText"), 1},
        {QStringLiteral("*.setToolTip"), 0},         {QStringLiteral("*.setWindowTitle"), 0},
    };

    QStringList faults;
    const auto lineAt = [&](qsizetype at) { return source.left(at).count(u'\n') + 1; };
    const auto fault = [&](qsizetype at, const QString &what) {
        faults << QStringLiteral("%1:%2: %3").arg(path.section(u'/', -3)).arg(lineAt(at)).arg(what);
    };
    for (const char *banned : {"setInformativeText", "QMessageBox"}) {
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QLatin1String(banned)));
        for (const auto &match : word.globalMatch(source))
            fault(match.capturedStart(),
                  QLatin1String(banned) + QStringLiteral(" (messages are ConfirmationDialogs)"));
    }
    static const QRegularExpression call(QStringLiteral(
        R"((?:(\w+)\s*(?:->|\.)\s*)?\b(addAction|addMenu|setTitle|setText|addItems?|insertItem|setItemText|setToolTip|setWindowTitle)\s*\()"));
    for (const auto &match : call.globalMatch(source)) {
        const QString receiver = match.captured(1);
        const QString method = match.captured(2);
        // The kit's own helpers of the same names.
        if (source.mid(match.capturedStart(2) - 2, 2) == QLatin1String("::"))
            continue;
        int index = textArgument.value(QStringLiteral("*.") + method, -1);
        if (index < 0)
            index = textArgument.value(typeOf.value(receiver) + u'.' + method, -1);
        if (index < 0)
            continue;
        QStringList arguments = argumentsAt(source, match.capturedEnd() - 1);
        // An icon before a menu item's text.
        if (method == u"addAction" && !arguments.isEmpty() &&
            (arguments.first().startsWith(QLatin1String("symbolIcon")) ||
             arguments.first().startsWith(QLatin1String("QIcon"))))
            arguments.removeFirst();
        if (index < arguments.size() && !passesTheKit(arguments.at(index)))
            fault(match.capturedStart(),
                  receiver + u'.' + method + QStringLiteral("(") + arguments.at(index) + u')');
    }
    static const QRegularExpression built(
        QStringLiteral(R"(\bnew\s+(QCheckBox|QRadioButton|QGroupBox)\s*\()"));
    for (const auto &match : built.globalMatch(source)) {
        const QStringList arguments = argumentsAt(source, match.capturedEnd() - 1);
        if (arguments.size() >= 2 && !passesTheKit(arguments.first()))
            fault(match.capturedStart(),
                  match.captured(1) + QStringLiteral("(") + arguments.first() + u')');
    }
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(Family)

class OutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void namesShowAsWritten_data()
    {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QString>("name");
        const QList<std::pair<const char *, Family>> families{
            {"gear completion", gearCompletion}, {"gear undo", gearUndo},
            {"pay sheet dates", payDatesMenu},   {"form check boxes", formCheckBoxes},
            {"Master Tour", masterTour},         {"crew roles", crewRoles},
            {"crew picker", crewPicker},
        };
        const QList<std::pair<const char *, QString>> names{
            {"link", QStringLiteral("<a href=\"https://example.invalid/pay\">Riverside</a>")},
            {"ampersand", QStringLiteral("R&B Night")},
            {"200,000 characters", QStringLiteral("Riverside ") + QString(199990, u'e')},
        };
        for (const auto &[family, make] : families) {
            for (const auto &[kind, name] : names)
                QTest::addRow("%s, %s", family, kind) << make << name;
        }
    }

    void namesShowAsWritten()
    {
        QFETCH(Family, family);
        QFETCH(QString, name);
        Shown shown;
        family(shown, name);
        if (QTest::currentTestFailed())
            return;
        const Marker marker(name);
        QStringList faults;
        bool nameShown = false;
        for (const QPointer<QWidget> &look : std::as_const(shown.looks)) {
            QVERIFY(look);
            look->grab(); // laid out and painted
            faults << faultsIn(look, marker, &nameShown);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        QVERIFY2(nameShown, "the name is shown somewhere");
    }

    // Every screen hands message sheets, menu items, check boxes, group boxes, choices,
    // tooltips and window titles their text through the kit (or writes its own words).
    void screensPassOutsideTextThroughTheKit()
    {
        QStringList faults;
        QDirIterator files(QStringLiteral(OPLO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        int scanned = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            // The kit is where the text is shaped; the layers below it show nothing.
            static const QRegularExpression skipped(
                QStringLiteral("/src/(ui|core|api|store|preview|catalog)/"));
            if (skipped.match(path).hasMatch())
                continue;
            faults << scan(path);
            ++scanned;
        }
        QVERIFY(scanned > 50);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // The scan catches each way a screen could hand a widget raw text, and lets the kit's
    // calls and the program's own words through.
    void theScanCatchesRawText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("views/Screen.cpp"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("views"))));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An ordinary string: moc reads "//" in a raw string as a comment.
        file.write("void Screen::fill(QMenu *menu, QComboBox *roles, const QString &name)\n"
                   "{\n"
                   "    auto *box = new QDialog(this);\n"
                   "    box->setInformativeText(name);\n"
                   "    menu->addAction(name);\n"
                   "    menu->addAction(symbolIcon(QStringLiteral(\"trash\")), "
                   "QStringLiteral(\"Role of \") + name);\n"
                   "    auto *check = new QCheckBox(name, this);\n"
                   "    roles->addItem(name, 1);\n"
                   "    setToolTip(name);\n"
                   "    // menu->addAction(name); in a comment\n"
                   "    menu->addAction(QStringLiteral(\"Copy\"));\n"
                   "    menu->addAction(count == 1 ? QStringLiteral(\"Code\") : "
                   "QStringLiteral(\"Codes\"));\n"
                   "    PlainText::addAction(menu, name);\n"
                   "    new QGroupBox(QStringLiteral(\"Share link\"), this);\n"
                   "    new QRadioButton(this);\n"
                   "    roles->addItem(PlainText::oneLine(name), 2);\n"
                   "}\n");
        file.close();
        QStringList lines;
        for (const QString &fault : scan(path))
            lines << fault.section(u':', 1, 1);
        QCOMPARE(lines, (QStringList{"4", "5", "6", "8", "9", "7"}));
    }
};

QObject *makeOutsideTextTest()
{
    return new OutsideTextTest;
}

#include "test_OutsideText.moc"
