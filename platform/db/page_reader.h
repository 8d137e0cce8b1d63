#pragma once
// Reads the rows of a damaged database file straight from its pages, without the engine: the
// repair's second way in, for rows the engine cannot reach any more (an inner page of a table or
// the page of the table of tables is broken, so the pages below it are cut off) while the pages
// that hold them are sound.
//
// A table's rows are taken from the pages reached from its first page through its inner pages;
// a page of rows that no table reaches is given to the one table whose rows it holds (the number
// of values and the kind of each: a text, a number, the key kept as Null, a Null only where the
// table allows one), and left out when its rows fit no table or more than one. A page reached
// from a table's first page that holds rows of another shape (a page put where another belongs,
// by a copy gone wrong) is not the table's: it goes with the pages no table reaches; so does one
// whose rows are the table's only as rows written before its last columns were added while they
// are another table's with every value. Every page is read at most once, whatever the pages claim.
//
// The pages also tell whether an index agrees with its table, which the engine's quick check does
// not look at, and what an index holds, for counting the rows a damaged table had.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace db::pages {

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

// What a value of a column must be for a row of a page no table reaches to be taken as the table's.
struct Column {
    enum Kind {
        Key,      // the rowid itself: stored as Null
        Text,     // a text (of at most size characters when size > 0) or Null
        Number,   // an integer, a real or Null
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
    // Further test of a row of a page no table reaches (none: every row of the right kinds fits).
    std::function<bool(const Row&)> fits;
};

// What the engine reads as a table's rows that are not its rows as they were written, by the
// numbers it reads them under.
struct Misreads {
    // The rows of a page of another table's found where one of the table's own pages belongs.
    QHash<QString, QSet<qint64>> strays;
    // The table's rows that run past the end of a file cut short: the engine reads the part that
    // is gone as zeros.
    QHash<QString, QSet<qint64>> cut;
};

// The rows of each table, by name. tables are the tables to look for; a table whose first page is
// not known gets only rows of pages that no other table reaches. A row cut short by the end of
// the file is no row. misreads, when given, receives under each table's name the numbers of what
// the engine reads from the pages reached from its first page that is not its rows.
QHash<QString, QList<Row>> readTables(const QString& path, const QList<Table>& tables, Misreads* misreads = nullptr);

// The definitions of the table of tables ("type", "name", "tbl_name", "rootpage", "sql") found on
// its pages when its first page is broken: rows of pages that look like it.
QList<Row> readSchemaRows(const QString& path);

// An index of a table, as far as its pages tell whether it agrees with the table.
struct Index {
    QString name;
    qint64 root = 0;        // its first page
    bool partial = false;   // it holds only the rows its condition picks
    // Per key column, the order of its values: 1 ascending, -1 descending, 0 by a comparison of
    // texts other than their bytes' (a collation), which is not checked.
    QList<int> order;
};

// A table with rows under numbers, and its indexes.
struct IndexedTable {
    qint64 root = 0;
    QList<Index> indexes;
};

// Whether the indexes hold what their tables hold, as far as their pages tell: each index one
// entry for each row of its table (an index of some rows only, no more entries than the table has
// rows), its pages following each other in its order (their first and last entries in order), every
// page of a tree of the kind of its tree and in one tree only. A page of an index in the place of
// a page of another index, or of another page of the same one, as a copy gone wrong leaves them,
// breaks the order; an index that disagrees with its table gives wrong answers (rows not found,
// rows found twice) though the engine reads it without an error. Whether the keys are the rows'
// is more than the pages tell: firsts, when given, receives under each index's name its first
// entry (the values of its key, under the number of its row), for the engine to compare with its
// row (a whole tree of another index in its place has every order right).
bool indexesAgree(const QString& path, const QList<IndexedTable>& tables, QHash<QString, Row>* firsts = nullptr);

// The entries of an index: each one's record (its key values and the number of its row) as the
// file holds it, and the numbers of the rows they name.
struct IndexEntries {
    QSet<QByteArray> records;
    QSet<qint64> rows;
};

// For each index, its entries when its tree is a whole index of entries in its order (none when it
// is not: a page of its tree broken, or of another tree among its pages). The page of another
// index of entries of the same kind in the place of a tree of a single page reads as a whole
// index: whose rows they are is for the caller to judge (the same values make the same record).
QList<std::optional<IndexEntries>> readIndexes(const QString& path, const QList<Index>& indexes);

// The text of a value read as text.
QString textOf(const Value& value);

} // namespace db::pages
