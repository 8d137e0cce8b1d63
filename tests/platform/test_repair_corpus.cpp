// The repair on a corpus of damaged worksheet files: a file of 400 taxpayers with 60 documents each
// (about 2 MB), made from a seed, and 314 damaged copies of it (cut short at offsets spread over
// the whole file, random bytes in one to five pages, zeroed pages, the schema page, the page of the
// file's own marks, inner pages of the worksheet rows, the counters' page, index pages, torn
// sectors, index entries changed in their order, swapped or naming no row, a byte of a definition
// or of the page size, and rows another tool wrote with damage elsewhere, repaired with the forms'
// rules as the start-up sets them). Every copy must be repaired or refused, and a hang
// fails the test by the suite's time limit. A copy the check at open lets through shows every
// figure as the original does. Of every repaired copy: no row with nothing but its number, no row
// under a number the original never had, every table with a row gone or changed named, the loss
// notice true to what was really lost, the damaged bytes kept as the backup, the counters above
// every number in use, the file opening again. A refused copy is left as it was. Of the copies
// with rows another tool wrote (the original for them is the file with those rows): every row on a
// page the damage left alone is back as it was, whatever the forms would say of it, and a row with
// a text in Latin-1 is kept and told in doubt, its table named.
//
// ZAL_REPAIR_CORPUS=N runs N damaged copies instead (ZAL_REPAIR_CORPUS_SEED another seed);
// tools/repair_corpus measures the same corpus against SQLite's own recovery.
#include "core/repair_notice.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "support/damage_corpus.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace support::corpus;

