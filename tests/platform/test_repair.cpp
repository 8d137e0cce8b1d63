// Repair of damaged files: every readable row is kept (past a broken page, in a file cut short),
// what could not be kept is counted per table, automatic numbers never hand out a number still
// referred to, and a damaged original is backed up once however often it is repaired.
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "core/repair_notice.h"
#include "support/damage_corpus.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

using namespace db;

namespace {
const QString kConnect = QStringLiteral(";pwd=MIRVOSK");

// A worksheet of 600 rows for 30 taxpayers, as a real year's file would hold.
void fillWorksheets(const support::TestDatabase& t)
{
    QString sql = QStringLiteral("BEGIN;");
    for (int c = 1; c <= 30; ++c) {
        sql += QStringLiteral("INSERT INTO Contribuyentes (Nit, Nombre) VALUES ('%1-K', 'Contribuyente número %1');").arg(1000 + c);
        sql += QStringLiteral("INSERT INTO Planilla_Enc (Contribuyente, Periodo) VALUES (%1, 5);").arg(c);
    }
    for (int r = 1; r <= 600; ++r) {
        sql += QStringLiteral("INSERT INTO Planilla_Det (Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto) "
                              "VALUES (%1, '%2', 'F', 'SERIE-%3', 'DOCUMENTO-%4', 37000, 3, %5);")
                   .arg(1 + r % 30).arg(500000 + r).arg(r % 97).arg(r * 7).arg(r * 1.25);
    }
    t.exec(sql + QStringLiteral("COMMIT;"));
}

qint64 scalar(const QString& path, const QString& sql)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close_v2(h);
    return value;
}

// Runs SQL on a file as another SQLite tool would.
void execOn(const QString& path, const QString& sql)
{
    const QString error = support::plainExec(path, sql);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Past the worksheet's last document a long run of numbers was handed out and deleted again; then
// documents were added until one stood alone on a leaf page of its own, the table's last.
void addLoneLastDocument(const support::TestDatabase& t)
{
    const QString leaves = QStringLiteral("SELECT count(*) FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf'");
    const qint64 before = scalar(t.path(), leaves);
    for (qint64 n = 2100; scalar(t.path(), leaves) == before && n < 2600; ++n)
        t.exec(QStringLiteral("INSERT INTO Planilla_Det (Secuencia, Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto) "
                              "VALUES (%1, 1, '500001', 'F', 'SERIE-1', 'Nº 1', 37000, 3, 1.25)").arg(n));
    QCOMPARE(scalar(t.path(), QStringLiteral("SELECT ncell FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' "
                                             "ORDER BY path DESC LIMIT 1")), 1);
}

// The marks of a file: its format and password (a repaired file also keeps the report of its
// repair there until the user has been told).
const QString kMarks = QStringLiteral("SELECT clave, valor FROM zal_sistema WHERE clave IN ('formato', 'clave') ORDER BY clave");

QMap<QString, qint64> rowCounts(const QString& path)
{
    QMap<QString, qint64> counts;
    for (const QString& table : {QStringLiteral("Contribuyentes"), QStringLiteral("Planilla_Enc"), QStringLiteral("Planilla_Det"),
                                 QStringLiteral("Periodos"), QStringLiteral("Gastos")})
        counts[table] = scalar(path, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    counts[QStringLiteral("marks")] = scalar(path, QStringLiteral("SELECT count(*) FROM (%1)").arg(kMarks));
    return counts;
}

// The rows of every table of a file but the report a repair keeps among the marks.
QMap<QString, support::corpus::Rows> rowsOf(const QString& path)
{
    QMap<QString, support::corpus::Rows> rows = support::corpus::readRows(path);
    support::corpus::Rows& marks = rows[QStringLiteral("zal_sistema")];
    for (auto it = marks.begin(); it != marks.end();)
        it = it.value().value(0) == QLatin1String("t:reparacion") ? marks.erase(it) : std::next(it);
    return rows;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Overwrites one page of the file.
void breakPage(const QString& path, qint64 page, char fill)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek((page - 1) * 4096);
    f.write(QByteArray(4096, fill));
}

qint64 lossOf(const QList<RepairLoss>& losses, const QString& table)
{
    for (const RepairLoss& l : losses) {
        if (l.table == table)
            return l.rows;
    }
    return 0;
}

// Every row of the user's tables is back in its table, as it was, and no other.
void sameRows(const QMap<QString, support::corpus::Rows>& before, const QString& path)
{
    const auto after = support::corpus::readRows(path);
    const auto outcomes = support::corpus::compare(before, after);
    for (const QString& table : support::corpus::userTables()) {
        const support::corpus::TableOutcome o = outcomes.value(table);
        QVERIFY2(o.kept == o.original && after.value(table).size() == o.original,
                 qPrintable(QStringLiteral("%1: %2 of %3 kept, %4 altered, %5 invented, %6 junk")
                                .arg(table).arg(o.kept).arg(o.original).arg(o.altered).arg(o.invented).arg(o.junk)));
    }
}

// The names of the tables, indexes and triggers of a file.
QString objectsOf(const QString& path)
{
    return support::plainQuery(path, QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite%' ORDER BY 1, 2"));
}

// The record of an index entry of whole numbers (its key values, then its row's number), as the
// file format writes it.
QByteArray entryRecord(const QList<qint64>& values)
{
    QByteArray header, body;
    for (const qint64 v : values) {
        if (v == 0 || v == 1) {
            header += char(8 + v);
            continue;
        }
        const int bytes = v >= -128 && v < 128 ? 1 : v >= -32768 && v < 32768 ? 2 : v >= -8388608 && v < 8388608 ? 3 : 4;
        header += char(bytes == 4 ? 4 : bytes);
        for (int b = bytes - 1; b >= 0; --b)
            body += char((v >> (8 * b)) & 0xFF);
    }
    return char(header.size() + 1) + header + body;
}

// Writes over one entry of an index of whole numbers with another of the same size, on the
// index's pages only.
void changeEntry(const QString& path, const QString& index, const QList<qint64>& from, const QList<qint64>& to)
{
    const QByteArray was = entryRecord(from), now = entryRecord(to);
    QCOMPARE(now.size(), was.size());
    QByteArray bytes = support::fileBytes(path);
    qsizetype at = -1;
    for (const qint64 page : support::corpus::pagesOf(path, QStringLiteral("name = '%1'").arg(index)))
        if (at < 0)
            if (const qsizetype found = bytes.mid((page - 1) * 4096, 4096).indexOf(was); found >= 0)
                at = (page - 1) * 4096 + found;
    QVERIFY2(at >= 0, qPrintable(index));
    bytes.replace(at, now.size(), now);
    writeBytes(path, bytes);
}

// Two cell pointers of a page of an index change places: the entries stay as they were, out of
// their order.
void swapCells(const QString& path, const QString& index)
{
    const QList<qint64> leaves = support::corpus::pagesOf(path, QStringLiteral("name = '%1' AND pagetype = 'leaf'").arg(index));
    QVERIFY(!leaves.isEmpty());
    QByteArray bytes = support::fileBytes(path);
    const qsizetype pointers = (leaves.at(leaves.size() / 2) - 1) * 4096 + 8;
    const QByteArray third = bytes.mid(pointers + 4, 2), fourth = bytes.mid(pointers + 6, 2);
    bytes.replace(pointers + 4, 2, fourth);
    bytes.replace(pointers + 6, 2, third);
    writeBytes(path, bytes);
}

// A variable-length number of the file format at p; its length in length.
qint64 varintAt(const QByteArray& bytes, qsizetype p, int* length)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        const auto b = quint8(bytes.at(p + i));
        if (i == 8) {
            *length = 9;
            return qint64(v << 8 | b);
        }
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *length = i + 1;
            return qint64(v);
        }
    }
    return -1;
}

