#pragma once
// Reads a database file straight from its pages, without the engine: the repair's second way in,
// for rows the engine cannot reach any more (an inner page of a table or the page of the table of
// tables is broken, so the pages below it are cut off) while the pages that hold them are sound,
// and the check at open's way to every entry of every index.
//
// One decoder reads every record (a table's row, an index's entry) and one walker every tree: it
// enters each page at most once, whatever the pages claim, in key order, and tells of a page that
// cannot be one of the tree (outside the file, met before, too deep, of another kind, its pointers
// past its end) the same way to every reader; each reader decides what such a page means to it.
//
// A table's rows are taken from the pages reached from its first page through its inner pages.
// Which table a page of rows is decided by structure alone: the tree it hangs from, the number of
// values of its records and the kinds of those values (a number where a column holds texts, a
// Null where it allows none), never by what the forms would accept, so a sound page keeps every
// row whoever wrote it. A page of rows that no table reaches is given to the one table whose
// shape its rows have (the forms' rules only break a tie between tables of the same shape), and
// left out when its rows fit no table or more than one. A page reached from a table's first page
// whose rows are of another shape (a page put where another belongs, by a copy gone wrong) is not
// the table's: it goes with the pages no table reaches; so does one whose rows are the table's
// only as rows written before its last columns were added while they are another table's with
// every value.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

struct sqlite3;

