#include "AppFixture.h"
#include "app/DetailPane.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionRouter.h"
#include "ui/SectionHeader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

namespace {

// Sections whose workspace has not been built yet: their pane may still be empty. Each
// workspace takes its sections out of this list when it lands.
const QSet<OploSection::Case> &sectionsStillEmpty()
{
    static const QSet<OploSection::Case> sections{
    };
    return sections;
}

bool insideHeader(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        if (qobject_cast<const SectionHeader *>(w))
            return true;
    return false;
}

// Something a user can see below the page header: a visible widget of its own size.
bool showsContent(const QWidget *content)
{
    if (!content || !content->isVisible())
        return false;
    for (const QWidget *child : content->findChildren<QWidget *>()) {
        if (child->isVisible() && !insideHeader(child, content) && child->width() > 4 &&
            child->height() > 4 && !qobject_cast<const SectionHeader *>(child))
            return true;
    }
    return false;
}

} // namespace

// One picture of the main window per section, in preview at the default size, kept under
// the build tree as sections/<title>.png for a look by eye.
class GalleryTest : public QObject {
    Q_OBJECT
private slots:
    void everySection()
    {
        auto fixture = AppFixture::preview();
        MainWindow window(fixture->store.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.content()->screen(), ContentView::Screen::workspace);

        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/sections");
        QVERIFY(QDir().mkpath(folder));
        int saved = 0;
        QStringList empty;
        for (const OploSection section : OploSection::allCases()) {
            fixture->store->setSection(section);
            DetailPane *pane = window.content()->detailPane();
            QTRY_VERIFY(pane->destination() && pane->destination()->section() == section);
            QTRY_VERIFY(!fixture->store->isLoading());
            // Let the workspace's first loads answer (preview replies arrive through the loop)
            // and the page settle, even on a busy machine.
            QElapsedTimer waited;
            waited.start();
            while (!showsContent(pane->destination()->content()) && waited.elapsed() < 3000)
                QTest::qWait(50);
            QTest::qWait(250);
            const QImage shot = window.grab().toImage();
            QVERIFY(shot.save(folder + QLatin1Char('/') + section.title() + QStringLiteral(".png")));
            ++saved;
            if (!sectionsStillEmpty().contains(section) &&
                !showsContent(pane->destination()->content()))
                empty << section.title();
        }
        QCOMPARE(saved, OploSection::count);
        QVERIFY2(empty.isEmpty(), qPrintable(QStringLiteral("empty pane: ") + empty.join(", ")));
        qInfo("gallery: %s", qPrintable(folder));
    }
};

QObject *makeGalleryTest()
{
    return new GalleryTest;
}

#include "test_Gallery.moc"