// A cell of a leaf page of a table (not the file's first page): where it starts, its row's number
// and where that is written, and where each value of its record is.
struct LeafCell {
    qsizetype at = 0;
    qint64 rowid = 0;
    qsizetype rowidAt = 0;
    int rowidLength = 0;
    QList<qsizetype> valueAt;   // by column
    QList<qint64> types;        // the serial type of each value
};

QList<LeafCell> leafCells(const QByteArray& page)
{
    QList<LeafCell> cells;
    const int count = quint8(page.at(3)) << 8 | quint8(page.at(4));
    for (int c = 0; c < count; ++c) {
        LeafCell cell;
        cell.at = quint8(page.at(8 + 2 * c)) << 8 | quint8(page.at(9 + 2 * c));
        int l = 0;
        varintAt(page, cell.at, &l);
        cell.rowidAt = cell.at + l;
        cell.rowid = varintAt(page, cell.rowidAt, &cell.rowidLength);
        const qsizetype record = cell.rowidAt + cell.rowidLength;
        const qint64 header = varintAt(page, record, &l);
        qsizetype body = record + header;
        for (qsizetype h = record + l; h < record + header; h += l) {
            const qint64 type = varintAt(page, h, &l);
            cell.types << type;
            cell.valueAt << body;
            body += type >= 12 ? (type - 12) / 2 : QList<int>{0, 1, 2, 3, 4, 6, 8, 8, 0, 0}.value(int(type));
        }
        cells << cell;
    }
    return cells;
}

// The columns of a worksheet row, in the order of the table.
enum DetailColumn { kEnc, kSecuencia, kProvee, kTipo, kSerie, kNoDoc, kFecha, kGasto, kMonto, kGalon };

QByteArray bigEndianDouble(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    QByteArray out;
    for (int b = 7; b >= 0; --b)
        out += char((bits >> (8 * b)) & 0xFF);
    return out;
}

// A worksheet file of 30 taxpayers with 30 documents each, in a folder of its own.
struct WorksheetFile {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    WorksheetFile() { support::corpus::buildWorksheetFile(path, 30, 30, 7u); }
};
} // namespace

class TestRepair : public QObject {
    Q_OBJECT
private slots:
    void brokenPageLosesOnlyItsRows_data();
    void brokenPageLosesOnlyItsRows();
    void fileCutShortKeepsItsReadablePages_data();
    void fileCutShortKeepsItsReadablePages();
    void brokenPageOfTheFilesOwnMarksKeepsEveryRow();
    void countersStayAboveEveryNumberReferredTo();
    void rebuildKeepsCountersAboveReferences();
    void sameDamageIsBackedUpOnce();
    void damageIsTheOnlyErrorToRepair();
    void definitionsRunAsOneStatementOnly();
    void fileSwappedInIsCheckedAgain();
    void brokenSchemaPage_data();
    void brokenSchemaPage();
    void pageOfAnotherTableWhereTheMarksWere_data();
    void pageOfAnotherTableWhereTheMarksWere();
    void pageThatWentElsewhereAndWasLostIsToldWhole();
    void damagedFileWithAnotherProgramsMarks_data();
    void damagedFileWithAnotherProgramsMarks();
    void definitionLostWithItsPageOfTheTableOfTables_data();
    void definitionLostWithItsPageOfTheTableOfTables();
    void pagesSwappedLoseNothing_data();
    void pagesSwappedLoseNothing();
    void markWhoseValueIsANumber();
    void indexEntriesThatDisagreeWithTheirRows_data();
    void indexEntriesThatDisagreeWithTheirRows();
    void byteOfADefinitionOrOfTheHeader_data();
    void byteOfADefinitionOrOfTheHeader();
    void damagedWorksheetPageIsToldInFull_data();
    void damagedWorksheetPageIsToldInFull();
    void rowsAnotherToolWroteKeepTheirSoundPages_data();
    void rowsAnotherToolWroteKeepTheirSoundPages();
    void textNoFormWritesOnASoundPageIsKeptInDoubt_data();
    void textNoFormWritesOnASoundPageIsKeptInDoubt();
    void secondRepairKeepsTheFirstsReport();
    void rowNumberedAsHighAsNumbersGo();
};

void TestRepair::brokenPageLosesOnlyItsRows_data()
{
    QTest::addColumn<char>("fill");
    QTest::addColumn<bool>("loneLastRow");
    QTest::newRow("zeroed") << '\0' << false;
    QTest::newRow("garbage") << '\xA5' << false;
    // Past the broken page only numbers nobody uses any more, up to the last document.
    QTest::newRow("zeroed, the last document alone past a long run of deleted numbers") << '\0' << true;
}

void TestRepair::brokenPageLosesOnlyItsRows()
{
    QFETCH(char, fill);
    QFETCH(bool, loneLastRow);
    support::TestDatabase t;
    fillWorksheets(t);
    if (loneLastRow)
        addLoneLastDocument(t);
    const auto before = rowCounts(t.path());
    // A leaf in the middle of the worksheet rows, or the one before the lone last document.
    const qint64 leaves = scalar(t.path(), QStringLiteral("SELECT count(*) FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf'"));
    QVERIFY(leaves > 4);
    const qint64 page = scalar(t.path(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' "
                                                        "ORDER BY path LIMIT 1 OFFSET %1").arg(loneLastRow ? leaves - 2 : leaves / 2));
    const qint64 rowsOnPage = scalar(t.path(), QStringLiteral("SELECT ncell FROM dbstat WHERE pageno = %1").arg(page));
    breakPage(t.path(), page, fill);
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), int(err::Corrupt));

    QList<RepairLoss> losses;
    repairDatabase(t.path(), &losses);
    QVERIFY(Database::open(t.path(), kConnect).isOpen());
    const auto after = rowCounts(t.path());
    // Only the rows of the broken page are gone, and the report says so.
    QCOMPARE(after[QStringLiteral("Planilla_Det")], before[QStringLiteral("Planilla_Det")] - rowsOnPage);
    QVERIFY(lossOf(losses, QStringLiteral("Planilla_Det")) >= rowsOnPage);
    QVERIFY(lossOf(losses, QStringLiteral("Planilla_Det")) <= rowsOnPage + 1);
    for (const QString& table : {QStringLiteral("Contribuyentes"), QStringLiteral("Planilla_Enc"), QStringLiteral("Periodos"), QStringLiteral("Gastos")}) {
        QCOMPARE(after[table], before[table]);
        QCOMPARE(lossOf(losses, table), 0);
    }
    QCOMPARE(losses.size(), 1);
}

// The page holding the file's format and password marks is broken: every row of the user's
// tables is still readable, so the repair keeps them and writes the marks again.
void TestRepair::brokenPageOfTheFilesOwnMarksKeepsEveryRow()
{
    support::TestDatabase t;
    fillWorksheets(t);
    const auto before = rowCounts(t.path());
    breakPage(t.path(), scalar(t.path(), QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'zal_sistema'")), '\0');
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), int(err::Corrupt));

    QList<RepairLoss> losses;
    repairDatabase(t.path(), &losses, kConnect);
    QVERIFY(Database::open(t.path(), kConnect).isOpen());
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), QStringLiteral(";pwd=OTRA")); }), int(err::InvalidPassword));
    QCOMPARE(rowCounts(t.path()), before);
    // The marks' table is told damaged, with nothing lost.
    QCOMPARE(losses.size(), 1);
    QCOMPARE(losses.first().table, QStringLiteral("zal_sistema"));
    QCOMPARE(losses.first().rows, qint64(0));
}

void TestRepair::fileCutShortKeepsItsReadablePages_data()
{
    QTest::addColumn<bool>("rowsLast");     // 300 expense types were written last: the file ends in a page of their rows
    QTest::addColumn<int>("keptPercent");   // of the file kept; 0: cut bytes off its end
    QTest::addColumn<int>("cut");
    QTest::newRow("two thirds") << false << 66 << 0;
    QTest::newRow("nine tenths") << false << 90 << 0;
    QTest::newRow("half a page short") << false << 0 << 2048;
    // The engine reads what is gone of a page as zeros: a row that ran into it reads with values
    // nobody wrote, and the file opens without an error.
    QTest::newRow("its last byte, in a page of rows") << true << 0 << 1;
    QTest::newRow("half its last page of rows") << true << 0 << 2048;
    QTest::newRow("its last page of rows and a byte more") << true << 0 << 4097;
}

