// The repair measured on a corpus of damaged files, run by hand:
//   build/tools/repair_corpus [--count N] [--seed S] [--taxpayers T] [--documents D] [--kinds K,K...]
//                             [--timeout SECONDS] [--jobs J] [--no-sqlite] [--keep FOLDER] [--list]
// Makes a worksheet file of T taxpayers with D documents each (400 x 60 by default), N damaged
// copies of it (by default 344, every kind of damage the corpus knows with its full share; --kinds
// keeps to the kinds named), and repairs each one twice, each in a process of its own that is
// stopped after the timeout: with the program's repair, and with SQLite's own recovery (the
// sqlite3 command line's ".recover", with the stand-in for its page table that the Debian build
// lacks, dbpage_shim beside this program). It prints, per kind of damage, whether each one ended,
// the rows kept, altered, invented and junk rows, the rows of sound pages lost (rows of the
// original on the leaf pages the damage did not touch, as the original's bytes place them, that
// are missing or changed after the repair), whether the loss the program told is right (at least
// the rows gone, at most those and the numbers the original never used) and whether it is exactly
// the rows gone, the files that show a user a wrong figure while no message names its table, and
// the time; --list prints every file. For the copies with rows another tool wrote ("foreign") the
// original is the file with those rows, before its damage.
//
// A wrong figure: the program's start-up is played on each copy. A copy whose check at open
// passes is worked on as it is, silently; one found damaged is repaired and the notice names the
// tables of its losses. Then what a user sees (per taxpayer and period the worksheet's documents,
// how many and their sum, and the catalogues' rows; support/damage_corpus.h) is compared with the
// original's. A figure unlike the original's counts when no table it is read from is named. For
// SQLite's recovery nothing is ever named: its column counts the recovered copies that show any
// figure unlike the original's.
#include "support/damage_corpus.h"
#include "core/repair_notice.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <sqlite3.h>
#include <thread>

using namespace support::corpus;