namespace {

const QString kConnect = QStringLiteral(";pwd=MIRVOSK");

// A file as it was before its damage: its rows, its figures, where its rows lie, and its rows with
// a text in another encoding.
struct Before {
    QMap<QString, Rows> rows;
    Figures figures;
    QList<LeafPage> leaves;
    QMap<QString, QSet<qint64>> otherEncoding;
};

Before before(const QString& path)
{
    Before b;
    b.rows = readRows(path, &b.otherEncoding);
    b.figures = figuresOf(path, kConnect).value_or(Figures());
    b.leaves = leafPages(path);
    return b;
}

struct Outcome {
    QString name;
    QString kind;
    int refusal = 0;           // the error a refused copy ended with
    bool headerKept = true;    // the file still starts as a database file
    QString backup;
    QList<db::RepairLoss> losses;
    bool backupIsTheDamage = false;
    bool leftAsItWas = false;  // a refused copy
    QStringList leftovers;     // files beside it that a repair left
    QMap<QString, TableOutcome> tables;
    QString countersBehind;    // a counter below a number still in use, when one is
    int reopens = -1;          // the error opening the repaired file (0: it opens)
    qsizetype reported = 0;    // the reports of repairs the repaired file keeps to be told
    // A copy the check at open lets through is worked on as it is: the figures it shows unlike
    // the original's, by table (none may be).
    QMap<QString, int> silentlyUnlike;
    // The original's rows with a text in another encoding on pages the damage left alone, and of
    // those the ones not back as they were, by table.
    QMap<QString, QSet<qint64>> otherEncoding;
    QMap<QString, QList<qint64>> otherEncodingNotBack;
};

qint64 number(const QString& path, const QString& sql)
{
    const QString v = support::plainQuery(path, sql);
    return v.startsWith(QLatin1String("error")) || v == QLatin1String("<null>") ? 0 : v.toLongLong();
}

// The counter of each table with automatic numbers against the numbers still held or referred to.
QString countersBehind(const QString& path)
{
    struct Ref {
        QString table, from, column;
    };
    const QList<Ref> refs{{QStringLiteral("Contribuyentes"), QStringLiteral("Planilla_Enc"), QStringLiteral("Contribuyente")},
                          {QStringLiteral("Planilla_Enc"), QStringLiteral("Planilla_Det"), QStringLiteral("Enc")},
                          {QStringLiteral("Gastos"), QStringLiteral("Planilla_Det"), QStringLiteral("Gasto")},
                          {QStringLiteral("Planilla_Det"), QString(), QString()}};
    for (const Ref& r : refs) {
        const qint64 seq = number(path, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = '%1'").arg(r.table));
        qint64 used = number(path, QStringLiteral("SELECT max(rowid) FROM %1").arg(r.table));
        if (!r.from.isEmpty())
            used = std::max(used, number(path, QStringLiteral("SELECT max(%1) FROM %2 WHERE typeof(%1) = 'integer'").arg(r.column, r.from)));
        if (seq < used)
            return QStringLiteral("%1: counter %2, %3 in use").arg(r.table).arg(seq).arg(used);
    }
    return QString();
}

Outcome repairOne(const Damage& damage, const QString& folder, const Before& original)
{
    Outcome o;
    o.name = damage.name;
    o.kind = damage.kind;
    o.headerKept = damage.bytes.startsWith(QByteArray("SQLite format 3", 16));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/eko.mdb");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(damage.bytes);
    }
    // As the start-up does: a file the check at open passes is not repaired.
    if (support::dbErrorOf([&] { db::Database::open(path, kConnect); }) == 0)
        o.silentlyUnlike = figuresUnlike(original.figures, figuresOf(path, kConnect).value_or(Figures()));
    try {
        o.backup = db::repairDatabase(path, &o.losses, kConnect);
    } catch (const db::DbError& e) {
        o.refusal = e.number();
    }
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(QLatin1String(".reparando")))
            o.leftovers << name;
    if (o.refusal) {
        o.leftAsItWas = support::fileBytes(path) == damage.bytes && QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 1;
    } else {
        o.backupIsTheDamage = support::fileBytes(o.backup) == damage.bytes;
        // The repaired file keeps the report of its repair until the user has been told.
        o.reopens = support::dbErrorOf([&] {
            db::Database repaired = db::Database::open(path, kConnect);
            o.reported = db::untoldRepairs(repaired).size();
            db::repairsTold(repaired);
        });
        o.countersBehind = countersBehind(path);
        const QMap<QString, QSet<qint64>> sound = rowsOnSoundPages(original.leaves, damage.pages);
        const QMap<QString, Rows> repaired = readRows(path);
        o.tables = compare(original.rows, repaired, sound);
        for (auto it = original.otherEncoding.cbegin(); it != original.otherEncoding.cend(); ++it) {
            const QSet<qint64> onSound = QSet<qint64>(it.value()).intersect(sound.value(it.key()));
            if (onSound.isEmpty())
                continue;
            o.otherEncoding.insert(it.key(), onSound);
            const Rows& was = original.rows.value(it.key());
            const Rows is = repaired.value(it.key());
            for (const qint64 r : onSound)
                if (is.value(r) != was.value(r))
                    o.otherEncodingNotBack[it.key()] << r;
        }
    }
    QDir(folder).removeRecursively();
    return o;
}

} // namespace

class TestRepairCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The copies are repaired on several threads at once. SQLite's memory statistics take one
        // lock for the whole process on every allocation, on which the threads would mostly wait
        // (about three times the time); nothing here reads them.
        QCOMPARE(sqlite3_shutdown(), SQLITE_OK);
        QCOMPARE(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0), SQLITE_OK);
        QCOMPARE(sqlite3_initialize(), SQLITE_OK);
    }
    void everyDamagedFileIsRepairedOrRefused();
};

