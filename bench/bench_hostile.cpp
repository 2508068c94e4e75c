// Replies built to hurt: keys and values that are long runs of combining marks must cost about
// what ordinary records of the same size cost, a value tree over a 10 MB reply must open at
// once, server text of any spelling must reach the pixels of a label or a list row within
// a frame, and a 50 MB list of tiny records must decode in a small multiple of its bytes.

#include "BenchTiming.h"
#include "support/HostileTexts.h"
#include "core/JSONValue.h"
#include "money/views/SignatureSheet.h"
#include "people/views/TwoLineRowDelegate.h"
#include "planning/PlanningLines.h"
#include "planning/views/PlanningLinesView.h"
#include "planning/views/PlanningStyle.h"
#include "store/WorkflowModel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowStatus.h"
#include "ui/PlainTextView.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

namespace {

constexpr int rounds = 5;

JSONValue ordinaryRecord(int i)
{
    return JSONValue(JSONValue::Object{
        {"id", i + 1},
        {"name", QStringLiteral("Show %1 at the Caf\u00e9 Olympia").arg(i)},
        {"type", "event"},
        {"event_start",
         QStringLiteral("2025-03-%1 19:30:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))},
        {"timezone", "Europe/Paris"},
        {"location", QStringLiteral("Hall %1").arg(i % 9)},
        {"is_active", i % 3 != 0},
        {"capacity", 1200 + i % 500},
        {"notes",
         QStringLiteral("Load-in via the rear dock. Parking for two trucks; curfew 23:00.")},
    });
}

// Records until the encoded array reaches `bytes`.
QByteArray arrayOf(qsizetype bytes, const std::function<JSONValue(int)> &make)
{
    JSONValue::Array array;
    qsizetype size = 2;
    for (int i = 0; size < bytes; ++i) {
        const JSONValue record = make(i);
        size += record.encode().size() + 1;
        array.append(record);
    }
    return JSONValue(array).encode();
}

// Marks of two classes interleaved, so canonical ordering has real work to do.
JSONValue hostileRecord(int i)
{
    const QString marks = QStringLiteral("\u0301\u0323\u0308\u0316").repeated(1000);
    return JSONValue(JSONValue::Object{
        {QStringLiteral("k%1").arg(i) + marks, QStringLiteral("v") + marks},
        {QStringLiteral("a") + marks, QStringLiteral("o") + marks},
    });
}

// `piece` repeated to at least `bytes` of UTF-8.
QString toBytes(const QString &piece, qsizetype bytes)
{
    const qsizetype each = piece.toUtf8().size();
    return piece.repeated((bytes + each - 1) / each);
}

// 200 KB of scripts that break lines without spaces (or, mixed, with no spaces at all): each
// script alone, and all of them interleaved word by word, so the label meets a change of script
// and of font every few characters.
QList<std::pair<const char *, QString>> scriptTexts()
{
    constexpr qsizetype bytes = 200 * 1024;
    const QString thai = QStringLiteral("สวัสดีครับทุกคนวันนี้เราจะขนของเข้าทางประตูหลัง");
    const QString cjk = QStringLiteral("東京都渋谷区の会場では午後七時に開場します");
    const QString hangul = QStringLiteral("안녕하세요여러분오늘공연은일곱시에시작합니다");
    const QString mixed = QStringLiteral("Loadin") + thai.left(10) + cjk.left(6) + hangul.left(8) +
                          QStringLiteral("مرحبابكم") + QStringLiteral("Привет") +
                          QStringLiteral("नमस्तेदुनिया") + QStringLiteral("שלוםלכולם");
    return {
        {"200 KB Thai", toBytes(thai, bytes)},
        {"200 KB CJK", toBytes(cjk, bytes)},
        {"200 KB Hangul", toBytes(hangul, bytes)},
        {"200 KB mixed scripts", toBytes(mixed, bytes)},
    };
}

// A page of 1000 x 700 holding one piece that shows server text; `show` puts a text on it.
struct TextPiece {
    const char *name;
    std::function<void(QWidget *page, QVBoxLayout *column)> make;
    std::function<void(const QString &text)> show;
};

// The user's path from a reply's text to the pixels: the text set, the layout settled and the
// page painted. The text is cleared before each round, untimed, so every round does the work.
std::vector<double> toPixels(const TextPiece &piece, const QString &text)
{
    QWidget page;
    page.resize(1000, 700);
    auto *column = new QVBoxLayout(&page);
    piece.make(&page, column);
    column->addStretch(1);
    page.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        piece.show(QStringLiteral("Doors at seven."));
        QApplication::processEvents();
        page.grab();
        QElapsedTimer timer;
        timer.start();
        piece.show(text);
        QApplication::processEvents();
        page.grab();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

// The same path for two pieces side by side, one round of each in turn, so a busy machine
// slows both alike: the times of `first`, then of `second`.
std::pair<std::vector<double>, std::vector<double>>
toPixelsBeside(const TextPiece &first, const TextPiece &second, const QString &text)
{
    std::array<QWidget, 2> pages;
    const std::array<const TextPiece *, 2> pieces{&first, &second};
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].resize(1000, 700);
        auto *column = new QVBoxLayout(&pages[i]);
        pieces[i]->make(&pages[i], column);
        column->addStretch(1);
        pages[i].show();
    }
    QApplication::processEvents();
    std::array<std::vector<double>, 2> times;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < pages.size(); ++i) {
            pieces[i]->show(QStringLiteral("Doors at seven."));
            QApplication::processEvents();
            pages[i].grab();
            QElapsedTimer timer;
            timer.start();
            pieces[i]->show(text);
            QApplication::processEvents();
            pages[i].grab();
            times[i].push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return {times[0], times[1]};
}

// The same path for a sheet: the sheet opened with the text and painted, or (with `show`) the
// text set on a sheet already open, and painted. The times, and the sheet's size with the text.
std::pair<std::vector<double>, QSize>
sheetToPixels(const std::function<QWidget *(const QString &text)> &open,
              const std::function<void(QWidget *sheet, const QString &text)> &show,
              const QString &text)
{
    std::vector<double> times;
    QSize size;
    std::unique_ptr<QWidget> kept;
    if (show) {
        kept.reset(open(QStringLiteral("Doors at seven.")));
        kept->show();
        QApplication::processEvents();
    }
    for (int i = 0; i < rounds; ++i) {
        if (show) {
            show(kept.get(), QStringLiteral("Doors at seven."));
            QApplication::processEvents();
            kept->grab();
        }
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QWidget> made;
        QWidget *sheet = kept.get();
        if (show) {
            show(sheet, text);
        } else {
            made.reset(open(text));
            sheet = made.get();
            sheet->show();
        }
        QApplication::processEvents();
        sheet->grab();
        times.push_back(timer.nsecsElapsed() / 1e6);
        size = sheet->size().expandedTo(sheet->minimumSizeHint());
    }
    return {times, size};
}

// A list of tiny records ({"i":7,"t":1}) up to `bytes`, and how many it holds.
std::pair<QByteArray, qsizetype> tinyRecords(qsizetype bytes)
{
    QByteArray reply;
    reply.reserve(bytes + 32);
    reply.append('[');
    qsizetype count = 0;
    while (reply.size() < bytes) {
        if (count > 0)
            reply.append(',');
        reply.append("{\"i\":").append(QByteArray::number(count + 1)).append(",\"t\":1}");
        ++count;
    }
    reply.append(']');
    return {reply, count};
}

// A figure of /proc/self/status, in bytes.
qint64 statusBytes(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name)))
                       .trimmed()
                       .split(' ')
                       .first()
                       .toLongLong() *
                   1024;
    }
    return -1;
}