namespace {

const QString kConnect = QStringLiteral(";pwd=MIRVOSK");

void printUnlike(const QString& path, const QString& originalFigures)
{
    QFile f(originalFigures);
    f.open(QIODevice::ReadOnly);
    const Figures original = figuresFromText(f.readAll());
    const std::optional<Figures> seen = figuresOf(path, kConnect);
    if (!seen)
        return;
    std::printf("looked\n");
    const QMap<QString, int> unlike = figuresUnlike(original, *seen);
    for (auto it = unlike.cbegin(); it != unlike.cend(); ++it)
        std::printf("unlike %s %d\n", qPrintable(it.key()), it.value());
}

// The start-up played on one copy, then the repair. A copy that opens is first looked at as it
// is ("silent"); one the start-up would repair is looked at once repaired.
int repairOne(const QString& path, const QString& originalFigures)
{
    bool opens = false;
    bool damaged = false;
    try {
        db::Database::open(path, kConnect);
        opens = true;
    } catch (const db::DbError& e) {
        damaged = db::isDamage(e);
        if (!damaged)   // the start-up says the file is beyond repair, and ends
            std::printf("startup-refuses %d\n", e.number());
    }
    if (opens) {
        std::printf("silent\n");
        printUnlike(path, originalFigures);
    }
    try {
        QList<db::RepairLoss> losses;
        const QString backup = db::repairDatabase(path, &losses, kConnect);
        std::printf("repaired %s\n", qPrintable(backup));
        for (const db::RepairLoss& l : losses)
            std::printf("loss %s %lld %lld %d\n", qPrintable(l.table), static_cast<long long>(l.rows),
                        static_cast<long long>(l.kept), l.counted ? 1 : 0);
        if (damaged)
            printUnlike(path, originalFigures);
    } catch (const db::DbError& e) {
        std::printf("refused %d\n", e.number());
    }
    return 0;
}

struct Run {
    bool ended = false;
    bool repaired = false;   // ours: repaired (not refused); SQLite: gave a file
    int refusal = 0;
    double seconds = 0;
    QMap<QString, qint64> reported;   // ours: the loss message, per table
    QMap<QString, qint64> uncounted;  // ours: tables whose message tells only the rows kept
    QMap<QString, TableOutcome> tables;
    qint64 lostAndFound = 0;          // SQLite: rows it could not place in their table
    bool silent = false;              // ours: the check at open passes, the copy is worked on as it is
    int startupRefusal = 0;           // ours: the start-up takes the copy for no file of its own (this error) and ends
    bool looked = false;              // what a user works on could be looked at (the copy opens)
    QMap<QString, int> unlike;        // figures unlike the original's, per table, of what a user works on
    // A figure unlike the original's while no table it is read from is named (SQLite names none).
    bool wrongUnnamed() const
    {
        for (auto it = unlike.cbegin(); it != unlike.cend(); ++it) {
            bool named = false;
            for (const QString& table : tablesBehind(it.key()))
                named = named || (!silent && (reported.contains(table) || uncounted.contains(table)));
            if (!named)
                return true;
        }
        return false;
    }
};

// The "unlike TABLE N" lines a child printed.
void readUnlike(const QStringList& words, Run& r)
{
    if (words.first() == QLatin1String("looked"))
        r.looked = true;
    else if (words.first() == QLatin1String("unlike"))
        r.unlike[words.value(1)] += words.value(2).toInt();
}

struct Result {
    QString name, kind;
    Run ours, sqlite;
};

// A file as it was before its damage: its rows, where its figures are kept, where its rows lie.
struct Original {
    QMap<QString, Rows> rows;
    QString figures;
    QList<LeafPage> leaves;
};

// The original at path; its figures are written beside it.
std::optional<Original> originalOf(const QString& path)
{
    Original o;
    o.rows = readRows(path);
    o.leaves = leafPages(path);
    o.figures = path + QStringLiteral(".figures");
    const std::optional<Figures> figures = figuresOf(path, kConnect);
    QFile f(o.figures);
    if (!figures || !f.open(QIODevice::WriteOnly))
        return std::nullopt;
    f.write(figuresText(*figures));
    return o;
}

Run runOurs(const QString& program, const QString& file, int timeoutMs, const QMap<QString, Rows>& original,
            const QString& originalFigures, const QMap<QString, QSet<qint64>>& sound)
{
    Run r;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, {QStringLiteral("--repair-one"), file, originalFigures});
    r.ended = p.waitForFinished(timeoutMs);
    r.seconds = t.elapsed() / 1000.0;
    if (!r.ended) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList w = line.split(QLatin1Char(' '));
        readUnlike(w, r);
        if (w.first() == QLatin1String("silent"))
            r.silent = true;
        else if (w.first() == QLatin1String("startup-refuses"))
            r.startupRefusal = w.value(1).toInt();
        else if (w.first() == QLatin1String("repaired"))
            r.repaired = true;
        else if (w.first() == QLatin1String("refused"))
            r.refusal = w.value(1).toInt();
        else if (w.first() == QLatin1String("loss") && w.value(4) == QLatin1String("1"))
            r.reported[w.value(1)] = w.value(2).toLongLong();
        else if (w.first() == QLatin1String("loss"))
            r.uncounted[w.value(1)] = w.value(3).toLongLong();
    }
    r.tables = compare(original, r.repaired ? readRows(file) : QMap<QString, Rows>(), sound);
    return r;
}

