#pragma once
// Damaged database files for testing the repair: a worksheet file of realistic size made from a
// seed (the same seed always gives the same bytes), the damage a disk, a crash or a copy gone
// wrong does to such a file (cut short, random bytes in a few pages, zeroed pages, the schema
// page, the page of the file's own marks, inner pages of the worksheet rows, torn sectors, a few
// random bytes, index entries changed in their order, a byte of a definition or of the header,
// rows another tool wrote with damage elsewhere), and the means to tell what a repaired file kept
// of the original, of the rows on the pages the damage left alone, and what a user would see of it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace support::corpus {

// A ZAL file with taxpayers, their worksheets of documents, suppliers and returns, made from the
// program's schema and seed at path (which must not exist yet). A few documents are deleted
// again, as users do, so the automatic numbers have gaps.
void buildWorksheetFile(const QString& path, int taxpayers, int documentsEach, quint32 seed);

// Changes rows of the file at path as another tool (the sqlite3 command line, a script, a hand
// edit) writes them where the forms would refuse them, spread so that most leaf pages of the
// worksheet rows hold some: documents numbered "A" and digits, a price per gallon of 0 where the
// forms leave none, a series in Latin-1 (the bytes 4E BA 20 31, "Nº 1"); and suppliers' names in
// Latin-1. The indexes stay in order (no indexed column changes).
void writeForeignRows(const QString& path);

// The rows of every table of a file as SQLite reads them, by rowid; each row's values (but a
// column that is the rowid itself) as text with their storage class ("i:12", "t:abc", "n:" for
// Null, ...). A text that is no UTF-8 (another tool's, in Latin-1) is read as Latin-1, so that its
// row is the same whether a repair keeps its bytes or writes the same characters in UTF-8 (and not
// when it spoils them). A table that cannot be read whole is left out. otherEncoding, when given,
// receives per table the numbers of the rows with such a text.
using Rows = QHash<qint64, QStringList>;
QMap<QString, Rows> readRows(const QString& path, QMap<QString, QSet<qint64>>* otherEncoding = nullptr);

// Where a file's rows lie: each leaf page of a table (the first page, the table of tables, aside),
// the numbers of the rows its cells hold, and the pages those cells run on to.
struct LeafPage {
    qint64 page = 0;
    QString table;
    QList<qint64> rows;
    QHash<qint64, QList<qint64>> overflow;   // of a row whose cell runs on, the pages it runs on to
};
QList<LeafPage> leafPages(const QString& path);
// The numbers of the rows that lie wholly on pages not among damaged, per table.
QMap<QString, QSet<qint64>> rowsOnSoundPages(const QList<LeafPage>& leaves, const QList<qint64>& damaged);

// The tables whose rows the program's users enter (every table but the file's marks).
QStringList userTables();

struct Damage {
    QString name;       // kind and where, e.g. "cut 1368268" or "random 3 pages (17, 203, 390)"
    QString kind;       // one of damageKinds()
    QByteArray bytes;   // the damaged file
    QList<qint64> pages;   // the pages the damage touched (a cut: every page from the cut on)
    // The file as it was before the damage where it is not the corpus's original ("foreign": the
    // original with rows another tool wrote); empty otherwise. The copies of a kind share it.
    QByteArray original;
};