// The most memory resident at once while `work` runs, above what was resident before it (the
// kernel's high-water mark, reset just before).
qint64 peakOf(const std::function<void()> &work)
{
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const qint64 before = statusBytes("VmRSS:");
    work();
    return statusBytes("VmHWM:") - before;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    size_t sink = 0;

    const QByteArray ordinary = arrayOf(1 << 20, ordinaryRecord);
    const QByteArray hostile = arrayOf(1 << 20, hostileRecord);
    const JSONValue ordinaryValue = JSONValue::decode(ordinary);
    const JSONValue hostileValue = JSONValue::decode(hostile);

    // Ordinary and hostile in turn in each round; the ratios are taken round by round.
    const auto decodes = BenchTiming::interleaved(
        rounds, {[&] { sink += JSONValue::decode(ordinary).type() == JSONValue::Type::Array; },
                 [&] { sink += JSONValue::decode(hostile).type() == JSONValue::Type::Array; }});
    const auto hashes = BenchTiming::interleaved(
        rounds, {[&] { sink += qHash(ordinaryValue); }, [&] { sink += qHash(hostileValue); }});
    const std::vector<double> compareHostile =
        BenchTiming::roundsOf(rounds, [&] { sink += hostileValue == JSONValue::decode(hostile); });

    out << QStringLiteral("1 MB replies: ordinary %1 KiB, combining marks %2 KiB; medians of %3 "
                          "rounds (best)\n")
               .arg(ordinary.size() / 1024)
               .arg(hostile.size() / 1024)
               .arg(rounds);
    const auto against = [&](const char *what, const std::vector<std::vector<double>> &pair) {
        const std::vector<double> ratios = BenchTiming::ratios(pair[1], pair[0]);
        out << QStringLiteral("%1 ordinary %2, marks %3, ratio %4 (goal <= 3)%5\n")
                   .arg(QLatin1String(what), -7)
                   .arg(BenchTiming::figure(pair[0]))
                   .arg(BenchTiming::figure(pair[1]))
                   .arg(BenchTiming::ratioFigure(ratios))
                   .arg(BenchTiming::median(ratios) <= 3 ? "" : " OVER the goal");
    };
    against("decode:", decodes);
    against("hash:", hashes);
    out << QStringLiteral("decode and compare, marks: %1\n")
               .arg(BenchTiming::figure(compareHostile));

    const QByteArray big = arrayOf(10 << 20, ordinaryRecord);
    const JSONValue bigValue = JSONValue::decode(big);
    const std::vector<double> openTree = BenchTiming::roundsOf(rounds, [&] {
        ValueTreeView tree(bigValue);
        sink += tree.shownCount();
    });
    const std::vector<double> openWrapped = BenchTiming::roundsOf(rounds, [&] {
        ValueTreeView tree(JSONValue(JSONValue::Object{{"data", bigValue}}));
        sink += tree.shownCount();
    });
    out << QStringLiteral("value tree over a %1 MiB reply: array at the top %2, "
                          "under \"data\" %3 (goal < 100 ms)\n")
               .arg(big.size() / double(1 << 20), 0, 'f', 1)
               .arg(BenchTiming::against(openTree, 100))
               .arg(BenchTiming::against(openWrapped, 100));

    // Server text on the pieces that show it: a 4xx reply's message, a workflow's texts, list
    // rows of names and titles.
    WorkflowModel *model = nullptr;
    QLabel *error = nullptr;
    PlanningLinesModel *lines = nullptr;
    QStandardItemModel *people = nullptr;
    const auto listOf = [](QWidget *page, QVBoxLayout *column, QAbstractItemModel *rows,
                           QAbstractItemDelegate *delegate) {
        auto *view = new QListView(page);
        rows->setParent(view);
        delegate->setParent(view);
        view->setModel(rows);
        view->setItemDelegate(delegate);
        column->addWidget(view, 1);
    };
    QLabel *wrapped = nullptr;
    QLabel *oneLine = nullptr;
    PlainTextView *document = nullptr;
    const QList<TextPiece> pieces{
        {"document view",
         [&](QWidget *page, QVBoxLayout *column) {
             document = new PlainTextView(QString(), page);
             column->addWidget(document);
         },
         [&](const QString &text) { document->setText(text); }},
        {"wrapped label",
         [&](QWidget *page, QVBoxLayout *column) {
             wrapped = new WrappingLabel(QString(), page);
             column->addWidget(wrapped);
         },
         [&](const QString &text) { wrapped->setText(text); }},
        {"one-line label",
         [&](QWidget *page, QVBoxLayout *column) {
             oneLine = PlainText::label(QString(), page);
             column->addWidget(oneLine);
         },
         [&](const QString &text) { oneLine->setText(text); }},
        {"workflow error line",
         [&](QWidget *page, QVBoxLayout *column) {
             model = new WorkflowModel(QStringLiteral("bench"), {}, page);
             column->addWidget(new WorkflowStatus(model, page));
         },
         [&](const QString &text) { model->setError(text); }},
        {"workflow said line",
         [&](QWidget *page, QVBoxLayout *column) {
             model = new WorkflowModel(QStringLiteral("bench"), {}, page);
             column->addWidget(new WorkflowStatus(model, page));
         },
         [&](const QString &text) { model->set(QStringLiteral("said"), JSONValue(text)); }},
        {"error label (showError)",
         [&](QWidget *page, QVBoxLayout *column) {
             error = PlanningStyle::errorLabel(page);
             column->addWidget(error);
         },
         [&](const QString &text) { PlanningStyle::showError(error, text); }},
        {"planning list rows",
         [&](QWidget *page, QVBoxLayout *column) {
             lines = new PlanningLinesModel;
             listOf(page, column, lines, new PlanningLinesDelegate);
         },
         [&](const QString &text) {
             PlanningLine line;
             line.title = text;
             line.detail = text;
             lines->setLines(QList<PlanningLine>(8, line));
         }},
        {"people list rows",
         [&](QWidget *page, QVBoxLayout *column) {
             people = new QStandardItemModel;
             listOf(page, column, people, new TwoLineRowDelegate(Qt::UserRole + 1));
         },
         [&](const QString &text) {
             people->clear();
             for (int i = 0; i < 8; ++i) {
                 auto *item = new QStandardItem(text);
                 item->setData(text, Qt::UserRole + 1);
                 people->appendRow(item);
             }
         }},
    };
    const QList<std::pair<const char *, QString>> texts = hostileTexts() + scriptTexts();
    const auto cell = [](const char *kind, const std::vector<double> &times) {
        return QStringLiteral(" %1 %2 ms (%3);")
            .arg(QString::fromUtf8(kind))
            .arg(BenchTiming::median(times), 0, 'f', 2)
            .arg(BenchTiming::best(times), 0, 'f', 2);
    };
    const auto over = [](double worst) {
        return worst < 16 ? QString() : QStringLiteral("  (over 16 ms)");
    };
    out << "server text to the pixels, 1000 x 700 page, median of " << rounds
        << " rounds (best in brackets; goal < 16 ms each, on the median):\n";
    for (const TextPiece &piece : pieces) {
        out << "  " << piece.name << ":";
        double worst = 0;
        for (const auto &[kind, text] : texts) {
            const std::vector<double> times = toPixels(piece, text);
            worst = std::max(worst, BenchTiming::median(times));
            out << cell(kind, times);
        }
        out << over(worst) << "\n";
    }

    // The document view with ordinary long texts: every line break of a message, a note of
    // about 330 words without a line break, and a paragraph of 60,000 characters in scripts laid
    // out at different costs (the worst case the view still shows whole, scrolling inside
    // itself).
    {
        bool scrolled = false;
        const TextPiece view{"document view",
                             [&](QWidget *page, QVBoxLayout *column) {
                                 document = new PlainTextView(QString(), page);
                                 column->addWidget(document);
                             },
                             [&](const QString &text) {
                                 document->setText(text);
                                 scrolled = document->scrolls();
                             }};
        const QString words = QStringLiteral("load in at the rear dock, doors at seven; ");
        const QList<std::tuple<const char *, QString, double>> documents{
            {"10,000 line feeds",
             QStringLiteral("Ada") + QString(10000, u'\n') + QStringLiteral("Lee"), 16},
            {"a 3,000-character paragraph", words.repeated(72).left(3000), 16},
            {"a 60,000-character paragraph, Latin", words.repeated(1500).left(60000), 100},
            {"a 60,000-character paragraph, CJK",
             QStringLiteral("東京都渋谷区の会場では午後七時に開場します。").repeated(2800).left(60000),
             100},
            {"a 60,000-character paragraph, Arabic",
             QStringLiteral("مرحبا بالفريق في القاعة الكبرى، ").repeated(1900).left(60000), 100},
            // Words joined by each of the no-break spaces: one run with no place to break.
            {"100,000 characters joined by no-break spaces",
             QStringLiteral("Oslo\u00a0Spektrum\u2007Hall\u202f").repeated(4000).left(100000), 100},
            // Short words: one glued run of 100,000 characters against the same words spaced.
            {"100,000 characters of \"ab\" joined by no-break spaces",
             QStringLiteral("ab\u00a0").repeated(34000).left(100000), 100},
            {"100,000 characters of \"ab\" joined by spaces",
             QStringLiteral("ab ").repeated(34000).left(100000), 100},
            // Prose beside one long run: only the run's paragraph wraps anywhere.
            {"a 3,000-character paragraph beside a 6,000-character run",
             words.repeated(72).left(3000) + u'\n' + QString(6000, u'x'), 16},
        };
        out << "document view, text to the pixels on a 1000 x 700 page (median against the goal, "
               "best in brackets):\n";
        for (const auto &[name, text, goal] : documents) {
            const std::vector<double> times = toPixels(view, text);
            out << "  " << name << ": " << BenchTiming::against(times, goal) << " (goal < "
                << goal << " ms)" << (scrolled ? ", scrolls inside itself" : "")
                << "\n";
        }

        // Against Qt's own document view, read-only and wrapping, on the same page in the
        // same rounds.
        QPlainTextEdit *bare = nullptr;
        const TextPiece qtView{"QPlainTextEdit",
                               [&](QWidget *page, QVBoxLayout *column) {
                                   bare = new QPlainTextEdit(page);
                                   bare->setReadOnly(true);
                                   column->addWidget(bare);
                               },
                               [&](const QString &text) { bare->setPlainText(text); }};
        const QString cjk = QStringLiteral("東京都渋谷区の会場では午後七時に開場します。")
                                .repeated(2800)
                                .left(60000);
        const auto [ours, qt] = toPixelsBeside(view, qtView, cjk);
        const std::vector<double> ratios = BenchTiming::ratios(ours, qt);
        out << "  a 60,000-character paragraph, CJK, beside a bare QPlainTextEdit: "
            << BenchTiming::figure(ours) << " against " << BenchTiming::figure(qt) << ", "
            << BenchTiming::ratioFigure(ratios) << " (goal <= 1.3x)"
            << (BenchTiming::median(ratios) <= 1.3 ? "" : " OVER the goal") << "\n";
    }

    // A workflow's error of 128 KB of server words on the status line, as one paragraph and
    // as lines (a server's trace): shown within the no-freeze bar.
    for (const QChar between : {QChar(u' '), QChar(u'\n')}) {
        QString words;
        for (int line = 0; words.size() < 128 * 1024; ++line)
            words += QStringLiteral("at step %1 the request for the crew's day sheet was refused "
                                    "by the upstream service; retrying later")
                         .arg(line) +
                     between;
        words.truncate(128 * 1024);
        const TextPiece status{"workflow error line",
                               [&](QWidget *page, QVBoxLayout *column) {
                                   model = new WorkflowModel(QStringLiteral("bench"), {}, page);
                                   column->addWidget(new WorkflowStatus(model, page));
                               },
                               [&](const QString &text) { model->setError(text); }};
        out << "a 128 KB workflow error, " << (between == u' ' ? "one paragraph" : "in lines")
            << ", to the pixels on a 1000 x 700 page: "
            << BenchTiming::against(toPixels(status, words), 100) << " (goal < 100 ms)\n";
    }

    // Sheets: the signature sheet's title (a person's name) and its error line, a message
    // sheet with a name in its message, and an alert's message; each within the screen.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const auto person = [](const QString &name) -> QWidget * {
        return new SignatureSheet(
            TolvanRecord(JSONValue::Object{{"id", 4}, {"name", name}, {"amount", "120.00"}}));
    };
    using Open = std::function<QWidget *(const QString &)>;
    using Show = std::function<void(QWidget *, const QString &)>;
    const QList<std::tuple<const char *, Open, Show>> sheets{
        {"signature sheet title", person, Show()},
        {"signature sheet error", [&](const QString &) { return person(QStringLiteral("Robin")); },
         [](QWidget *sheet, const QString &text) {
             static_cast<SignatureSheet *>(sheet)->setError(text);
         }},
        {"message box",
         [](const QString &text) -> QWidget * {
             auto *box = new ConfirmationDialog(QStringLiteral("Confirm Load In complete?"));
             box->setMessageLines({text, QStringLiteral("7 of 10 recorded.")});
             box->addAction(QStringLiteral("Confirm Complete"),
                            ConfirmationDialog::Style::Prominent);
             return box;
         },
         Show()},
        {"alert message",
         [](const QString &text) -> QWidget * {
             auto *box = new ConfirmationDialog(QStringLiteral("Import failed"));
             box->setMessage(text);
             return box;
         },
         Show()},
    };
    out << QStringLiteral("sheets to the pixels on a %1 x %2 screen (goal < 16 ms on the median, "
                          "within the screen):\n")
               .arg(screen.width())
               .arg(screen.height());
    for (const auto &[name, open, show] : sheets) {
        out << "  " << name << ":";
        double worst = 0;
        bool within = true;
        for (const auto &[kind, text] : texts) {
            const auto [times, size] = sheetToPixels(open, show, text);
            worst = std::max(worst, BenchTiming::median(times));
            within = within && size.width() <= screen.width() && size.height() <= screen.height();
            out << cell(kind, times);
        }
        out << over(worst) << (within ? "" : "  (wider or taller than the screen)") << "\n";
    }

    // Peak memory of decoding a list of 2.7 M tiny records, ours against Qt's reader, each
    // measured with nothing of the other left resident; the decoded value is held to the end.
    {
        const auto [reply, count] = tinyRecords(50 << 20);
        double oursMs = 0, qtMs = 0;
        const qint64 ours = peakOf([&, &reply = reply] {
            QElapsedTimer timer;
            timer.start();
            const JSONValue value = JSONValue::decode(reply);
            oursMs = timer.nsecsElapsed() / 1e6;
            sink += value.arrayPointer() ? value.arrayPointer()->size() : 0;
        });
        const qint64 qt = peakOf([&, &reply = reply] {
            QElapsedTimer timer;
            timer.start();
            const QJsonDocument document = QJsonDocument::fromJson(reply);
            qtMs = timer.nsecsElapsed() / 1e6;
            sink += document.isArray();
        });
        const double mb = double(reply.size());
        constexpr double goal = 8; // times the reply's bytes
        out << QStringLiteral("decode peak memory, a %1 MiB list of %2 tiny records (goal <= %3x "
                              "the reply): JSONValue::decode %4 MiB (%5x the reply, %6 of the "
                              "goal), QJsonDocument::fromJson %7 MiB (%8x, %9 of the goal); ")
                   .arg(mb / (1 << 20), 0, 'f', 1)
                   .arg(count)
                   .arg(goal, 0, 'f', 0)
                   .arg(ours / double(1 << 20), 0, 'f', 0)
                   .arg(ours / mb, 0, 'f', 2)
                   .arg(ours / mb / goal, 0, 'f', 2)
                   .arg(qt / double(1 << 20), 0, 'f', 0)
                   .arg(qt / mb, 0, 'f', 2)
                   .arg(qt / mb / goal, 0, 'f', 2)
            << QStringLiteral("%1 ms and %2 ms\n").arg(oursMs, 0, 'f', 0).arg(qtMs, 0, 'f', 0);
    }
    out << "(checksum " << sink % 1000 << ")\n";
    return 0;
}