Run runSqlite(const QString& program, const QString& shim, const QString& file, int timeoutMs, const QMap<QString, Rows>& original,
              const QString& originalFigures, const QMap<QString, QSet<qint64>>& sound)
{
    Run r;
    const QString sql = file + QStringLiteral(".recover.sql");
    const QString out = file + QStringLiteral(".recovered");
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(sql);
    QStringList args;
    if (!shim.isEmpty())
        args << QStringLiteral("-cmd") << QStringLiteral(".load ") + shim;
    args << file << QStringLiteral(".recover");
    p.start(QStringLiteral("sqlite3"), args);
    r.ended = p.waitForFinished(timeoutMs);
    if (!r.ended) {
        p.kill();
        p.waitForFinished();
        r.seconds = t.elapsed() / 1000.0;
        return r;
    }
    QProcess load;
    load.setStandardInputFile(sql);
    load.start(QStringLiteral("sqlite3"), {out});
    r.ended = load.waitForFinished(std::max(1000, timeoutMs - int(t.elapsed())));
    r.seconds = t.elapsed() / 1000.0;
    if (!r.ended) {
        load.kill();
        load.waitForFinished();
        return r;
    }
    const QMap<QString, Rows> rows = QFileInfo::exists(out) ? readRows(out) : QMap<QString, Rows>();
    r.repaired = !rows.isEmpty();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.key().startsWith(QLatin1String("lost_and_found")))
            r.lostAndFound += it.value().size();
    r.tables = compare(original, rows, sound);
    if (r.repaired) {
        // What a user would see of the recovered copy, through the program (in a process of its own).
        QProcess look;
        look.start(program, {QStringLiteral("--figures"), out, originalFigures});
        if (look.waitForFinished(timeoutMs)) {
            for (const QString& line : QString::fromLocal8Bit(look.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                readUnlike(line.split(QLatin1Char(' ')), r);
        } else {
            look.kill();
            look.waitForFinished();
        }
    }
    QFile::remove(sql);
    QFile::remove(out);
    return r;
}

qint64 sum(const QMap<QString, TableOutcome>& t, qint64 TableOutcome::*field, const QString& only = QString())
{
    qint64 n = 0;
    for (auto it = t.cbegin(); it != t.cend(); ++it)
        if (it.key() != QLatin1String("zal_sistema") && (only.isEmpty() || it.key() == only))
            n += it.value().*field;
    return n;
}

void printTable(const QList<Result>& results, const QStringList& kinds, bool withSqlite)
{
    std::printf("\n| damage | files | who | ended | repaired | rows kept | of | altered | invented | junk | "
                "rows of sound pages lost | lost+found | loss told right | told exactly | wrong figure, table unnamed | median s | max s |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const QString& kind : kinds) {
        for (int who = 0; who < (withSqlite ? 2 : 1); ++who) {
            int files = 0, ended = 0, repaired = 0, toldRight = 0, toldExactly = 0, wrong = 0, wrongSilent = 0;
            qint64 kept = 0, of = 0, altered = 0, invented = 0, junk = 0, lf = 0, sound = 0, soundLost = 0;
            QList<double> times;
            for (const Result& r : results) {
                if (kind != QLatin1String("all") && r.kind != kind)
                    continue;
                const Run& run = who == 0 ? r.ours : r.sqlite;
                ++files;
                ended += run.ended;
                repaired += run.repaired;
                times << run.seconds;
                lf += run.lostAndFound;
                if (run.wrongUnnamed()) {
                    ++wrong;
                    wrongSilent += run.silent;
                }
                if (!run.repaired)
                    continue;
                kept += sum(run.tables, &TableOutcome::kept);
                of += sum(run.tables, &TableOutcome::original);
                altered += sum(run.tables, &TableOutcome::altered);
                invented += sum(run.tables, &TableOutcome::invented);
                junk += sum(run.tables, &TableOutcome::junk);
                sound += sum(run.tables, &TableOutcome::sound);
                soundLost += sum(run.tables, &TableOutcome::soundLost);
                if (who == 0) {
                    bool right = true;
                    bool exactly = true;   // every count told is the rows really gone
                    for (auto it = run.tables.cbegin(); it != run.tables.cend(); ++it) {
                        if (it.key() == QLatin1String("zal_sistema"))
                            continue;
                        const TableOutcome& o = it.value();
                        const qint64 gone = o.original - o.kept - o.altered;
                        if (run.uncounted.contains(it.key())) {
                            right = right && run.uncounted.value(it.key()) == o.kept + o.altered + o.invented;
                            continue;
                        }
                        const qint64 told = run.reported.value(it.key());
                        right = right && told >= gone && told <= gone + o.gaps;
                        exactly = exactly && told == gone;
                    }
                    toldRight += right;
                    toldExactly += right && exactly;
                }
            }
            if (files == 0)
                continue;
            std::sort(times.begin(), times.end());
            const QString wrongText = who == 0 ? QStringLiteral("%1 (%2 opened silently)").arg(wrong).arg(wrongSilent) : QString::number(wrong);
            std::printf("| %s | %d | %s | %d | %d | %lld | %lld | %lld | %lld | %lld | %lld of %lld | %lld | %s | %s | %s | %.2f | %.2f |\n",
                        qPrintable(kind), files, who == 0 ? "ours" : "sqlite", ended, repaired,
                        static_cast<long long>(kept), static_cast<long long>(of), static_cast<long long>(altered),
                        static_cast<long long>(invented), static_cast<long long>(junk), static_cast<long long>(soundLost),
                        static_cast<long long>(sound), static_cast<long long>(lf),
                        who == 0 ? qPrintable(QStringLiteral("%1 of %2").arg(toldRight).arg(repaired)) : "-",
                        who == 0 ? qPrintable(QStringLiteral("%1 of %2").arg(toldExactly).arg(repaired)) : "-",
                        qPrintable(wrongText), times.at(times.size() / 2), times.last());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Copies are read on several threads at once; SQLite's memory statistics would make them wait
    // on one lock for every allocation.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--repair-one")) {
        // As the program's start-up does: the repair keeps only rows the forms could have saved.
        Biblio::setRepairRules();
        return repairOne(args.at(2), args.at(3));
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("--figures")) {
        printUnlike(args.at(2), args.at(3));
        return 0;
    }

    auto option = [&](const char* name, int fallback) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int kindsAt = int(args.indexOf(QStringLiteral("--kinds")));
    const QStringList asked = kindsAt > 0 && kindsAt + 1 < args.size() ? args.at(kindsAt + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                                                      : damageKinds();
    for (const QString& kind : asked) {
        if (!damageKinds().contains(kind)) {
            std::fprintf(stderr, "unknown kind of damage %s; the kinds are %s\n", qPrintable(kind),
                         qPrintable(damageKinds().join(QLatin1Char(','))));
            return 2;
        }
    }
    const int count = option("--count", fullCorpusSize(asked));
    const quint32 seed = quint32(option("--seed", 20240517));
    const int taxpayers = option("--taxpayers", 400);
    const int documents = option("--documents", 60);
    const int timeoutMs = option("--timeout", 30) * 1000;
    const int jobs = std::max(1, option("--jobs", 6));
    const bool withSqlite = !args.contains(QStringLiteral("--no-sqlite"));
    const bool list = args.contains(QStringLiteral("--list"));
    const int keepAt = int(args.indexOf(QStringLiteral("--keep")));

    QTemporaryDir temp;
    const QString folder = keepAt > 0 && keepAt + 1 < args.size() ? args.at(keepAt + 1) : temp.path();
    QDir().mkpath(folder);
    const QString base = folder + QStringLiteral("/original.mdb");
    QFile::remove(base);
    buildWorksheetFile(base, taxpayers, documents, seed);
    const std::optional<Original> plain = originalOf(base);
    if (!plain) {
        std::fprintf(stderr, "cannot read the original's figures\n");
        return 1;
    }
    const QMap<QString, Rows>& original = plain->rows;
    const QList<Damage> corpus = damages(base, count, seed, asked);
    // The copies with rows another tool wrote share the file they were before their damage.
    std::optional<Original> foreign;
    for (const Damage& d : corpus) {
        if (d.original.isEmpty() || foreign)
            continue;
        const QString path = folder + QStringLiteral("/original-foreign.mdb");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(d.original) != d.original.size()) {
            std::fprintf(stderr, "cannot write the original with foreign rows\n");
            return 1;
        }
        f.close();
        foreign = originalOf(path);
        if (!foreign) {
            std::fprintf(stderr, "cannot read the figures of the original with foreign rows\n");
            return 1;
        }
    }
    const QString shim = QCoreApplication::applicationDirPath() + QStringLiteral("/dbpage_shim");
    std::printf("original: %lld bytes, %lld worksheet rows; %lld damaged files; timeout %d s\n",
                static_cast<long long>(QFileInfo(base).size()), static_cast<long long>(original.value(QStringLiteral("Planilla_Det")).size()),
                static_cast<long long>(corpus.size()), timeoutMs / 1000);

    QList<Result> results(corpus.size());
    std::atomic<int> next{0};
    std::mutex printing;
    auto worker = [&] {
        for (int i = next++; i < corpus.size(); i = next++) {
            const Damage& d = corpus.at(i);
            const Original& before = d.original.isEmpty() ? *plain : *foreign;
            const QMap<QString, QSet<qint64>> sound = rowsOnSoundPages(before.leaves, d.pages);
            Result& r = results[i];
            r.name = d.name;
            r.kind = d.kind;
            const QString file = folder + QStringLiteral("/damaged-%1.mdb").arg(i, 3, 10, QLatin1Char('0'));
            auto write = [&] {
                for (const QString& leftover : QDir(folder).entryList({QFileInfo(file).fileName() + QStringLiteral("*")}))
                    QFile::remove(folder + QLatin1Char('/') + leftover);
                QFile f(file);
                f.open(QIODevice::WriteOnly);
                f.write(d.bytes);
            };
            write();
            r.ours = runOurs(QCoreApplication::applicationFilePath(), file, timeoutMs, before.rows, before.figures, sound);
            if (withSqlite) {
                write();
                r.sqlite = runSqlite(QCoreApplication::applicationFilePath(), QFileInfo::exists(shim + QStringLiteral(".so")) ? shim : QString(),
                                     file, timeoutMs, before.rows, before.figures, sound);
            }
            if (list) {
                const std::lock_guard<std::mutex> lock(printing);
                // Figures unlike the original's, per table, and whether one is left unnamed.
                auto figures = [](const Run& run) {
                    if (!run.looked)
                        return run.startupRefusal ? QStringLiteral("none, the start-up ends on %1").arg(run.startupRefusal)
                                                  : QStringLiteral("none");
                    QStringList out;
                    for (auto it = run.unlike.cbegin(); it != run.unlike.cend(); ++it)
                        out << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
                    QString text = out.isEmpty() ? QStringLiteral("same") : out.join(QStringLiteral(", "));
                    if (run.wrongUnnamed())
                        text += QStringLiteral(" UNNAMED");
                    return text;
                };
                std::printf("%3d %-50s ours: %s %5.2fs kept %lld/%lld junk %lld sound lost %lld/%lld told %lld figures %s%s | sqlite: %s %5.2fs kept %lld lf %lld figures %s\n", i,
                            qPrintable(d.name), !r.ours.ended ? "HANG " : r.ours.repaired ? "ok   " : qPrintable(QStringLiteral("%1 ").arg(r.ours.refusal)),
                            r.ours.seconds, static_cast<long long>(sum(r.ours.tables, &TableOutcome::kept)),
                            static_cast<long long>(sum(r.ours.tables, &TableOutcome::original)),
                            static_cast<long long>(sum(r.ours.tables, &TableOutcome::junk)),
                            static_cast<long long>(sum(r.ours.tables, &TableOutcome::soundLost)),
                            static_cast<long long>(sum(r.ours.tables, &TableOutcome::sound)),
                            static_cast<long long>(std::accumulate(r.ours.reported.cbegin(), r.ours.reported.cend(), 0LL)),
                            r.ours.silent ? "(opened silently) " : "", qPrintable(figures(r.ours)),
                            !r.sqlite.ended ? "HANG" : r.sqlite.repaired ? "ok  " : "none", r.sqlite.seconds,
                            static_cast<long long>(sum(r.sqlite.tables, &TableOutcome::kept)),
                            static_cast<long long>(r.sqlite.lostAndFound), qPrintable(figures(r.sqlite)));
                std::fflush(stdout);
            }
            if (keepAt <= 0)
                for (const QString& leftover : QDir(folder).entryList({QFileInfo(file).fileName() + QStringLiteral("*")}))
                    QFile::remove(folder + QLatin1Char('/') + leftover);
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();

    QStringList kinds{QStringLiteral("all")};
    for (const Result& r : results)
        if (!kinds.contains(r.kind))
            kinds << r.kind;
    printTable(results, kinds, withSqlite);
    return 0;
}