// A file cut short is damaged. Its repair keeps every row that is whole, as it was written (none
// made of the zeros read past the end), and tells of every row that is gone: exactly how many of
// a table whose own pages still count them.
void TestRepair::fileCutShortKeepsItsReadablePages()
{
    QFETCH(bool, rowsLast);
    QFETCH(int, keptPercent);
    QFETCH(int, cut);
    support::TestDatabase t;
    fillWorksheets(t);
    if (rowsLast) {
        QString sql = QStringLiteral("BEGIN;");
        for (int i = 1; i <= 300; ++i)
            sql += QStringLiteral("INSERT INTO Gastos (Descripcion) VALUES ('Gasto número %1 de la oficina de Tolvania');").arg(i);
        t.exec(sql + QStringLiteral("COMMIT;"));
        QCOMPARE(support::plainQuery(t.path(), QStringLiteral("SELECT name || ' ' || pagetype FROM dbstat "
                                                              "WHERE pageno = (SELECT max(pageno) FROM dbstat)")),
                 QStringLiteral("Gastos leaf"));
    }
    const auto before = support::corpus::readRows(t.path());
    QByteArray bytes = bytesOf(t.path());
    bytes.truncate(keptPercent ? bytes.size() * keptPercent / 100 : bytes.size() - cut);
    writeBytes(t.path(), bytes);
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), int(err::Corrupt));

    QList<RepairLoss> losses;
    repairDatabase(t.path(), &losses);
    QVERIFY(Database::open(t.path(), kConnect).isOpen());
    const auto outcomes = support::corpus::compare(before, rowsOf(t.path()));
    // The seed at the start of the file is whole; every row that did not come back is reported.
    QCOMPARE(outcomes.value(QStringLiteral("Periodos")).kept, qint64(28));
    qint64 missing = 0;
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
        const support::corpus::TableOutcome& o = it.value();
        QVERIFY2(o.altered == 0 && o.invented == 0 && o.junk == 0,
                 qPrintable(QStringLiteral("%1: %2 altered, %3 invented, %4 junk").arg(it.key()).arg(o.altered).arg(o.invented).arg(o.junk)));
        const qint64 gone = o.original - o.kept;
        missing += gone;
        QVERIFY2(lossOf(losses, it.key()) >= gone, qPrintable(QStringLiteral("%1: %2 gone, %3 reported").arg(it.key()).arg(gone).arg(lossOf(losses, it.key()))));
    }
    if (rowsLast) {
        const support::corpus::TableOutcome o = outcomes.value(QStringLiteral("Gastos"));
        QVERIFY(o.kept > 200 && o.kept < o.original);
        QCOMPARE(lossOf(losses, QStringLiteral("Gastos")), o.original - o.kept);
        QCOMPARE(losses.size(), 1);
    }
    if (keptPercent)
        QVERIFY(missing > 0);
}

void TestRepair::countersStayAboveEveryNumberReferredTo()
{
    support::TestDatabase t;
    fillWorksheets(t);
    // The taxpayers' only page is lost, and with it their counter's row.
    const qint64 page = scalar(t.path(), QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Contribuyentes'"));
    QCOMPARE(scalar(t.path(), QStringLiteral("SELECT count(*) FROM dbstat WHERE name = 'Contribuyentes'")), 1);
    breakPage(t.path(), page, '\0');
    t.exec(QStringLiteral("PRAGMA writable_schema = ON; DELETE FROM sqlite_sequence WHERE name = 'Contribuyentes'"));

    QList<RepairLoss> losses;
    repairDatabase(t.path(), &losses);
    QCOMPARE(lossOf(losses, QStringLiteral("Contribuyentes")), 30);
    Database d = Database::open(t.path(), kConnect);
    QCOMPARE(d.openRecordset(QStringLiteral("SELECT count(*) FROM Contribuyentes")).field(0).toInt(), 0);
    // A new taxpayer does not take the number of one whose worksheets are still there.
    d.execute(QStringLiteral("INSERT INTO Contribuyentes (Nit, Nombre) VALUES ('9-9', 'Nuevo')"));
    QCOMPARE(d.openRecordset(QStringLiteral("SELECT Max(No) FROM Contribuyentes")).field(0).toInt(), 31);
    d.execute(QStringLiteral("INSERT INTO Planilla_Enc (Contribuyente, Periodo) VALUES (31, 5)"));
    QCOMPARE(d.openRecordset(QStringLiteral("SELECT Max(No) FROM Planilla_Enc")).field(0).toInt(), 31);
}

void TestRepair::rebuildKeepsCountersAboveReferences()
{
    support::TestDatabase t;
    // Worksheets of taxpayer 7 remain, the taxpayers and their counter are gone.
    t.exec(QStringLiteral("INSERT INTO Planilla_Enc (Contribuyente, Periodo) VALUES (7, 5);"
                          "INSERT INTO Planilla_Det (Enc, Gasto) VALUES (12, 40);"
                          "DELETE FROM Contribuyentes; DELETE FROM sqlite_sequence WHERE name = 'Contribuyentes';"));
    Database d = Database::open(t.path(), kConnect);
    d.tableDef(QStringLiteral("Contribuyentes")).setFieldSize(QStringLiteral("Nombre"), 95);
    d.execute(QStringLiteral("INSERT INTO Contribuyentes (Nit, Nombre) VALUES ('9-9', 'Nuevo')"));
    QCOMPARE(d.openRecordset(QStringLiteral("SELECT Max(No) FROM Contribuyentes")).field(0).toInt(), 8);
}

void TestRepair::sameDamageIsBackedUpOnce()
{
    support::TestDatabase t;
    fillWorksheets(t);
    const qint64 page = scalar(t.path(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' LIMIT 1"));
    breakPage(t.path(), page, '\x5A');
    const QByteArray damaged = bytesOf(t.path());

    const QString first = repairDatabase(t.path());
    QCOMPARE(bytesOf(first), damaged);
    // The same damage again (the file copied back from elsewhere): the backup already kept serves.
    writeBytes(t.path(), damaged);
    QCOMPARE(repairDatabase(t.path()), first);
    QVERIFY(!QFile::exists(t.path() + QStringLiteral(".1.bak")));
    // Other damage gets a backup of its own; the first stays as it was.
    breakPage(t.path(), scalar(t.path(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' "
                                                       "AND pagetype = 'leaf' LIMIT 1 OFFSET 3")), '\x11');
    const QByteArray other = bytesOf(t.path());
    const QString second = repairDatabase(t.path());
    QVERIFY(second != first);
    QCOMPARE(bytesOf(second), other);
    QCOMPARE(bytesOf(first), damaged);
}

void TestRepair::damageIsTheOnlyErrorToRepair()
{
    QVERIFY(isDamage(DbError(err::Corrupt, QString())));
    for (int number : {err::UnrecognizedFormat, err::InvalidPassword, err::Locked, err::FileInUse, err::CannotOpen, err::FileNotFound})
        QVERIFY2(!isDamage(DbError(number, QString())), qPrintable(QString::number(number)));
}

void TestRepair::definitionsRunAsOneStatementOnly()
{
    // A damaged definition that goes on after its statement: nothing but the table is made.
    support::TestDatabase t;
    const QString outside = t.dir() + QStringLiteral("/fuera.db");
    t.exec(QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql || '; ATTACH DATABASE ''%1'' AS fuera; "
                          "CREATE TABLE fuera.t (x)' WHERE name = 'Gastos';")
               .arg(outside));
    QList<RepairLoss> losses;
    repairDatabase(t.path(), &losses);
    QVERIFY(!QFile::exists(outside));
    QVERIFY(losses.isEmpty());
    QCOMPARE(Database::open(t.path(), kConnect).openRecordset(QStringLiteral("Gastos")).recordCount(), 31);
}

void TestRepair::fileSwappedInIsCheckedAgain()
{
    // A connection that passed the whole-file check spares later opens of the same file that check,
    // but a damaged file put in its place (another file under the same name) is checked again.
    support::TestDatabase t;
    fillWorksheets(t);
    const Database held = Database::open(t.path(), kConnect);
    QVERIFY(Database::open(t.path(), kConnect).isOpen());

    const QString damaged = t.path() + QStringLiteral(".otro");
    QVERIFY(QFile::copy(t.path(), damaged));
    const qint64 page = scalar(damaged, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' "
                                                       "ORDER BY path LIMIT 1 OFFSET 2"));
    breakPage(damaged, page, '\xA5');
    QVERIFY(QFile::remove(t.path()));
    QVERIFY(QFile::rename(damaged, t.path()));
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), int(err::Corrupt));
    QVERIFY(held.isOpen());
}

