/*
 * Checks the crew directory. CrewDirectory's static rows and subtitle functions filter and label
 * member records, RecordRowsModel holds the resulting rows, and CrewDirectoryView shows a list
 * beside a detail pane. The view tests run against a SignedInStore holding three sample members,
 * whose scripted transport answers every member-workflow POST with empty state and data. They
 * check the list layout, which detail the signed-in role opens, and how selection, filtering and
 * Return open or replace a member's workspace. They also check that the manage button switches the
 * store's section only once.
 */
#include "PeopleFixture.h"
#include "people/CrewDirectory.h"
#include "people/RecordRowsModel.h"
#include "people/views/CrewDirectoryView.h"
#include "people/views/MemberDetailsView.h"
#include "ui/EmptyState.h"
#include "ui/SectionHeader.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace PeopleFixture;

namespace {
TolvanRecord member(const JSONValue::Object &fields)
{
    return TolvanRecord(fields);
}

// The first member carries the role under test, and its user_id 7 matches crewOf's default
// ownerID. The other two are an admin with a role label and a crewmember with an all-capitals
// name.
JSONValue::Array sampleMembers(const QString &ownRole)
{
    return {
        obj({{"id", 7}, {"name", "Robin"}, {"role", ownRole}, {"user_id", 7}}),
        obj({{"id", 8}, {"name", "Tour Manager"}, {"role", "admin"}, {"role_label", "Admin"}}),
        obj({{"id", 9}, {"name", "STAGE MANAGER"}, {"role", "crewmember"}, {"password", "x"}}),
    };
}
// A signed-in store holding the sample crew, whose member workflow answers empty.
std::unique_ptr<SignedInStore> crewOf(const QString &ownRole, qint64 ownerID = 7)
{
    // ownerID and the members go into the store's setup before it is built.
    SignedInStore::Setup setup;
    setup.ownerID = ownerID;
    setup.members = sampleMembers(ownRole);
    auto s = std::make_unique<SignedInStore>(setup);
    // Every member-workflow POST gets the same empty reply, so a workspace that opens finds an
    // answer and no request goes unmatched.
    s->transport->on("POST", QStringLiteral("oplo/workflows/member"),
                     ScriptedTransport::json(reply(obj({}), obj({}))));
    return s;
}
} // namespace

class CrewDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    // The list column stands 20 in from its edges, its rows 14 apart.
    void listColumnAtItsMarginAndSpacing()
    {
        auto s = crewOf(QStringLiteral("owner"));
        CrewDirectoryView view(s->store.get());
        view.resize(1250 - 234, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *search = view.findChild<QLineEdit *>(QStringLiteral("searchPeople"));
        QVERIFY(search);
        QListView *list = view.list();
        // QTRY waits for the first layout pass before the positions are measured.
        QTRY_COMPARE(search->x(), 20);
        QCOMPARE(list->x(), 20);
        // geometry().bottom() is inclusive, so adding 1 gives the first pixel below the search
        // field, and the gap to the list must be 14.
        QCOMPARE(list->y() - (search->geometry().bottom() + 1), 14);
        auto *manage = view.findChild<QPushButton *>(QStringLiteral("manageCrew"));
        QCOMPARE(manage->y() - (list->geometry().bottom() + 1), 14);
        // The bottom margin below the manage button, inside the list's parent, is 20.
        QCOMPARE(list->parentWidget()->height() - (manage->geometry().bottom() + 1), 20);
    }

    void filtersOnTheNameOnly_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("ids");
        // An empty search keeps every member in input order, including id 5, which has no name.
        QTest::newRow("empty lists all, nameless too") << "" << QList<qint64>{1, 2, 3, 4, 5};
        // "man" matches both Manager spellings regardless of case.
        QTest::newRow("case-insensitive in the name") << "man" << QList<qint64>{1, 2};
        // "crew" appears only in id 3's role and label, so nothing matches.
        QTest::newRow("role and label are not searched") << "crew" << QList<qint64>{};
        // The numeric name 42 is searched as its text form.
        QTest::newRow("a numeric name is its text") << "42" << QList<qint64>{4};
        // The trailing space is kept, so only "Tour Manager" matches.
        QTest::newRow("typed as is, no trimming") << "tour " << QList<qint64>{1};
    }
    void filtersOnTheNameOnly()
    {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, ids);
        const QList<TolvanRecord> members{
            member({{"id", 1}, {"name", "Tour Manager"}}),
            member({{"id", 2}, {"name", "STAGE MANAGER"}}),
            member({{"id", 3}, {"name", "Rigger"}, {"role", "crewmember"}, {"role_label", "Crew"}}),
            member({{"id", 4}, {"name", 42}}),
            member({{"id", 5}}),
        };
        QList<qint64> shown;
        // rows() keeps member order and carries each member's id.
        for (const auto &row : CrewDirectory::rows(members, search))
            shown << row.id;
        QCOMPARE(shown, ids);
    }

    void subtitlePrefersTheRoleLabel_data()
    {
        QTest::addColumn<JSONValue>("record");
        QTest::addColumn<QString>("subtitle");
        // A null role_label falls back to the role text.
        QTest::newRow("label null") << obj({{"role_label", JSONValue()}, {"role", "crewmember"}})
                                    << "crewmember";
        QTest::newRow("label") << obj({{"role_label", "Crew Member"}, {"role", "crewmember"}})
                               << "Crew Member";
        // Neither value is a text (role is an array), so the subtitle is empty.
        QTest::newRow("neither") << obj({{"role", JSONValue(JSONValue::Array{})}}) << "";
    }
    void subtitlePrefersTheRoleLabel()
    {
        QFETCH(JSONValue, record);
        QFETCH(QString, subtitle);
        QCOMPARE(CrewDirectory::subtitle(TolvanRecord(record.objectValue())), subtitle);
    }

    void rowsModelKeepsItsContract()
    {
        RecordRowsModel model;
        // The tester watches the model's change signals and fails the test on any breach of the
        // model contract, so each setRows call below must report its inserts, removals and changes
        // consistently.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({{1, "A", "x"}, {2, "B", "y"}});
        model.setRows({{1, "A2", "x"}, {2, "B", "z"}}); // same ids: updated in place
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("A2"));
        // Dropping id 1 moves id 2 to row 0, and rowOf returns -1 for an id no longer held.
        model.setRows({{2, "B", "z"}});
        QCOMPARE(model.rowOf(2), 0);
        QCOMPARE(model.rowOf(1), -1);
        QCOMPARE(model.index(0).data(RecordRowsModel::IdRole).toLongLong(), 2);
        model.setRows({});
        QCOMPARE(model.rowCount(), 0);
    }

    // Which detail the signed-in user's role opens.
    void roleChoosesTheDetail_data()
    {
        QTest::addColumn<qint64>("ownerID");
        QTest::addColumn<QString>("ownRole");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<QString>("expect");
        // ownerID 7 matches the first member's id, so even a crewmember role opens the workspace.
        QTest::newRow("owner") << qint64(7) << "crewmember" << qint64(9) << "workspace";
        // An admin opens a workspace even for an id with no row.
        QTest::newRow("admin, unlisted id") << qint64(1) << "admin" << qint64(99) << "workspace";
        // The role match is case-sensitive, so "Owner" only gets the read-only card.
        QTest::newRow("capitalised Owner") << qint64(1) << "Owner" << qint64(9) << "card";
        QTest::newRow("no role") << qint64(1) << "" << qint64(8) << "card";
        // A crewmember who is not the owner gets no detail for an unknown id.
        QTest::newRow("read-only, unknown id") << qint64(1) << "crewmember" << qint64(99) << "none";
    }
    void roleChoosesTheDetail()
    {
        QFETCH(qint64, ownerID);
        QFETCH(QString, ownRole);
        QFETCH(qint64, chosen);
        QFETCH(QString, expect);
        const auto s = crewOf(ownRole, ownerID);
        CrewDirectoryView view(s->store.get());
        // Before any choice the detail pane holds an EmptyState.
        QVERIFY(qobject_cast<EmptyState *>(view.detail()));
        QCOMPARE(view.rows()->rowCount(), 3);

        view.setSelected(chosen);
        if (expect == QLatin1String("workspace")) {
            auto *workspace = qobject_cast<MemberDetailsView *>(view.detail());
            QVERIFY(workspace);
            QCOMPARE(workspace->memberId(), chosen);
        } else if (expect == QLatin1String("card")) {
            QVERIFY(view.detail());
            QCOMPARE(view.detail()->objectName(), QStringLiteral("memberCard"));
            auto *header = view.detail()->findChild<SectionHeader *>();
            // The card's title is the member's name as stored.
            QCOMPARE(header->title(), chosen == 9 ? QStringLiteral("STAGE MANAGER")
                                                  : QStringLiteral("Tour Manager"));
            // role_label only; "role" is not consulted for the card.
            QCOMPARE(header->subtitle(), chosen == 9 ? QString() : QStringLiteral("Admin"));
        } else {
            QCOMPARE(view.detail(), nullptr);
        }
        // Every request was answered by a scripted reply, so the chosen detail read nothing the
        // fixture leaves unanswered.
        QVERIFY(s->transport->unmatched().isEmpty());
    }

    void listSelectionOpensAndReplacesTheWorkspace()
    {
        const auto s = crewOf(QStringLiteral("owner"));
        CrewDirectoryView view(s->store.get());
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Row 1 holds id 8, because the sample order is kept.
        view.list()->setCurrentIndex(view.rows()->index(1));
        QCOMPARE(view.selected(), std::optional<qint64>(8));
        // QPointer becomes null when its widget is deleted, which the final check relies on.
        QPointer<QWidget> first = view.detail();
        QCOMPARE(qobject_cast<MemberDetailsView *>(first.data())->memberId(), 8);

        // Filtering the chosen person out keeps the choice and the workspace.
        QTest::keyClicks(view.searchField(), "stage");
        // "stage" leaves only id 9 in the list, yet the selection and the open workspace stay.
        QCOMPARE(view.rows()->rowCount(), 1);
        QCOMPARE(view.selected(), std::optional<qint64>(8));
        QCOMPARE(view.detail(), first.data());

        view.list()->setCurrentIndex(view.rows()->index(0));
        QCOMPARE(view.selected(), std::optional<qint64>(9));
        QVERIFY(view.detail() != first.data());
        // QTRY allows for the old workspace being deleted later in the event loop.
        QTRY_VERIFY(!first); // the previous person's workspace is gone
    }

    // Tab into the list makes a row current without opening anyone; Return opens it as a
    // click does.
    void returnOpensTheCurrentRow()
    {
        const auto s = crewOf(QStringLiteral("owner"));
        CrewDirectoryView view(s->store.get());
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Remembered so the test can show that Tab alone changes nothing.
        const std::optional<qint64> before = view.selected();
        view.searchField()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view.searchField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view.list());
        QCOMPARE(view.selected(), before);
        // NoUpdate moves the current row to row 2 (id 9) without selecting it, so only the Return
        // press can open it.
        view.list()->selectionModel()->setCurrentIndex(view.rows()->index(2),
                                                       QItemSelectionModel::NoUpdate);
        QTest::keyClick(view.list(), Qt::Key_Return);
        QCOMPARE(view.selected(), std::optional<qint64>(9));
        QCOMPARE(qobject_cast<MemberDetailsView *>(view.detail())->memberId(), 9);
    }

    void manageCrewGoesToCrewSettings()
    {
        // A default store is enough; the view is never shown.
        SignedInStore s;
        CrewDirectoryView view(s.store.get());
        int changes = 0;
        connect(s.store.get(), &OploStore::sectionChanged, this, [&changes] { ++changes; });
        view.manageButton()->click();
        view.manageButton()->click();
        QCOMPARE(s.store->section(), OploSection(OploSection::crewSettings));
        // Two clicks change the section once, because setting the same section again emits no
        // signal.
        QCOMPARE(changes, 1);
    }
};

QObject *makeCrewDirectoryTest()
{
    return new CrewDirectoryTest;
}

#include "test_CrewDirectory.moc"