namespace db::pages {

// Where the pages are read from: a file by its path, or the main database of a connection, read
// through the engine's own handle on its file. Closing any descriptor of a file drops every lock
// the process holds on it (POSIX locks belong to the process, not to the descriptor): the pages of
// a file that a connection has open are read through that connection, never through a descriptor
// of their own. Through a connection they are read as the engine reads them, a database it holds
// in memory included. A path is for a file no connection of the process has open.
class PageSource {
public:
    PageSource(const QString& path) : path_(path) {}
    explicit PageSource(sqlite3* connection) : connection_(connection) {}
    const QString& path() const { return path_; }
    sqlite3* connection() const { return connection_; }

private:
    QString path_;
    sqlite3* connection_ = nullptr;
};

struct Value {
    enum Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;   // a text's UTF-8 or a blob's bytes
};

struct Row {
    qint64 rowid = 0;
    QList<Value> values;
};

// What a value of a column can be in a row the program wrote.
struct Column {
    enum Kind {
        Key,      // the rowid itself: stored as Null
        Text,     // a UTF-8 text without control characters, of at most size characters when size > 0
        Number,   // a finite number
        Whole,    // a whole number of at most 32 bits
        Amount,   // a finite number below 10^12 in size
        Date,     // a day serial (days since 30/12/1899) of a day from 1900 to 2099
        Any,
    };
    Kind kind = Any;
    int size = 0;
    bool notNull = false;   // the table allows no Null in it
};

struct Table {
    QString name;
    qint64 root = 0;   // its first page; 0 when not known
    QList<Column> columns;
    // What a row must be to be the table's at all, besides its columns' kinds (none: any row of
    // fitting kinds): for the tables only the program writes, such as its marks.
    std::function<bool(const Row&)> shape;
    // What else a row the program's forms write must be (none: every row of fitting values).
    // Applied only to rows read from a damaged page, and to tell apart tables of one shape.
    std::function<bool(const Row&)> rule;
};

// Whether a row is of the table's shape: no more values than its columns, each of a kind its
// column holds (a number or Null where it holds numbers, a text, a blob or Null where it holds
// texts, Null only where it allows it), and the table's shape. A row with fewer values than the
// table has columns was written before the last ones were added (the engine gives their defaults).
bool shapeFits(const Row& row, const Table& table);

// Whether every value of a row is one the program writes: amounts finite and below 10^12, whole
// numbers within 32 bits, dates from 1900 to 2099, texts without control characters and within
// their column's size. With utf8, its texts must also be UTF-8 (a text in another encoding is
// still a text: what the program never writes, but no sign that the row is not as written).
bool valuesFit(const Row& row, const Table& table, bool utf8 = true);

// Whether a row read from a damaged page may be kept: of the table's shape, every value one the
// program writes in any encoding, and the table's rule.
bool rowFits(const Row& row, const Table& table);

// What the pages tell of each table besides its rows, by its name.
struct Findings {
    // The numbers under which the engine reads rows of a page of another table found where one
    // of the table's own pages belongs.
    QHash<QString, QSet<qint64>> strays;
    // The table's rows that run past the end of a file cut short: the engine reads the part that
    // is gone as zeros.
    QHash<QString, QSet<qint64>> cut;
    // The numbers of the rows on a damaged page of the table's own: a cell on it that is no whole
    // record, a key out of its order on it or outside the bounds its inner pages give, or a row
    // not of the table's shape. What the engine reads under them may not be what was written:
    // such a row is kept only when rowFits says so.
    QHash<QString, QSet<qint64>> doubtful;
    // The numbers of rows of sound pages that are kept as they are and told in doubt: a row with a
    // value the program never writes (valuesFit), or a row of a leaf that holds a number a cell of
    // a damaged page repeats.
    QHash<QString, QSet<qint64>> odd;
    // Numbers that more than one cell of the table claims: what the engine reads under them is
    // either one's; the row read from the pages is the one in its place.
    QHash<QString, QSet<qint64>> repeated;
    // The tables with a page of their own that the walk of their tree could not read as one of it.
    QSet<QString> broken;
    // The numbers of the rows found on pages that no table's tree reaches, by the table given them:
    // its tree lost them.
    QHash<QString, QSet<qint64>> loose;
    // How many rows a table's own pages hold, where its tree reads whole with every cell a row.
    QHash<QString, qint64> counted;
    // Each page of each table's tree, for naming the table a message of
    // the engine's about a page is about.
    QHash<qint64, QString> owners;
};

// The rows of each table, by name. tables are the tables to look for; a table whose first page is
// not known gets only rows of pages that no other table reaches. A row cut short by the end of the
// file is no row. Of the cells that claim the same number, the one in its place is the row.
// findings, when given, receives what else the pages tell; damaged names pages found damaged
// otherwise (by the engine's own check), whose rows are then doubtful too.
QHash<QString, QList<Row>> readTables(const PageSource& source, const QList<Table>& tables, Findings* findings = nullptr,
                                      const QSet<qint64>& damaged = {});

// The definitions of the table of tables ("type", "name", "tbl_name", "rootpage", "sql") found on
// its pages when its first page is broken: rows of pages that look like it.
QList<Row> readSchemaRows(const PageSource& source);

// The page size of a file as its pages tell it: the header's, unless the pages say it is another
// (a damaged header); 0 when nothing in the file looks like pages.
int pageSizeOf(const PageSource& source);

// An index of a table.
struct Index {
    QString name;
    qint64 root = 0;        // its first page
    bool partial = false;   // it holds only the rows its condition picks
    // Per key column, the order of its values: 1 ascending, -1 descending, 0 by a comparison of
    // texts other than their bytes' (a collation), which is not checked.
    QList<int> order;
};

// One entry of an index as a number: its key values, then its row's number, each by its kind and
// value (a whole number and a real of the same value are one value, as the engine compares them).
// The engine's side of the check at open computes it from the rows with the same steps.
class EntryHash {
public:
    void null() { add(0x6E756C6CULL); }
    void integer(qint64 v) { add(0x696E74ULL), add(quint64(v)); }
    void real(double v);
    void text(const char* bytes, qsizetype size) { span(0x747874ULL, bytes, size); }
    void blob(const char* bytes, qsizetype size) { span(0x626C62ULL, bytes, size); }
    quint64 value() const { return h_; }

private:
    void add(quint64 word);
    void span(quint64 tag, const char* bytes, qsizetype size);
    quint64 h_ = 0x5A414C;
};

// The entries of an index summed up: how many, and the sum of their EntryHash values.
struct Digest {
    qint64 count = 0;
    quint64 sum = 0;
    void add(quint64 hash)
    {
        ++count;
        sum += hash;
    }
    bool operator==(const Digest&) const = default;
};

// Whether every index holds exactly the entries expected of it (by its name: its table's rows, as
// the engine makes their entries), each in its place in the index's order, on pages of an index's
// tree that belong to no other tree. An index that disagrees with its table gives wrong answers
// (rows not found, rows found twice, rows of another) though the engine reads it without an error.
bool indexesAgree(const PageSource& source, const QList<Index>& indexes, const QHash<QString, Digest>& expected);

// The entries of an index as its pages hold them.
struct IndexEntries {
    QSet<QByteArray> records;   // each entry's record (its key values and the number of its row)
    QSet<qint64> rows;          // the numbers of the rows they name
    QHash<qint64, QList<QByteArray>> byRow;   // the records of each row's entries
    // The tree reads whole: every page of it a page of an index's tree, every entry a whole record
    // of the index's number of values. When it does not, the entries are those read before the
    // walk met what it could not read, and tell nothing of the index.
    bool whole = true;
    bool ordered = true;        // every entry in its place in the index's order
    QList<qint64> pages;        // the pages of its tree the walk entered
};

// For each index, its entries. The page of another index of entries of the same kind in the place
// of one of its own reads as entries of the index: whose rows they are is for the caller to judge
// (the same values make the same record), and such a page is seldom in the index's order.
QList<IndexEntries> readIndexes(const PageSource& source, const QList<Index>& indexes);

// The EntryHash of an index entry's record; none when it is no record.
std::optional<quint64> entryHash(const QByteArray& record);

// The values of a record as the file holds it (an index entry's, say); none when it is no record.
std::optional<QList<Value>> valuesOf(const QByteArray& record);

// The text of a value read as text.
QString textOf(const Value& value);

} // namespace db::pages