void TestRepair::brokenSchemaPage_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("marksToo");
    QTest::addColumn<bool>("wholeSchema");
    QTest::newRow("the program's file") << false << false << false;
    QTest::newRow("the program's file, its marks gone too") << false << true << false;
    QTest::newRow("the program's file, every page of its tables of tables and its marks gone") << false << true << true;
    QTest::newRow("another program's file") << true << false << false;
}

// The first page (the table of tables) is broken past the file's header: the engine reads no
// table at all. The rows are read from the pages themselves, but only a file whose own definitions
// or marks are found among them is the program's: any other is left exactly as it was.
void TestRepair::brokenSchemaPage()
{
    QFETCH(bool, foreign);
    QFETCH(bool, marksToo);
    QFETCH(bool, wholeSchema);
    support::TestDatabase t;
    QString path = t.path();
    if (foreign) {
        // Rows of the same kinds as the program's, in a file that has no marks of it.
        path = t.dir() + QStringLiteral("/otro.db");
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &h);
        sqlite3_exec(h, "CREATE TABLE clientes (clave TEXT PRIMARY KEY, valor TEXT);"
                        "CREATE TABLE notas (id INTEGER PRIMARY KEY AUTOINCREMENT, texto TEXT);"
                        "INSERT INTO clientes VALUES ('formato', 'OTRO'), ('clave', 'x');"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                        "INSERT INTO notas (texto) SELECT 'nota ' || i FROM n;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
    } else {
        fillWorksheets(t);
    }
    const auto before = foreign ? QMap<QString, qint64>() : rowCounts(path);
    QList<qint64> broken;
    if (marksToo)
        broken << scalar(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'zal_sistema'"));
    if (wholeSchema) {
        const qint64 pages = scalar(path, QStringLiteral("SELECT count(*) FROM dbstat WHERE name = 'sqlite_schema'"));
        QVERIFY(pages > 1);
        for (qint64 i = 0; i < pages; ++i)
            broken << scalar(path, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_schema' AND pageno > 1 "
                                                  "ORDER BY pageno LIMIT 1 OFFSET %1").arg(i));
    }
    for (qint64 page : broken)
        if (page > 1)
            breakPage(path, page, '\0');
    QByteArray bytes = bytesOf(path);
    bytes.replace(100, 4096 - 100, QByteArray(4096 - 100, '\0'));
    writeBytes(path, bytes);

    QList<RepairLoss> losses;
    const int refusal = support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); });
    if (foreign || wholeSchema) {
        QCOMPARE(refusal, int(err::UnrecognizedFormat));
        QCOMPARE(bytesOf(path), bytes);
        QCOMPARE(QDir(t.dir()).entryList(QDir::Files | QDir::Hidden).size(), foreign ? 2 : 1);
        return;
    }
    QCOMPARE(refusal, 0);
    QCOMPARE(bytesOf(path + QStringLiteral(".bak")), bytes);
    QVERIFY(Database::open(path, kConnect).isOpen());
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, QStringLiteral(";pwd=OTRA")); }), int(err::InvalidPassword));
    QCOMPARE(rowCounts(path), before);
    // Without the table of tables, nothing tells how many suppliers or periods there were.
    for (const RepairLoss& l : losses)
        QVERIFY2(!l.counted || l.rows == 0, qPrintable(l.table));
}

void TestRepair::pageOfAnotherTableWhereTheMarksWere_data()
{
    QTest::addColumn<bool>("swap");      // the two pages change places; otherwise the other is copied over the marks
    QTest::addColumn<QString>("other");  // the other page (the middle one of those), as the page statistics tell it
    const QString worksheetPage = QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'");
    QTest::newRow("the marks' page and a worksheet page swapped") << true << worksheetPage;
    QTest::newRow("the marks' page and the taxpayers' first page swapped") << true << QStringLiteral("name = 'Contribuyentes' AND path = '/'");
    // The expense types' rows are of the suppliers' kinds but for the supplier's tax id, which
    // no supplier is without.
    QTest::newRow("the marks' page and the expense types' page swapped") << true << QStringLiteral("name = 'Gastos'");
    QTest::newRow("a worksheet page written over the marks' page") << false << worksheetPage;
}

// A copy gone wrong put a page of another table's rows where the file's marks were: the engine
// reads that table's rows as marks. They are not kept as marks, the marks are the file's own
// again, and every row of the other tables is back in its own table: nothing is told as lost.
void TestRepair::pageOfAnotherTableWhereTheMarksWere()
{
    QFETCH(bool, swap);
    QFETCH(QString, other);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    support::corpus::buildWorksheetFile(path, 30, 30, 7u);
    const auto before = support::corpus::readRows(path);
    const qint64 marks = scalar(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'zal_sistema'"));
    const QList<qint64> pages = support::corpus::pagesOf(path, other);
    QVERIFY(!pages.isEmpty());
    const qint64 page = pages.at(pages.size() / 2);
    if (swap)
        support::corpus::swapPages(path, marks, page);
    else
        support::corpus::copyPage(path, page, marks);
    const qint64 readAsMarks = scalar(path, QStringLiteral("SELECT count(*) FROM zal_sistema NOT INDEXED"));
    QVERIFY(readAsMarks > 2);

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    QCOMPARE(support::plainQuery(path, kMarks), QStringLiteral("clave|MIRVOSK\nformato|ZAL EKO"));
    // The marks' table is told damaged, and so is the other table whose page went; nothing is lost.
    QVERIFY(std::any_of(losses.cbegin(), losses.cend(), [](const RepairLoss& l) { return l.table == QLatin1String("zal_sistema"); }));
    for (const RepairLoss& l : losses)
        QVERIFY2(l.counted && l.rows == 0, qPrintable(QStringLiteral("%1 told lost of %2").arg(l.rows).arg(l.table)));
    sameRows(before, path);
}

// The expense types' page went where the marks' page was and was then lost. The engine reads the
// marks as the expense types: their number tells nothing of how many expense types there were.
void TestRepair::pageThatWentElsewhereAndWasLostIsToldWhole()
{
    support::TestDatabase t;
    const qint64 marks = scalar(t.path(), QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'zal_sistema'"));
    support::corpus::swapPages(t.path(), marks, scalar(t.path(), QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Gastos'")));
    breakPage(t.path(), marks, '\0');

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(t.path(), &losses, kConnect); }), 0);
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), 0);
    QCOMPARE(scalar(t.path(), QStringLiteral("SELECT count(*) FROM Gastos")), 0);
    QCOMPARE(lossOf(losses, QStringLiteral("Gastos")), 31);
}

void TestRepair::damagedFileWithAnotherProgramsMarks_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("another format") << QStringLiteral("UPDATE zal_sistema SET valor = 'OTRO' WHERE clave = 'formato'");
    QTest::newRow("another password") << QStringLiteral("UPDATE zal_sistema SET valor = 'OTRA' WHERE clave = 'clave'");
}