void TestRepairCorpus::everyDamagedFileIsRepairedOrRefused()
{
    const quint32 seed = qEnvironmentVariableIsSet("ZAL_REPAIR_CORPUS_SEED")
        ? quint32(qEnvironmentVariableIntValue("ZAL_REPAIR_CORPUS_SEED"))
        : 20240517u;
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("original.mdb"));
    buildWorksheetFile(base, 400, 60, seed);
    const Before original = before(base);
    QCOMPARE(original.rows.value(QStringLiteral("Contribuyentes")).size(), 400);
    QVERIFY(original.rows.value(QStringLiteral("Planilla_Det")).size() > 23000);
    QVERIFY(!original.figures.isEmpty());
    // The kinds of damage named above. tools/repair_corpus measures "bytes" too: random bytes
    // anywhere may change a text into another text, on a page that shows no other sign of it.
    const QStringList kinds{QStringLiteral("cut"),      QStringLiteral("random"),  QStringLiteral("zeroed"),
                            QStringLiteral("schema"),   QStringLiteral("marks"),   QStringLiteral("inner"),
                            QStringLiteral("sequence"), QStringLiteral("index"),   QStringLiteral("torn"),
                            QStringLiteral("order"),    QStringLiteral("swapped"), QStringLiteral("ghost"),
                            QStringLiteral("definition"), QStringLiteral("header"), QStringLiteral("foreign")};
    const int count = qEnvironmentVariableIsSet("ZAL_REPAIR_CORPUS") ? qEnvironmentVariableIntValue("ZAL_REPAIR_CORPUS")
                                                                     : fullCorpusSize(kinds);
    const QList<Damage> corpus = damages(base, count, seed, kinds);
    QCOMPARE(corpus.size(), count);
    // The copies with rows another tool wrote share the file they were before their damage.
    std::optional<Before> foreign;
    for (const Damage& d : corpus) {
        if (d.original.isEmpty() || foreign)
            continue;
        const QString path = dir.filePath(QStringLiteral("foreign.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(d.original) == d.original.size());
        f.close();
        foreign = before(path);
        // The other tool's rows are the worksheet rows of most leaf pages, and some suppliers.
        QVERIFY(!foreign->figures.isEmpty());
        QVERIFY(foreign->otherEncoding.value(QStringLiteral("Planilla_Det")).size() > 500);
        QVERIFY(!foreign->otherEncoding.value(QStringLiteral("Proveedores")).isEmpty());
    }

    // The copies are repaired side by side, each in a folder of its own: first those of the
    // corpus's original, with the platform's own judgement of a row alone; then those with rows
    // another tool wrote, with the forms' rules as the program's start-up sets them, since such
    // rows are what those rules would refuse. (With the rules the whole corpus would take about
    // half again its time.)
    std::vector<Outcome> outcomes(size_t(corpus.size()));
    const int jobs = std::clamp(int(std::thread::hardware_concurrency()), 1, 6);
    for (const bool foreignRows : {false, true}) {
        if (foreignRows)
            Biblio::setRepairRules();
        QList<int> which;
        for (int i = 0; i < corpus.size(); ++i)
            if (corpus.at(i).original.isEmpty() != foreignRows)
                which << i;
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int j = 0; j < jobs; ++j)
            workers.emplace_back([&] {
                for (int k = next++; k < which.size(); k = next++) {
                    const int i = which.at(k);
                    outcomes[size_t(i)] = repairOne(corpus.at(i), dir.filePath(QStringLiteral("copy-%1").arg(i)), foreignRows ? *foreign : original);
                }
            });
        for (auto& w : workers)
            w.join();
    }

    int repaired = 0;
    for (const Outcome& o : outcomes) {
        const QByteArray nameText = o.name.toLocal8Bit();
        const char* name = nameText.constData();
        QVERIFY2(o.leftovers.isEmpty(), name);
        // Damage the check at open lets through shows no figure unlike the original's.
        QVERIFY2(o.silentlyUnlike.isEmpty(), qPrintable(QStringLiteral("%1: opens silently with figures unlike the original's in %2")
                                                            .arg(o.name, QStringList(o.silentlyUnlike.keys()).join(QStringLiteral(", ")))));
        if (o.refusal) {
            // Only a file that no longer starts as a database file may be refused: nothing then
            // says whose it is. It is left exactly as it was.
            QVERIFY2(!o.headerKept, qPrintable(QStringLiteral("%1: refused with %2").arg(o.name).arg(o.refusal)));
            QCOMPARE(o.refusal, int(db::err::UnrecognizedFormat));
            QVERIFY2(o.leftAsItWas, name);
            continue;
        }
        ++repaired;
        if (o.kind == QLatin1String("foreign")) {
            // Damage elsewhere costs no row of a sound page, whoever wrote it.
            for (auto it = o.tables.cbegin(); it != o.tables.cend(); ++it)
                QVERIFY2(it->soundLost == 0, qPrintable(QStringLiteral("%1, %2: %3 of the %4 rows of pages the damage left alone lost or changed")
                                                            .arg(o.name, it.key())
                                                            .arg(it->soundLost)
                                                            .arg(it->sound)));
            // A text in another encoding: its row is kept, in doubt, and its table named.
            QVERIFY(!o.otherEncoding.isEmpty());
            for (auto it = o.otherEncoding.cbegin(); it != o.otherEncoding.cend(); ++it) {
                const QString where = QStringLiteral("%1, %2").arg(o.name, it.key());
                QVERIFY2(o.otherEncodingNotBack.value(it.key()).isEmpty(),
                         qPrintable(QStringLiteral("%1: %2 of %3 rows with a Latin-1 text not back as they were")
                                        .arg(where)
                                        .arg(o.otherEncodingNotBack.value(it.key()).size())
                                        .arg(it->size())));
                const auto loss = std::find_if(o.losses.cbegin(), o.losses.cend(), [&](const db::RepairLoss& l) { return l.table == it.key(); });
                QVERIFY2(loss != o.losses.cend(), qPrintable(where + QStringLiteral(": rows with a Latin-1 text, the table not told")));
                const QSet<qint64> told(loss->doubtfulRows.cbegin(), loss->doubtfulRows.cend());
                QVERIFY2(told.contains(*it), qPrintable(QStringLiteral("%1: %2 of %3 rows with a Latin-1 text told in doubt")
                                                             .arg(where)
                                                             .arg(QSet<qint64>(*it).intersect(told).size())
                                                             .arg(it->size())));
            }
        }
        QVERIFY2(o.backupIsTheDamage, name);
        QVERIFY2(o.reopens == 0, qPrintable(QStringLiteral("%1: opens with %2").arg(o.name).arg(o.reopens)));
        QVERIFY2(o.reported == 1, qPrintable(QStringLiteral("%1: %2 reports kept to be told").arg(o.name).arg(o.reported)));
        QVERIFY2(o.countersBehind.isEmpty(), qPrintable(o.name + QStringLiteral(": ") + o.countersBehind));
        for (auto it = o.tables.cbegin(); it != o.tables.cend(); ++it) {
            const TableOutcome& t = it.value();
            const QString where = QStringLiteral("%1, %2").arg(o.name, it.key());
            QVERIFY2(t.junk == 0, qPrintable(QStringLiteral("%1: %2 rows with nothing but their number").arg(where).arg(t.junk)));
            QVERIFY2(t.invented == 0, qPrintable(QStringLiteral("%1: %2 rows that never existed").arg(where).arg(t.invented)));
            if (it.key() == QLatin1String("zal_sistema"))
                continue;
            // A table with a row gone or not as it was written is named: no figure unlike the
            // original's without a word.
            const bool named = std::any_of(o.losses.cbegin(), o.losses.cend(), [&](const db::RepairLoss& l) { return l.table == it.key(); });
            QVERIFY2(named || (t.kept == t.original && t.invented == 0),
                     qPrintable(QStringLiteral("%1: %2 of %3 rows as they were, and the table not told").arg(where).arg(t.kept).arg(t.original)));
            // What the notice says against what is really gone. Rows that came back with other
            // values (random bytes in them) are back; numbers the original never used (deleted
            // documents) may be counted among those that may be lost.
            const qint64 gone = t.original - t.kept - t.altered;
            const auto loss = std::find_if(o.losses.cbegin(), o.losses.cend(), [&](const db::RepairLoss& l) { return l.table == it.key(); });
            if (loss != o.losses.cend() && !loss->counted) {
                QVERIFY2(loss->kept == t.kept + t.altered,
                         qPrintable(QStringLiteral("%1: %2 said kept, %3 kept").arg(where).arg(loss->kept).arg(t.kept + t.altered)));
                continue;
            }
            const qint64 told = loss == o.losses.cend() ? 0 : loss->rows;
            QVERIFY2(told >= gone && told <= gone + t.gaps,
                     qPrintable(QStringLiteral("%1: %2 gone, %3 told").arg(where).arg(gone).arg(told)));
        }
    }
    QVERIFY(repaired >= count * 9 / 10);
}

QTEST_MAIN(TestRepairCorpus)
#include "test_repair_corpus.moc"