// Every kind of damage, in the order a corpus deals them out:
// - "cut": the file cut short; "random", "zeroed": random bytes or zeros over one to five pages,
//   whole or in part; "schema": the first page (the header and the root of the table of tables);
//   "marks": the pages of the file's own marks; "inner": inner pages of the worksheet rows;
//   "sequence": the counters' page; "index": whole index pages;
// - "torn": one to five 512-byte sectors of table or index pages written with another version's
//   bytes (the same file after some editing), with garbage or with zeros, as a write torn by a
//   power cut leaves them;
// - "bytes": one to sixteen random bytes anywhere in table or index pages;
// - "order": one index entry changed with the order of its page kept: its row number to another
//   row's, or its key to a neighbour's (an entry (2, 400) that reads (2, 409), or (3, 120));
// - "swapped": two cell pointers of one index page swapped;
// - "ghost": one index entry, its page still in order, naming a row number no row has;
// - "definition": one 'T' of a CREATE text in the table of tables written '#';
// - "header": one bit of the header's page-size field flipped;
// - "foreign": the original with rows another tool wrote (writeForeignRows), then damage
//   elsewhere, by turns: a leaf page of the worksheet rows zeroed, torn sectors of one, a leaf
//   page of a catalogue (taxpayers, suppliers) zeroed or random, one or two index pages zeroed or
//   random.
const QStringList& damageKinds();

// The size of a corpus of these kinds in which every kind has its full share.
int fullCorpusSize(const QStringList& kinds = damageKinds());

// count damaged copies of the file at path, of the kinds given, drawn from the seed. Every kind
// comes in turn, in shares of the count; the cuts are spread over the whole file. The copies of a
// kind do not depend on which other kinds are asked for.
QList<Damage> damages(const QString& originalPath, int count, quint32 seed, const QStringList& kinds = damageKinds());

// What a repaired file kept of one table of the original.
struct TableOutcome {
    qint64 original = 0;   // rows of the original
    qint64 kept = 0;       // rows back with the same number and the same values
    qint64 altered = 0;    // rows back under their number with other values
    qint64 invented = 0;   // rows under a number the original never had
    qint64 junk = 0;       // rows with nothing but their number (or a number below 1)
    qint64 gaps = 0;       // numbers below the original's highest that it did not use
    qint64 sound = 0;      // rows of the original on pages the damage left alone (given sound)
    qint64 soundLost = 0;  // of those, rows missing or changed
};
// sound: the rows of the original on pages the damage left alone, per table (rowsOnSoundPages).
QMap<QString, TableOutcome> compare(const QMap<QString, Rows>& original, const QMap<QString, Rows>& repaired,
                                    const QMap<QString, QSet<qint64>>& sound = {});

// The pages of a file that SQLite's page statistics list for a condition on them ("name =
// 'Planilla_Det' AND pagetype = 'leaf'"), in the order of the pages.
QList<qint64> pagesOf(const QString& path, const QString& where);

// A copy gone wrong: the pages a and b of the file change places, or page from is written over
// page to as well.
void swapPages(const QString& path, qint64 a, qint64 b);
void copyPage(const QString& path, qint64 from, qint64 to);

// What a user sees of a file, read through the program's engine as its forms read it:
// - per taxpayer and period, the worksheet's documents as the entry form loads them (its own
//   query): how many, and the sum of their Monto to the cent; "error N" when the query fails;
// - every row of the catalogues (taxpayers, suppliers, expense types, periods) as their forms
//   list them.
// Keyed by what the figure is of ("Planilla_Det 12/5": taxpayer 12, period 5; "Proveedores 3":
// the row numbered 3), with the table it is read from. None when the file does not open.
struct Figure {
    QString table;
    QString value;
};
using Figures = QMap<QString, Figure>;
std::optional<Figures> figuresOf(const QString& path, const QString& connect);
// The figures of other that are unlike the original's (changed, missing or added), counted per
// table.
QMap<QString, int> figuresUnlike(const Figures& original, const Figures& other);
// The tables a figure read from table depends on: a worksheet's documents also hang on their
// header, their supplier and their expense type (the entry form's query joins them).
QStringList tablesBehind(const QString& table);
// Figures as lines of text and back (key, table and value by tabs).
QByteArray figuresText(const Figures& figures);
Figures figuresFromText(const QByteArray& text);

// True for a row that has nothing but its key: a number below 1, or every value Null (values as
// readRows gives them).
bool isJunkRow(qint64 rowid, const QStringList& values);

} // namespace support::corpus