// Marks of another format or password say the file is not the program's, damaged or not: it is
// left exactly as it was.
void TestRepair::damagedFileWithAnotherProgramsMarks()
{
    QFETCH(QString, sql);
    support::TestDatabase t;
    fillWorksheets(t);
    t.exec(sql);
    breakPage(t.path(), scalar(t.path(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' "
                                                       "ORDER BY path LIMIT 1 OFFSET 2")), '\0');
    const QByteArray bytes = bytesOf(t.path());
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(t.path(), nullptr, kConnect); }), int(err::UnrecognizedFormat));
    QCOMPARE(bytesOf(t.path()), bytes);
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestRepair::definitionLostWithItsPageOfTheTableOfTables_data()
{
    QTest::addColumn<QString>("definition");   // a definition on the page of the table of tables that is lost
    QTest::addColumn<QString>("table");        // a table whose definition goes with it
    QTest::newRow("the returns' definition") << QStringLiteral("CREATE TABLE ISR") << QStringLiteral("ISR");
    // Without the definition of the marks' table, the marks themselves say whose file it is.
    QTest::newRow("the marks' definition") << QStringLiteral("CREATE TABLE zal_sistema") << QStringLiteral("Proveedores");
}

// A page of the table of tables and a worksheet page changed places: the engine reads what is left
// of the table of tables without an error, and knows nothing of the tables, indexes and triggers
// defined on the page that went. The repaired file has every one of the program's; the rows of a
// table whose definition was lost are found on their pages, and told as kept of a number nobody
// knows any more.
void TestRepair::definitionLostWithItsPageOfTheTableOfTables()
{
    QFETCH(QString, definition);
    QFETCH(QString, table);
    const WorksheetFile file;
    const QString& path = file.path;
    const auto before = support::corpus::readRows(path);
    const QByteArray bytes = support::fileBytes(path);
    qint64 schemaPage = 0;
    for (const qint64 page : support::corpus::pagesOf(path, QStringLiteral("name = 'sqlite_schema' AND pagetype = 'leaf'")))
        if (bytes.mid((page - 1) * 4096, 4096).contains(definition.toUtf8()))
            schemaPage = page;
    QVERIFY(schemaPage > 1);
    const QList<qint64> worksheet = support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"));
    support::corpus::swapPages(path, schemaPage, worksheet.at(worksheet.size() / 2));
    const QString left = QStringLiteral("PRAGMA writable_schema = ON; SELECT count(*) FROM sqlite_master WHERE sql LIKE '%1%'");
    QVERIFY(support::plainQuery(path, left.arg(QStringLiteral("CREATE TABLE"))).toInt() > 0);
    QCOMPARE(support::plainQuery(path, left.arg(definition)), QStringLiteral("0"));

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    support::TestDatabase fresh;
    QCOMPARE(objectsOf(path), objectsOf(fresh.path()));
    sameRows(before, path);
    // Every table is told with every row kept: as kept of a number nobody knows where its
    // definition was lost, with nothing lost where its page was found in another's place.
    QVERIFY(!losses.isEmpty());
    for (const RepairLoss& l : losses) {
        QVERIFY2(!l.counted || l.rows == 0, qPrintable(l.table));
        QCOMPARE(l.kept, qint64(before.value(l.table).size()));
    }
    QVERIFY(std::any_of(losses.cbegin(), losses.cend(), [&](const RepairLoss& l) { return l.table == table; }));
}

void TestRepair::pagesSwappedLoseNothing_data()
{
    QTest::addColumn<QString>("one");   // the first page of these, as the page statistics tell them
    QTest::addColumn<QString>("other"); // the last page of these
    QTest::addColumn<bool>("unseen");   // the engine's own quick check finds nothing wrong
    // Indexes that disagree with their tables: the engine reads them without an error and gives
    // wrong answers (rows not found, rows found twice, a deletion let through).
    QTest::newRow("two pages of an index of the worksheet")
        << QStringLiteral("name = 'Planilla_Det_Enc' AND pagetype = 'leaf'") << QStringLiteral("name = 'Planilla_Det_Enc' AND pagetype = 'leaf'") << true;
    QTest::newRow("pages of two indexes of the worksheet")
        << QStringLiteral("name = 'Planilla_Det_Enc' AND pagetype = 'leaf'") << QStringLiteral("name = 'Planilla_Det_Provee' AND pagetype = 'leaf'")
        << true;
    QTest::newRow("the first pages of two indexes of the worksheet")
        << QStringLiteral("name = 'Planilla_Det_Provee' AND path = '/'") << QStringLiteral("name = 'Planilla_Det_Gasto' AND path = '/'") << true;
    QTest::newRow("the only pages of indexes of two small tables")
        << QStringLiteral("name = 'Contribuyentes_Nit'") << QStringLiteral("name = 'Planilla_Enc_Periodo'") << true;
    // Pages of rows in each other's places: every row is found again in its table.
    QTest::newRow("a worksheet page and a page of one of its indexes")
        << QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'") << QStringLiteral("name = 'Planilla_Det_Gasto' AND pagetype = 'leaf'") << false;
    QTest::newRow("the taxpayers' first page and one of their pages")
        << QStringLiteral("name = 'Contribuyentes' AND path = '/'") << QStringLiteral("name = 'Contribuyentes' AND pagetype = 'leaf'") << false;
    QTest::newRow("the suppliers' first page and the returns' page")
        << QStringLiteral("name = 'Proveedores' AND path = '/'") << QStringLiteral("name = 'ISR' AND path = '/'") << true;
    QTest::newRow("the page of the suppliers' index and that of the returns' index")
        << QStringLiteral("name = 'Proveedores_Nit'") << QStringLiteral("name = 'ISR_Nit'") << true;
}

// Two pages changed places and nothing else happened to the file: it is damaged, and its repair
// loses nothing and tells of no loss.
void TestRepair::pagesSwappedLoseNothing()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, unseen);
    const WorksheetFile file;
    const QString& path = file.path;
    const auto before = support::corpus::readRows(path);
    const QList<qint64> first = support::corpus::pagesOf(path, one);
    const QList<qint64> second = support::corpus::pagesOf(path, other);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first.first() != second.last());
    support::corpus::swapPages(path, first.first(), second.last());
    QCOMPARE(support::plainQuery(path, QStringLiteral("PRAGMA quick_check")) == QLatin1String("ok"), unseen);

    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), int(err::Corrupt));
    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::plainQuery(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    // The tables whose pages changed places are told, with nothing lost.
    QVERIFY(!losses.isEmpty());
    for (const RepairLoss& l : losses)
        QVERIFY2(l.counted && l.rows == 0, qPrintable(QStringLiteral("%1 told lost of %2").arg(l.rows).arg(l.table)));
    sameRows(before, path);
}

// A damaged file whose format mark holds a number: that row is no mark. It is left out and told
// as lost, the mark is written again, and the file, still the program's, is not refused.
void TestRepair::markWhoseValueIsANumber()
{
    support::TestDatabase t;
    fillWorksheets(t);
    // A damaged byte makes the value's kind a number of one byte: the mark's text 'Z' reads as 90.
    t.exec(QStringLiteral("UPDATE zal_sistema SET valor = 'Z' WHERE clave = 'formato'"));
    QByteArray bytes = bytesOf(t.path());
    const qsizetype record = bytes.indexOf(QByteArray("\x03\x1B\x0F" "formatoZ", 11));
    QVERIFY(record > 0);
    bytes[record + 2] = '\x01';
    writeBytes(t.path(), bytes);
    QCOMPARE(support::plainQuery(t.path(), QStringLiteral("SELECT typeof(valor) FROM zal_sistema WHERE clave = 'formato'")),
             QStringLiteral("integer"));
    const auto before = rowCounts(t.path());
    breakPage(t.path(), scalar(t.path(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' "
                                                       "ORDER BY path LIMIT 1 OFFSET 2")), '\0');
    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(t.path(), &losses, kConnect); }), 0);
    QCOMPARE(support::plainQuery(t.path(), QStringLiteral("SELECT clave, valor, typeof(valor) FROM zal_sistema "
                                                          "WHERE clave <> 'reparacion' ORDER BY clave")),
             QStringLiteral("clave|MIRVOSK|text\nformato|ZAL EKO|text"));
    QCOMPARE(lossOf(losses, QStringLiteral("zal_sistema")), 1);
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), 0);
    QCOMPARE(rowCounts(t.path())[QStringLiteral("Contribuyentes")], before[QStringLiteral("Contribuyentes")]);
}

void TestRepair::indexEntriesThatDisagreeWithTheirRows_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("an entry names a document of the next worksheet, its order kept") << QStringLiteral("another row");
    QTest::newRow("two cells of a page of an index change places") << QStringLiteral("cells swapped");
    QTest::newRow("an entry names a number no row has") << QStringLiteral("no row");
}

// Damage in an index alone that keeps each page of it whole: the engine's own quick check finds
// nothing, and searches through the index find a document of another worksheet, miss some, or fail.
// The check at open finds it, and the repair rebuilds the index losing nothing.
void TestRepair::indexEntriesThatDisagreeWithTheirRows()
{
    QFETCH(QString, damage);
    const WorksheetFile file;
    const QString& path = file.path;
    const auto before = support::corpus::readRows(path);
    const qint64 last = scalar(path, QStringLiteral("SELECT max(Secuencia) FROM Planilla_Det WHERE Enc = 2"));
    if (damage == QLatin1String("another row")) {
        const qint64 other = scalar(path, QStringLiteral("SELECT max(Secuencia) FROM Planilla_Det WHERE Enc = 3"));
        changeEntry(path, QStringLiteral("Planilla_Det_Enc"), {2, last}, {2, other});
        // The worksheet's own search finds the other worksheet's document in place of its own.
        const QString worksheet = QStringLiteral("SELECT group_concat(Secuencia) FROM Planilla_Det INDEXED BY Planilla_Det_Enc WHERE Enc = 2");
        QVERIFY(support::plainQuery(path, worksheet).endsWith(QStringLiteral(",%1").arg(other)));
    } else if (damage == QLatin1String("cells swapped")) {
        swapCells(path, QStringLiteral("Planilla_Det_Gasto"));
    } else {
        // A number of a document deleted long ago.
        const qint64 none = scalar(path, QStringLiteral("SELECT Secuencia + 1 FROM Planilla_Det WHERE Secuencia > %1 AND Secuencia + 1 "
                                                        "NOT IN (SELECT Secuencia FROM Planilla_Det) ORDER BY 1 LIMIT 1").arg(last));
        QVERIFY(none > last && none < 128);
        changeEntry(path, QStringLiteral("Planilla_Det_Enc"), {2, last}, {2, none});
    }
    QCOMPARE(support::plainQuery(path, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    QVERIFY(support::plainQuery(path, QStringLiteral("PRAGMA integrity_check")) != QLatin1String("ok"));

    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), int(err::Corrupt));
    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::plainQuery(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    sameRows(before, path);
    for (const RepairLoss& l : losses)
        QCOMPARE(l.rows, qint64(0));
}

void TestRepair::byteOfADefinitionOrOfTheHeader_data()
{
    QTest::addColumn<QByteArray>("text");   // bytes of the file, found in its table of tables; empty: the header's page size
    QTest::addColumn<int>("at");            // the byte of them changed
    QTest::addColumn<char>("now");          // what it becomes (for the header, the bits flipped)
    QTest::addColumn<QString>("table");     // the table told damaged; empty: none
    QTest::newRow("a letter of CREATE TABLE of the worksheet documents")
        << QByteArray("CREATE TABLE Planilla_Det") << 7 << '#' << QStringLiteral("Planilla_Det");
    QTest::newRow("a letter of the name of a column of theirs")
        << QByteArray("Monto DOUBLE") << 4 << 'p' << QStringLiteral("Planilla_Det");
    QTest::newRow("the size of a text column of the taxpayers")
        << QByteArray("Nombre TEXT(90)") << 12 << '#' << QStringLiteral("Contribuyentes");
    QTest::newRow("a letter of an index's definition")
        << QByteArray("CREATE INDEX Planilla_Det_Gasto") << 3 << 'Z' << QStringLiteral("Planilla_Det");
    QTest::newRow("a bit of the header's page size") << QByteArray() << 16 << '\x20' << QString();
    QTest::newRow("another bit of the header's page size") << QByteArray() << 16 << '\x10' << QString();
    QTest::newRow("the header's page size's low byte") << QByteArray() << 17 << '\x04' << QString();
}

// Every row of the file is intact; one byte of a definition or of the header's page size is not.
// The program knows its own definitions and can read its pages: the file is repaired, whole.
void TestRepair::byteOfADefinitionOrOfTheHeader()
{
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(char, now);
    QFETCH(QString, table);
    const WorksheetFile file;
    const QString& path = file.path;
    const auto before = support::corpus::readRows(path);
    QByteArray bytes = support::fileBytes(path);
    if (text.isEmpty()) {
        bytes[at] = char(bytes.at(at) ^ now);
    } else {
        qsizetype found = -1;
        for (const qint64 page : support::corpus::pagesOf(path, QStringLiteral("name = 'sqlite_schema'")))
            if (const qsizetype in = bytes.mid((page - 1) * 4096, 4096).indexOf(text); found < 0 && in >= 0)
                found = (page - 1) * 4096 + in;
        QVERIFY(found > 0);
        bytes[found + at] = now;
    }
    writeBytes(path, bytes);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), int(err::Corrupt));

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    QCOMPARE(bytesOf(path + QStringLiteral(".bak")), bytes);
    support::TestDatabase fresh;
    QCOMPARE(objectsOf(path), objectsOf(fresh.path()));
    QCOMPARE(support::plainQuery(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Planilla_Det'")),
             support::plainQuery(fresh.path(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Planilla_Det'")));
    sameRows(before, path);
    for (const RepairLoss& l : losses)
        QVERIFY2(l.counted && l.rows == 0 && l.doubtful == 0, qPrintable(QStringLiteral("%1: %2 lost (counted %3, exact %4), %5 in doubt").arg(l.table).arg(l.rows).arg(l.counted).arg(l.exact).arg(l.doubtful)));
    if (!table.isEmpty())
        QVERIFY(std::any_of(losses.cbegin(), losses.cend(), [&](const RepairLoss& l) { return l.table == table; }));
}

void TestRepair::damagedWorksheetPageIsToldInFull_data()
{
    QTest::addColumn<QString>("damage");
    // A torn sector: the last 512 bytes of the page, where its last cells are, read as zeros.
    QTest::newRow("a torn sector") << QStringLiteral("torn");
    // The same, and in a row left whole on that page an amount no form saves.
    QTest::newRow("a torn sector and an amount no form saves") << QStringLiteral("amount");
    // The same, and a supplier's tax id with a control character in it.
    QTest::newRow("a torn sector and a control character in a tax id") << QStringLiteral("control");
    // A sector torn through the middle of a row: its amount keeps its first bytes only.
    QTest::newRow("a sector torn through a row's amount") << QStringLiteral("through");
    // A row's number damaged into the number of another row of the page: the engine reads one of
    // them under it; the other is gone.
    QTest::newRow("a row's number repeats another's") << QStringLiteral("repeated");
    // A row's number damaged into a number no row has, out of the page's order.
    QTest::newRow("a row's number out of its order") << QStringLiteral("out of order");
    // A row's worksheet changed on its page: its index entry still names its own.
    QTest::newRow("a row's worksheet number changed") << QStringLiteral("worksheet");
}

// Damage inside one page of the worksheet documents. The repair keeps only rows the program
// could have written, and what it tells of the table (rows lost and rows in doubt) is never below
// the rows that are gone or not as they were written.
void TestRepair::damagedWorksheetPageIsToldInFull()
{
    QFETCH(QString, damage);
    const WorksheetFile file;
    const QString& path = file.path;
    const auto before = support::corpus::readRows(path);
    const QList<qint64> leaves = support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"));
    const qint64 leaf = leaves.at(leaves.size() / 2);
    QByteArray bytes = support::fileBytes(path);
    const qsizetype start = (leaf - 1) * 4096;
    QByteArray page = bytes.mid(start, 4096);
    const QList<LeafCell> cells = leafCells(page);
    QVERIFY(cells.size() > 20);
    // The row nearest the page's middle, far from the torn sector at its end.
    const auto nearest = std::min_element(cells.cbegin(), cells.cend(), [](const LeafCell& a, const LeafCell& b) { return a.at < b.at; });
    const LeafCell& row = *nearest;
    QVERIFY(row.at < 4096 - 512 - 200);
    qint64 garbage = 0;   // the number of a row no form saves
    if (damage == QLatin1String("torn") || damage == QLatin1String("amount") || damage == QLatin1String("control"))
        page.replace(4096 - 512, 512, QByteArray(512, '\0'));
    if (damage == QLatin1String("amount")) {
        QCOMPARE(row.types.at(kMonto), 7);
        page.replace(row.valueAt.at(kMonto), 8, bigEndianDouble(-4.18e161));
        garbage = row.rowid;
    } else if (damage == QLatin1String("control")) {
        page[row.valueAt.at(kProvee) + 2] = '\x01';
        garbage = row.rowid;
    } else if (damage == QLatin1String("through")) {
        QCOMPARE(row.types.at(kMonto), 7);
        const qsizetype cut = row.valueAt.at(kMonto) + 3;
        page.replace(cut, 4096 - cut, QByteArray(4096 - cut, '\0'));
    } else if (damage == QLatin1String("repeated") || damage == QLatin1String("out of order")) {
        // An early row of the page takes a later row's number, or one below the page's first.
        const LeafCell& early = cells.at(2);
        const qint64 other = damage == QLatin1String("repeated")
            ? cells.at(12).rowid
            : scalar(path, QStringLiteral("SELECT max(Secuencia) + 1 FROM Planilla_Det WHERE Secuencia < %1 "
                                          "AND Secuencia + 1 NOT IN (SELECT Secuencia FROM Planilla_Det)").arg(cells.first().rowid));
        QVERIFY(other > 0 && other < 16384 && (early.rowid < 128) == (other < 128));
        QByteArray number(1, char(other & 0x7F));
        if (early.rowidLength == 2)
            number.prepend(char(0x80 | (other >> 7)));
        page.replace(early.rowidAt, early.rowidLength, number);
    } else if (damage == QLatin1String("worksheet")) {
        QCOMPARE(row.types.at(kEnc), 1);
        page[row.valueAt.at(kEnc)] = char(page.at(row.valueAt.at(kEnc)) + 1);
    }
    bytes.replace(start, 4096, page);
    writeBytes(path, bytes);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), int(err::Corrupt));

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    const support::corpus::TableOutcome o =
        support::corpus::compare(before, support::corpus::readRows(path)).value(QStringLiteral("Planilla_Det"));
    const auto loss = std::find_if(losses.cbegin(), losses.cend(), [](const RepairLoss& l) { return l.table == QLatin1String("Planilla_Det"); });
    QVERIFY(loss != losses.cend());
    const qint64 wrong = o.original - o.kept;   // gone or not as written
    QVERIFY2(loss->rows + loss->doubtful >= wrong + o.invented,
             qPrintable(QStringLiteral("%1 lost and %2 in doubt told; %3 gone or changed, %4 under numbers never used")
                            .arg(loss->rows).arg(loss->doubtful).arg(wrong).arg(o.invented)));
    // Every row kept is one the program could have written.
    QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE abs(Monto) >= 1e12 OR Fecha < 2 OR Fecha > 73415 "
                                         "OR Provee GLOB '*[' || char(1) || '-' || char(31) || ']*'")),
             0);
    if (garbage > 0) {
        QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE Secuencia = %1").arg(garbage)), 0);
        QVERIFY(!loss->doubtfulRows.contains(garbage));
    }
    // A damaged number costs its row only; of two rows under one number, the one in its place
    // keeps its own values.
    if (damage == QLatin1String("repeated") || damage == QLatin1String("out of order"))
        QCOMPARE(o.kept, o.original - 1);
    if (damage == QLatin1String("repeated"))
        QCOMPARE(o.altered, qint64(0));
    // The rows of the page that are still whole are kept, in doubt.
    QVERIFY(loss->doubtful > 0);
}

void TestRepair::rowsAnotherToolWroteKeepTheirSoundPages_data()
{
    QTest::addColumn<QString>("written");   // what another tool wrote over the documents
    QTest::addColumn<QString>("damage");    // "leaf", "first page" or "repeated" (below)
    const QString letters = QStringLiteral("UPDATE Planilla_Det SET NoDoc = 'A' || Secuencia WHERE Secuencia <= 600");
    const QString gallons = QStringLiteral("UPDATE Planilla_Det SET Galon = 0.0");
    QTest::newRow("document numbers with a letter, a leaf broken") << letters << QStringLiteral("leaf");
    QTest::newRow("gallons of 0 on every document, a leaf broken") << gallons << QStringLiteral("leaf");
    QTest::newRow("gallons of 0 on every document, their first page broken") << gallons << QStringLiteral("first page");
    // A row's number on a leaf damaged into the first number of the next leaf, which is sound.
    QTest::newRow("gallons of 0 on every document, a number repeated") << gallons << QStringLiteral("repeated");
}

// Another tool wrote documents the forms would not save (a document number with a letter, 0
// gallons where the forms leave none), and the file was damaged elsewhere. Whose rows a page holds
// is told by its structure: every row of a sound page is back as it was written, whatever the
// forms' checks say of it, and only the broken page's rows are lost.
void TestRepair::rowsAnotherToolWroteKeepTheirSoundPages()
{
    QFETCH(QString, written);
    QFETCH(QString, damage);
    Biblio::setRepairRules();   // the forms' checks, as the start-up sets them
    const auto noRules = qScopeGuard([] {
        for (const char* table : {"Planilla_Det", "Contribuyentes", "Proveedores", "ISR"})
            setRowRule(QString::fromLatin1(table), {});
    });
    const WorksheetFile file;
    const QString& path = file.path;
    execOn(path, written);
    const auto before = support::corpus::readRows(path);
    QVERIFY(before.value(QStringLiteral("Planilla_Det")).size() > 800);
    const QList<qint64> leaves = support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"));
    const qint64 page = damage == QLatin1String("first page")
        ? scalar(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Planilla_Det'"))
        : leaves.at(leaves.size() / 3);
    QSet<qint64> onPage;   // the rows of the damaged page
    QByteArray bytes = support::fileBytes(path);
    const QList<LeafCell> cells = leafCells(bytes.mid((page - 1) * 4096, 4096));
    if (damage != QLatin1String("first page"))
        for (const LeafCell& cell : cells)
            onPage.insert(cell.rowid);
    if (damage == QLatin1String("repeated")) {
        const qint64 next = leafCells(bytes.mid((leaves.at(leaves.size() / 3 + 1) - 1) * 4096, 4096)).first().rowid;
        const LeafCell& early = cells.at(2);
        QVERIFY(early.rowidLength == 2 && next >= 128 && next < 16384);
        bytes[(page - 1) * 4096 + early.rowidAt] = char(0x80 | (next >> 7));
        bytes[(page - 1) * 4096 + early.rowidAt + 1] = char(next & 0x7F);
        writeBytes(path, bytes);
    } else {
        breakPage(path, page, '\0');
    }

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(support::dbErrorOf([&] { Database::open(path, kConnect); }), 0);
    const auto after = support::corpus::readRows(path);
    const support::corpus::Rows& was = before.value(QStringLiteral("Planilla_Det"));
    const support::corpus::Rows& is = after.value(QStringLiteral("Planilla_Det"));
    qint64 missing = 0;
    for (auto it = was.cbegin(); it != was.cend(); ++it)
        if (!onPage.contains(it.key()) && is.value(it.key()) != it.value())
            ++missing;
    QCOMPARE(missing, qint64(0));
    QCOMPARE(qint64(is.size()), qint64(was.size() - onPage.size()));
    QCOMPARE(lossOf(losses, QStringLiteral("Planilla_Det")), qint64(onPage.size()));
}

void TestRepair::textNoFormWritesOnASoundPageIsKeptInDoubt_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("written");
    const QString document = QStringLiteral("Secuencia = 3");
    const QString taxpayer = QStringLiteral("\"No\" = 7");
    QTest::newRow("a series in Latin-1") << QStringLiteral("Planilla_Det") << QStringLiteral("Serie") << document << QByteArray("\x4E\xBA\x20\x31");
    QTest::newRow("a name in Latin-1") << QStringLiteral("Contribuyentes") << QStringLiteral("Nombre") << taxpayer
                                       << QByteArray("Contribuyente n\xFAmero 1007");
    QTest::newRow("a byte that leaves no UTF-8") << QStringLiteral("Contribuyentes") << QStringLiteral("Nombre") << taxpayer
                                                 << QByteArray("Contribuyente n\xB8\xBAmero 1007");
    QTest::newRow("a control character") << QStringLiteral("Contribuyentes") << QStringLiteral("Nombre") << taxpayer
                                         << QByteArray("Contribuyente nu\x01mero 1007");
}

// A text the program never writes (another encoding than UTF-8, a control character), on a page
// that is otherwise sound, while the file is damaged elsewhere (a worksheet page broken). The row
// is kept with its bytes as they are stored, and told in doubt, so its table is named.
void TestRepair::textNoFormWritesOnASoundPageIsKeptInDoubt()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, where);
    QFETCH(QByteArray, written);
    support::TestDatabase t;
    fillWorksheets(t);
    execOn(t.path(), QStringLiteral("UPDATE %1 SET %2 = CAST(X'%3' AS TEXT) WHERE %4").arg(table, column, QString::fromLatin1(written.toHex()), where));
    const qint64 number = scalar(t.path(), QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(table, where));
    const auto before = rowCounts(t.path());
    const qint64 leaves = scalar(t.path(), QStringLiteral("SELECT count(*) FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf'"));
    const qint64 page = scalar(t.path(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' "
                                                        "ORDER BY path LIMIT 1 OFFSET %1").arg(leaves / 2));
    const qint64 rowsOnPage = scalar(t.path(), QStringLiteral("SELECT ncell FROM dbstat WHERE pageno = %1").arg(page));
    breakPage(t.path(), page, '\0');

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(t.path(), &losses, kConnect); }), 0);
    const auto after = rowCounts(t.path());
    QCOMPARE(support::plainQuery(t.path(), QStringLiteral("SELECT hex(%1) FROM %2 WHERE %3").arg(column, table, where)),
             QString::fromLatin1(written.toHex().toUpper()));
    const auto loss = std::find_if(losses.cbegin(), losses.cend(), [&](const RepairLoss& l) { return l.table == table; });
    QVERIFY(loss != losses.cend());
    QVERIFY(loss->doubtfulRows.contains(number));
    QCOMPARE(after[QStringLiteral("Contribuyentes")], before[QStringLiteral("Contribuyentes")]);
    QCOMPARE(after[QStringLiteral("Planilla_Det")], before[QStringLiteral("Planilla_Det")] - rowsOnPage);
    QCOMPARE(lossOf(losses, QStringLiteral("Contribuyentes")), 0);
}

// A repaired file whose notice was never shown (the program ended first) is damaged again. Its
// second repair keeps the first one's report beside its own: the program's marks hold their own
// reports, however long, and are not a damaged table for it.
void TestRepair::secondRepairKeepsTheFirstsReport()
{
    const WorksheetFile file;
    const QString& path = file.path;
    auto breakLeaf = [&](int at) {
        const QList<qint64> leaves = support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"));
        const qint64 page = leaves.at(at * leaves.size() / 4);
        const qint64 rows = scalar(path, QStringLiteral("SELECT ncell FROM dbstat WHERE pageno = %1").arg(page));
        breakPage(path, page, '\0');
        return rows;
    };
    const qint64 first = breakLeaf(1);
    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(lossOf(losses, QStringLiteral("Planilla_Det")), first);
    QVERIFY(support::plainQuery(path, QStringLiteral("SELECT length(valor) FROM zal_sistema WHERE clave = 'reparacion'")).toInt() > 255);
    const qint64 second = breakLeaf(3);
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(path, &losses, kConnect); }), 0);
    QCOMPARE(lossOf(losses, QStringLiteral("Planilla_Det")), second);
    for (const RepairLoss& l : losses)
        QVERIFY2(l.table != QLatin1String("zal_sistema"), qPrintable(QStringLiteral("zal_sistema: %1 lost").arg(l.rows)));

    Database db = Database::open(path, kConnect);
    const QList<RepairReport> reports = untoldRepairs(db);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(lossOf(reports.at(0).losses, QStringLiteral("Planilla_Det")), first);
    QCOMPARE(lossOf(reports.at(1).losses, QStringLiteral("Planilla_Det")), second);
    QCOMPARE(reports.at(1).losses.size(), 1);
}

// A document numbered as high as numbers go (a plain insert of the highest number there is), and
// a copy of its page put in the place of a page of the worksheet's middle: the engine reads that
// highest number before numbers below it. The repair ends all the same, keeps every row of the
// sound pages, that one included, and tells the rows of the page written over as lost.
void TestRepair::rowNumberedAsHighAsNumbersGo()
{
    support::TestDatabase t;
    fillWorksheets(t);
    const QString highest = QStringLiteral("9223372036854775807");
    t.exec(QStringLiteral("INSERT INTO Planilla_Det (Secuencia, Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto) "
                          "VALUES (%1, 1, '500001', 'F', 'SERIE-1', 'DOCUMENTO-1', 37000, 3, 1.25)").arg(highest));
    const auto before = rowCounts(t.path());
    // The worksheet's leaves in the order of their numbers: the last one holds the highest.
    const QString leaf = QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET %1");
    const qint64 leaves = scalar(t.path(), QStringLiteral("SELECT count(*) FROM dbstat WHERE name = 'Planilla_Det' AND pagetype = 'leaf'"));
    QVERIFY(leaves > 4);
    const qint64 middle = scalar(t.path(), leaf.arg(leaves / 2));
    const qint64 rowsOnPage = scalar(t.path(), QStringLiteral("SELECT ncell FROM dbstat WHERE pageno = %1").arg(middle));
    QCOMPARE(scalar(t.path(), QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE Secuencia = %1").arg(highest)), 1);
    support::corpus::copyPage(t.path(), scalar(t.path(), leaf.arg(leaves - 1)), middle);
    QCOMPARE(support::dbErrorOf([&] { Database::open(t.path(), kConnect); }), int(err::Corrupt));

    QList<RepairLoss> losses;
    QCOMPARE(support::dbErrorOf([&] { repairDatabase(t.path(), &losses, kConnect); }), 0);
    QVERIFY(Database::open(t.path(), kConnect).isOpen());
    const auto after = rowCounts(t.path());
    QCOMPARE(after[QStringLiteral("Planilla_Det")], before[QStringLiteral("Planilla_Det")] - rowsOnPage);
    QCOMPARE(scalar(t.path(), QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE Secuencia = %1").arg(highest)), 1);
    QVERIFY(lossOf(losses, QStringLiteral("Planilla_Det")) >= rowsOnPage);
    for (const QString& table : {QStringLiteral("Contribuyentes"), QStringLiteral("Planilla_Enc"), QStringLiteral("Periodos"), QStringLiteral("Gastos")})
        QCOMPARE(after[table], before[table]);
}

QTEST_MAIN(TestRepair)
#include "test_repair.moc"
