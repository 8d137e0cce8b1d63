// Repair of a damaged database file. What can still be read is copied into a new file built beside
// the damaged one; the damaged original is kept as a backup and the new file takes its place in one
// rename. A file that cannot be recognised as a ZAL database is never touched.
#include "platform/db/connection.h"
#include "platform/db/counters.h"
#include "platform/db/database.h"
#include "platform/db/jet_sql.h"
#include "platform/db/page_reader.h"
#include "platform/db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>

namespace db {

namespace {

// Rowids probed one by one past the last number known to be in use before a table's salvage ends.
constexpr qint64 kProbeSpan = 1000;
// The most rows one page can hold (the smallest row with its pointer takes six bytes); no table
// holds more rows than its pages can, however large a damaged page says a number is.
constexpr qint64 kRowsPerPage = 700;
// How many of the engine's steps one statement on the damaged file may take for each page of the
// file before it is stopped: far more than reading every row of every page needs, and an end to
// a statement that a damaged page sends round in circles.
constexpr qint64 kStepsPerPage = 100;   // in thousands

// The limit the progress handler keeps on each statement run on the damaged file.
struct Budget {
    qint64 each = 0;
    qint64 left = 0;
    void renew() { left = each; }
};

int spend(void* budget)
{
    return --static_cast<Budget*>(budget)->left < 0 ? 1 : 0;
}
sqlite3* rawOpen(const QString& path, int flags)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    sqlite3_extended_result_codes(h, 1);
    jet::registerFunctions(h);
    return h;
}

void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(1 << 16);
        if (ca != fb.read(1 << 16))
            return false;
    }
    return true;
}

// The backup of the damaged file: an earlier backup of the very same bytes is reused, otherwise a
// free name next to it. reused tells which.
QString backupName(const QString& path, bool* reused)
{
    *reused = false;
    QString candidate = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        if (sameContents(path, candidate)) {
            *reused = true;
            return candidate;
        }
        candidate = path + QStringLiteral(".%1.bak").arg(n);
    }
    return candidate;
}

QString freeName(const QString& wanted)
{
    QString candidate = wanted;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = wanted + QStringLiteral(".%1").arg(n);
    return candidate;
}

struct Handle {
    sqlite3* h = nullptr;
    ~Handle() { sqlite3_close_v2(h); }
};

template <typename F>
std::optional<qint64> tryNumber(F&& f)
{
    try {
        const QVariant v = f();
        if (!v.isNull())
            return v.toLongLong();
    } catch (const DbError&) {
    }
    return std::nullopt;
}

// The key of an index as its CREATE INDEX text writes it: the terms between the parentheses
// after its table (each without its COLLATE, ASC or DESC), and the condition of a partial index.
struct IndexKey {
    QStringList terms;   // empty where the text is not of that shape
    QString where;
};

IndexKey indexKey(const QString& sql)
{
    IndexKey key;
    QString term;
    int depth = 0;
    QChar quote;
    qsizetype end = -1;
    for (qsizetype i = 0; i < sql.size() && end < 0; ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            if (depth++ == 0)
                continue;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                key.terms << term;
                end = i + 1;
                break;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            key.terms << term;
            term.clear();
            continue;
        }
        if (depth > 0)
            term += c;
    }
    if (end < 0)
        return {};
    static const QRegularExpression tail(QStringLiteral(R"((\s+COLLATE\s+\S+)?(\s+(ASC|DESC))?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (QString& t : key.terms)
        t = t.remove(tail).trimmed();
    static const QRegularExpression where(QStringLiteral(R"(^\s*WHERE\s+(.*?)\s*;?\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = where.match(sql.mid(end));
    if (m.hasMatch())
        key.where = m.captured(1);
    return key;
}

// A table with rows under numbers, and its indexes.
struct IndexedTable {
    qint64 root = 0;
    QList<pages::Index> indexes;
};

// The tables of a file that have indexes, by name: their first pages and their indexes as their
// pages are read. keys, when given, receives under each index's name the expressions of its key
// (empty where one cannot be told) and its condition.
QMap<QString, IndexedTable> indexedTables(Connection& conn, QHash<QString, IndexKey>* keys = nullptr)
{
    QMap<QString, IndexedTable> tables;
    QHash<QString, int> indexAt;   // by name, where among its table's
    Statement st(conn, QStringLiteral(
        "SELECT t.name, t.rootpage, i.name, i.rootpage, l.partial, x.\"desc\", x.coll, x.name, i.sql FROM sqlite_master t "
        "JOIN sqlite_master i ON i.type = 'index' AND i.tbl_name = t.name AND i.rootpage > 0 "
        "JOIN pragma_index_list(t.name) l ON l.name = i.name "
        "JOIN pragma_index_xinfo(i.name) x ON x.\"key\" "
        "WHERE t.type = 'table' AND t.rootpage > 0 AND t.sql NOT LIKE '%WITHOUT%ROWID%' "
        "ORDER BY t.rowid, i.rowid, x.seqno"));
    while (st.step()) {
        IndexedTable& table = tables[st.rawValue(0).toString()];
        table.root = st.rawValue(1).toLongLong();
        const QString index = st.rawValue(2).toString();
        if (!indexAt.contains(index)) {
            indexAt.insert(index, int(table.indexes.size()));
            table.indexes << pages::Index{index, st.rawValue(3).toLongLong(), st.rawValue(4).toLongLong() != 0, {}};
        }
        // Values compared by their bytes, or texts by a collation whose order the pages cannot check.
        QList<int>& order = table.indexes[indexAt.value(index)].order;
        const bool bytes = st.rawValue(6).toString().compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0;
        order << (!bytes ? 0 : st.rawValue(5).toLongLong() ? -1 : 1);
        if (keys) {
            // A column by its name; an expression as the definition writes it.
            const QVariant column = st.rawValue(7);
            const IndexKey written = indexKey(st.rawValue(8).toString());
            IndexKey& key = (*keys)[index];
            key.terms << (column.isNull() ? written.terms.value(order.size() - 1) : quoteName(column.toString()));
            key.where = written.where;
        }
    }
    return tables;
}

// The engine's side of the check of the indexes: zal_entries(key values..., rowid) sums up the
// entries the rows of a table make in an index, as the pages' side sums up those it holds.
void entriesStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* digest = static_cast<pages::Digest*>(sqlite3_aggregate_context(context, sizeof(pages::Digest)));
    if (!digest)
        return;
    pages::EntryHash h;
    for (int i = 0; i < argc; ++i) {
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_INTEGER:
            h.integer(sqlite3_value_int64(argv[i]));
            break;
        case SQLITE_FLOAT:
            h.real(sqlite3_value_double(argv[i]));
            break;
        case SQLITE_TEXT:
            h.text(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])), sqlite3_value_bytes(argv[i]));
            break;
        case SQLITE_BLOB:
            h.blob(static_cast<const char*>(sqlite3_value_blob(argv[i])), sqlite3_value_bytes(argv[i]));
            break;
        default:
            h.null();
            break;
        }
    }
    digest->add(h.value());
}

void entriesFinal(sqlite3_context* context)
{
    const auto* digest = static_cast<pages::Digest*>(sqlite3_aggregate_context(context, 0));
    const pages::Digest sum = digest ? *digest : pages::Digest();
    sqlite3_result_blob(context, &sum, int(sizeof sum), SQLITE_TRANSIENT);
}

// Binds a value read from the pages.
void bindValue(sqlite3_stmt* st, int at, const pages::Value& v)
{
    switch (v.kind) {
    case pages::Value::Null:
        sqlite3_bind_null(st, at);
        break;
    case pages::Value::Integer:
        sqlite3_bind_int64(st, at, v.integer);
        break;
    case pages::Value::Real:
        sqlite3_bind_double(st, at, v.real);
        break;
    case pages::Value::Text:
        sqlite3_bind_text(st, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case pages::Value::Blob:
        sqlite3_bind_blob(st, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

// A value the engine read.
pages::Value valueOf(sqlite3_stmt* read, int column)
{
    pages::Value v;
    switch (sqlite3_column_type(read, column)) {
    case SQLITE_INTEGER:
        v.kind = pages::Value::Integer;
        v.integer = sqlite3_column_int64(read, column);
        break;
    case SQLITE_FLOAT:
        v.kind = pages::Value::Real;
        v.real = sqlite3_column_double(read, column);
        break;
    case SQLITE_TEXT:
        v.kind = pages::Value::Text;
        v.bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, column)), sqlite3_column_bytes(read, column));
        break;
    case SQLITE_BLOB:
        v.kind = pages::Value::Blob;
        v.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(read, column)), sqlite3_column_bytes(read, column));
        break;
    default:
        break;
    }
    return v;
}

// Where the rows of one table go in the new file, and what came of them. Rows that have nothing
// but their number (a number below 1, which no row is ever given, or every value Null) are no
// rows that were saved: a broken page yields them where it held rows, and they are left out.
class TableCopy {
public:
    TableCopy(Connection& target, const QString& table) : target_(target), table_(table)
    {
        struct Col {
            QString name, type;
            bool key = false;
            bool notNull = false;
        };
        QList<Col> cols;
        int keys = 0;
        {
            Statement st(target, QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(table)));
            while (st.step()) {
                cols << Col{st.rawValue(1).toString(), st.rawValue(2).toString(), st.rawValue(5).toInt() > 0, st.rawValue(3).toInt() != 0};
                keys += cols.last().key;
            }
        }
        QStringList names, marks{QStringLiteral("?")};
        for (int i = 0; i < cols.size(); ++i) {
            const Col& c = cols.at(i);
            // A single INTEGER key is the rowid itself: the rowid fills it.
            const bool rowidKey = keys == 1 && c.key && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            pages::Column shape;
            if (rowidKey) {
                shape.kind = pages::Column::Key;
            } else {
                int size = 0;
                switch (fieldTypeOf(c.type, &size)) {
                case FieldType::Text:
                case FieldType::Memo:
                    shape = {pages::Column::Text, size};
                    break;
                case FieldType::Variant:
                    shape.kind = pages::Column::Any;
                    break;
                default:
                    shape.kind = pages::Column::Number;
                    break;
                }
                shape.notNull = c.notNull;
                valueColumns_ << i;
                names << quoteName(c.name);
                marks << QStringLiteral("?");
            }
            shape_ << shape;
        }
        columnList_ = names.join(QLatin1Char(','));
        const QString into = names.isEmpty() ? QStringLiteral("(rowid)") : QStringLiteral("(rowid, %1)").arg(columnList_);
        insert_ = std::make_unique<Statement>(
            target, QStringLiteral("INSERT OR IGNORE INTO %1 %2 VALUES (%3)").arg(quoteName(table), into, marks.join(QLatin1Char(','))));
    }

    // What a scan of the damaged file selects: the rowid, then the values in the order added.
    QString selectList() const
    {
        return columnList_.isEmpty() ? QStringLiteral("rowid") : QStringLiteral("rowid, ") + columnList_;
    }
    const QList<pages::Column>& shape() const { return shape_; }

    // Rows above the table's counter were never handed out: a broken page made them up.
    void setCeiling(qint64 ceiling) { ceiling_ = ceiling; }

    // The numbers under which the engine reads what is not a row of the table as it was written
    // (the rows of another table's page in the place of one of its own, rows cut short by the end
    // of the file): what the engine reads under them is not kept (the table's own row of that
    // number, if any, comes from its page).
    void setMisread(const QSet<qint64>& numbers) { misread_ = numbers; }

    // Rows of the table's shape that are none of its rows (of the marks' table, what are not
    // marks): left out, and their numbers kept in unfit.
    void setTest(std::function<bool(const pages::Row&)> test) { test_ = std::move(test); }

    // The row the statement stands on (as selectList gives it).
    void add(sqlite3_stmt* read)
    {
        pages::Row row;
        row.rowid = sqlite3_column_int64(read, 0);
        if (misread_.contains(row.rowid))
            return;
        seen.insert(row.rowid);
        row.values.resize(shape_.size());
        for (int i = 0; i < valueColumns_.size(); ++i)
            row.values[valueColumns_.at(i)] = valueOf(read, i + 1);
        add(row);
    }

    // A row read from the pages themselves; its values in the table's column order.
    void add(const pages::Row& row)
    {
        bool empty = true;
        for (int i = 0; i < valueColumns_.size(); ++i) {
            const int c = valueColumns_.at(i);
            const pages::Value v = c < row.values.size() ? row.values.at(c) : pages::Value();
            empty = empty && v.kind == pages::Value::Null;
            bindValue(insert_->get(), i + 2, v);
        }
        const bool none = skipped(row.rowid, empty);
        if (none || (test_ && !test_(row))) {
            if (!none)
                unfit.insert(row.rowid);
            sqlite3_clear_bindings(insert_->get());
            return;
        }
        sqlite3_bind_int64(insert_->get(), 1, row.rowid);
        store(row.rowid);
    }

    QSet<qint64> seen;    // the numbers of the rows the engine read as the table's
    QSet<qint64> unfit;   // the numbers of rows the table's test refused
    qint64 copied = 0;    // rows kept
    QSet<qint64> kept;    // their numbers
    qint64 refused = 0;   // damaged values the table's checks refuse
    qint64 highest = 0;   // the highest number kept

private:
    bool skipped(qint64 rowid, bool empty) const
    {
        return rowid < 1 || (empty && !valueColumns_.isEmpty()) || (ceiling_ > 0 && rowid > ceiling_);
    }

    void store(qint64 rowid)
    {
        sqlite3_stmt* st = insert_->get();
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) {
            if (sqlite3_changes(target_.handle()) > 0) {
                ++copied;
                highest = std::max(highest, rowid);
                kept.insert(rowid);
            }
        } else if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
            ++refused;
        } else {
            sqlite3_reset(st);
            target_.fail(rc);   // the new file itself fails: the repair cannot go on
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }

    Connection& target_;
    QString table_;
    QList<int> valueColumns_;   // the table's columns that are not the rowid
    QList<pages::Column> shape_;
    QString columnList_;
    std::unique_ptr<Statement> insert_;
    qint64 ceiling_ = 0;
    QSet<qint64> misread_;
    std::function<bool(const pages::Row&)> test_;
};

// The entries of each index whose tree reads whole and in its order (none for any other): only
// such an index tells how many rows its table had.
QList<std::optional<pages::IndexEntries>> orderedIndexes(const QString& path, const QList<pages::Index>& indexes)
{
    QList<std::optional<pages::IndexEntries>> read = pages::readIndexes(path, indexes);
    for (std::optional<pages::IndexEntries>& entries : read)
        if (entries && !entries->ordered)
            entries.reset();
    return read;
}

// What the damaged file still tells of a table's size.
struct TableSize {
    std::optional<qint64> count;   // its number of rows, when the table's own pages read whole
    qint64 counter = 0;            // its automatic number's counter
    qint64 highest = 0;            // the highest number known to be in use
    // What each index of every row holds, where its pages read as a whole index in order.
    struct Held {
        QString index;
        pages::IndexEntries entries;
    };
    QList<Held> indexes;
};

// strayed: a page of another table's rows stands in the place of one of the table's; what the
// table reads as itself then tells of those rows, and only its indexes tell of its own. indexes:
// the table's indexes of every row, and what their pages hold.
TableSize sizeOf(Connection& source, Budget& budget, const QString& table, bool strayed, const QList<pages::Index>& indexes,
                 const QList<std::optional<pages::IndexEntries>>& held)
{
    TableSize size;
    budget.renew();
    size.counter = tryNumber([&] {
        return source.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
    }).value_or(0);
    if (!strayed) {
        // Counted on the table's own pages, not on whichever of its indexes the engine finds smallest.
        budget.renew();
        size.count = tryNumber([&] { return source.scalar(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoteName(table))); });
        budget.renew();
        size.highest = tryNumber([&] { return source.scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(quoteName(table))); }).value_or(0);
    }
    for (int i = 0; i < held.size() && i < indexes.size(); ++i)
        if (held.at(i))
            size.indexes << TableSize::Held{indexes.at(i).name, *held.at(i)};
    size.highest = std::max(size.highest, size.counter);
    return size;
}

// How many rows an index holds that were not kept, when it holds every row that was: only then
// are its entries the table's (a page of another index's entries can stand in its place).
std::optional<qint64> notKept(const QSet<qint64>& index, const QSet<qint64>& kept)
{
    for (const qint64 rowid : kept)
        if (!index.contains(rowid))
            return std::nullopt;
    return index.size() - kept.size();
}

qint64 highestOf(const QSet<qint64>& rows)
{
    qint64 highest = 0;
    for (const qint64 rowid : rows)
        highest = std::max(highest, rowid);
    return highest;
}

// Copies what the engine can still read of one table. A scan in rowid order copies until it meets
// a broken page or a row out of order (which only a broken page yields); past it the rows are
// looked up one number at a time (each lookup reaches its row through the pages that are still
// sound) until a scan can go on again. Every number is looked up at most once and every scan
// starts past the last number read in order, so the salvage ends on any file. True when the table
// read whole.
bool salvageTable(Connection& source, Budget& budget, const QString& table, TableCopy& copy, const TableSize& size,
                  qint64 pageCount)
{
    const QString select = QStringLiteral("SELECT %1 FROM %2 ").arg(copy.selectList(), quoteName(table));
    qint64 frontier = 0;   // the last number read in order
    // Reads from past after in rowid order; true when the scan reached the end of the table.
    auto scanFrom = [&](qint64 after) {
        try {
            budget.renew();
            Statement read(source, select + QStringLiteral("WHERE rowid > ? ORDER BY rowid"));
            read.bind({after});
            while (read.step()) {
                const qint64 id = sqlite3_column_int64(read.get(), 0);
                copy.add(read.get());
                if (id <= frontier)
                    return false;
                frontier = id;
            }
            return true;
        } catch (const DbError&) {
            return false;
        }
    };
    if (scanFrom(std::numeric_limits<qint64>::min()))
        return true;

    // Numbers are looked up as far as the table or any index says numbers were in use.
    qint64 highest = size.highest;
    for (const TableSize::Held& index : size.indexes)
        highest = std::max(highest, highestOf(index.entries.rows));
    const qint64 last = std::max<qint64>(frontier, 0) + pageCount * kRowsPerPage;
    const qint64 bound = std::min(highest, last);
    std::unique_ptr<Statement> lookup;
    try {
        lookup = std::make_unique<Statement>(source, select + QStringLiteral("WHERE rowid = ?"));
    } catch (const DbError&) {
        return false;
    }
    qint64 misses = 0;
    for (qint64 id = std::max<qint64>(frontier, 0) + 1; id <= last && (id <= bound || misses < kProbeSpan); ++id) {
        budget.renew();
        try {
            sqlite3_reset(lookup->get());
            sqlite3_bind_int64(lookup->get(), 1, id);
            if (lookup->step()) {
                copy.add(lookup->get());
                sqlite3_reset(lookup->get());
                misses = 0;
                frontier = id;
                if (scanFrom(id))
                    break;
                id = std::max(id, frontier);
                continue;
            }
        } catch (const DbError&) {
        }
        ++misses;
    }
    return false;
}

// The rows that did not come back: exactly when the table's own pages or one of its indexes tell
// how many it had (the most any of them tells), otherwise up to the highest number known to have
// been in use (a broken page hides how many rows it held); none when nothing tells either.
// indexes: what the table's own indexes in the damaged file hold.
std::optional<qint64> lostRows(const TableCopy& copy, const TableSize& size, const QList<const pages::IndexEntries*>& indexes)
{
    std::optional<qint64> lost;
    if (size.count)
        lost = *size.count - copy.copied;
    for (const pages::IndexEntries* index : indexes)
        lost = std::max(lost.value_or(0), notKept(index->rows, copy.kept).value_or(0));
    if (!lost && size.counter > 0)
        lost = std::max(size.highest, copy.highest) - copy.copied;
    if (lost)
        lost = std::max<qint64>(*lost, 0);
    return lost;
}

// The indexes of the damaged file that are the table's own: those that hold the entry the
// repaired file's index of the same name holds for each row kept (the page of another index of
// entries of the same kind can stand in the place of an index).
QList<const pages::IndexEntries*> ownIndexes(const TableSize& size, const IndexedTable& repaired, const QString& path)
{
    QList<pages::Index> mine;
    QList<const pages::IndexEntries*> theirs;
    for (const TableSize::Held& held : size.indexes) {
        for (const pages::Index& index : repaired.indexes) {
            if (index.name == held.index) {
                mine << index;
                theirs << &held.entries;
            }
        }
    }
    QList<const pages::IndexEntries*> own;
    const QList<std::optional<pages::IndexEntries>> read = orderedIndexes(path, mine);
    for (int i = 0; i < read.size(); ++i) {
        if (read.at(i) && std::all_of(read.at(i)->records.cbegin(), read.at(i)->records.cend(),
                                      [&](const QByteArray& record) { return theirs.at(i)->records.contains(record); }))
            own << theirs.at(i);
    }
    return own;
}


struct Object {
    QString type, name, table, sql;
    qint64 root = 0;   // its first page, 0 when not known
};

bool hasMarksTable(const QList<Object>& objects)
{
    return std::any_of(objects.cbegin(), objects.cend(), [](const Object& o) {
        return o.type == QLatin1String("table") && o.name == QLatin1String("zal_sistema");
    });
}

// Tables first, then indexes, then the rest, each in the order found.
void sortObjects(QList<Object>& objects)
{
    auto rank = [](const Object& o) {
        return o.type == QLatin1String("table") ? 0 : o.type == QLatin1String("index") ? 1 : 2;
    };
    std::stable_sort(objects.begin(), objects.end(), [&](const Object& a, const Object& b) { return rank(a) < rank(b); });
}

// The definitions found on the pages of a table of tables that cannot be read any more, and the
// first page of every table and index they name (by name in lower case).
QList<Object> schemaFromPages(const QString& path, QHash<QString, qint64>* roots)
{
    QList<Object> objects;
    QSet<QString> names;
    for (const pages::Row& r : pages::readSchemaRows(path)) {
        Object o{pages::textOf(r.values.at(0)), pages::textOf(r.values.at(1)), pages::textOf(r.values.at(2)),
                 pages::textOf(r.values.at(4)), r.values.at(3).integer};
        if (!roots->contains(o.name.toLower()))
            roots->insert(o.name.toLower(), o.root);
        if (o.sql.isEmpty() || o.name.startsWith(QLatin1String("sqlite"), Qt::CaseInsensitive) || names.contains(o.name.toLower()))
            continue;
        names.insert(o.name.toLower());
        objects << o;
    }
    sortObjects(objects);
    return objects;
}

// The program's own tables, indexes and triggers, as a new file has them.
QList<Object> programObjects()
{
    QList<Object> objects;
    Handle h;
    h.h = rawOpen(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    if (!h.h || sqlite3_exec(h.h, schemaSql().toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return objects;
    Connection conn(h.h, QString());
    h.h = nullptr;
    Statement st(conn, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                      "AND name NOT LIKE 'sqlite%' ORDER BY rowid"));
    while (st.step())
        objects << Object{st.rawValue(0).toString(), st.rawValue(1).toString(), st.rawValue(2).toString(), st.rawValue(3).toString()};
    sortObjects(objects);
    return objects;
}

void addMissing(QList<Object>& objects, const QList<Object>& more)
{
    for (const Object& m : more) {
        const bool found = std::any_of(objects.cbegin(), objects.cend(),
                                       [&](const Object& o) { return o.name.compare(m.name, Qt::CaseInsensitive) == 0; });
        if (!found)
            objects << m;
    }
    sortObjects(objects);
}

const Object& tableObject(const QList<Object>& objects, const QString& table)
{
    for (const Object& o : objects)
        if (o.type == QLatin1String("table") && o.name == table)
            return o;
    static const Object none;
    return none;
}

// The keys of the file's marks in zal_sistema: its format and its password.
const QStringList kMarkKeys{QStringLiteral("formato"), QStringLiteral("clave")};

// A row of the marks' table that is one of the file's marks: a mark's key and a text.
bool isMark(const pages::Row& row)
{
    return kMarkKeys.contains(pages::textOf(row.values.value(0))) && row.values.value(1).kind == pages::Value::Text;
}

// The marks and the suppliers have rows of the same kinds: a page of rows holds the marks only
// when its keys are the marks' own.
std::function<bool(const pages::Row&)> marksRule(const QString& table)
{
    const bool marks = table == QLatin1String("zal_sistema");
    if (!marks && table != QLatin1String("Proveedores"))
        return {};
    return [marks](const pages::Row& row) { return kMarkKeys.contains(pages::textOf(row.values.value(0))) == marks; };
}

qint64 sequenceRoot(Connection& source, Budget& budget, bool schemaRead)
{
    if (!schemaRead)
        return 0;
    budget.renew();
    return tryNumber([&] {
        return source.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence'"));
    }).value_or(0);
}

// The table of the automatic numbers' counters: a table's name and a whole number.
pages::Table sequenceShape(qint64 root, const QStringList& tables)
{
    pages::Table t;
    t.name = QStringLiteral("sqlite_sequence");
    t.root = root;
    t.columns = {{pages::Column::Text, 0}, {pages::Column::Number, 0}};
    t.rule = [tables](const pages::Row& row) {
        return row.values.at(1).kind == pages::Value::Integer && tables.contains(pages::textOf(row.values.at(0)));
    };
    return t;
}

// Makes a table, index or trigger from its definition as the damaged file holds it. The text comes
// from a damaged file: only one CREATE statement is ever run from it.
void createObject(Connection& target, const QString& sql)
{
    if (!sql.trimmed().startsWith(QLatin1String("CREATE "), Qt::CaseInsensitive))
        raise(err::Corrupt, target.path());
    // Whatever follows the first statement is left out (a Statement refuses text after one).
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* probe = nullptr;
    sqlite3_prepare_v2(target.handle(), utf8.constData(), int(utf8.size()), &probe, &tail);
    sqlite3_finalize(probe);
    const QString first = tail ? QString::fromUtf8(utf8.constData(), int(tail - utf8.constData())) : sql;
    Statement st(target, first);
    if (sqlite3_stmt_readonly(st.get()))
        raise(err::Corrupt, target.path());
    while (st.step()) {
    }
}

// The indexes of the tables as the definitions make them, on the first pages the damaged file
// gives them (roots, by name in lower case; 0 where it does not tell).
QMap<QString, IndexedTable> indexesOf(const QList<Object>& objects, const QHash<QString, qint64>& roots)
{
    Handle h;
    h.h = rawOpen(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    if (!h.h)
        return {};
    Connection conn(h.h, QString());
    h.h = nullptr;
    for (const Object& o : objects) {
        if (o.type != QLatin1String("table") && o.type != QLatin1String("index"))
            continue;
        try {
            createObject(conn, o.sql);
        } catch (const DbError&) {
        }
    }
    QMap<QString, IndexedTable> tables = indexedTables(conn);
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        it->root = roots.value(it.key().toLower());
        for (pages::Index& index : it->indexes)
            index.root = roots.value(index.name.toLower());
    }
    return tables;
}

} // namespace

bool indexesAgree(Connection& conn)
{
    sqlite3_create_function_v2(conn.handle(), "zal_entries", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               entriesStep, entriesFinal, nullptr);
    // The pages are read while the connection keeps the file from being written.
    conn.execScript(QStringLiteral("BEGIN"));
    auto check = [&] {
        QHash<QString, IndexKey> keys;
        const QMap<QString, IndexedTable> tables = indexedTables(conn, &keys);
        // Each table read once, for the entries its rows make in every index of it.
        QList<pages::Index> indexes;
        QHash<QString, pages::Digest> expected;
        for (auto t = tables.cbegin(); t != tables.cend(); ++t) {
            QStringList sums;
            for (const pages::Index& index : t->indexes) {
                const IndexKey& key = keys.value(index.name);
                if (key.terms.contains(QString()) || (index.partial && key.where.isEmpty()))
                    return false;   // an index whose key the check cannot make is one it cannot vouch for
                QString sum = QStringLiteral("zal_entries(%1, rowid)").arg(key.terms.join(QStringLiteral(", ")));
                if (index.partial)
                    sum += QStringLiteral(" FILTER (WHERE %1)").arg(key.where);
                sums << sum;
            }
            Statement st(conn, QStringLiteral("SELECT %1 FROM %2 NOT INDEXED").arg(sums.join(QStringLiteral(", ")), quoteName(t.key())));
            if (!st.step())
                return false;
            for (int i = 0; i < t->indexes.size(); ++i) {
                pages::Digest digest;
                if (sqlite3_column_bytes(st.get(), i) == int(sizeof digest))
                    std::memcpy(&digest, sqlite3_column_blob(st.get(), i), sizeof digest);
                expected.insert(t->indexes.at(i).name, digest);
            }
            indexes << t->indexes;
        }
        return pages::indexesAgree(conn.path(), indexes, expected);
    };
    try {
        const bool agree = check();
        conn.execScript(QStringLiteral("COMMIT"));
        return agree;
    } catch (...) {
        sqlite3_exec(conn.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void removeRepairLeftovers(const QString& path)
{
    const QString temp = QFileInfo(path).absoluteFilePath() + QStringLiteral(".reparando");
    QFile::remove(temp);
    QFile::remove(temp + QStringLiteral("-journal"));
}

bool isDamage(const DbError& error)
{
    return error.number() == err::Corrupt;
}

QString repairDatabase(const QString& path, QList<RepairLoss>* losses, const QString& connect)
{
    if (losses)
        losses->clear();
    const QFileInfo info(path);
    if (path.trimmed().isEmpty() || !info.exists() || !info.isFile())
        raise(err::FileNotFound, path);
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            raise(err::CannotOpen, path);
        const QByteArray head = f.read(16);
        if (head != QByteArray("SQLite format 3", 16))
            raise(err::UnrecognizedFormat, path);
    }

    // Read the damaged file without changing it. With writable_schema the engine reads a file cut
    // short up to its last page instead of refusing it whole, and passes over definitions it cannot
    // parse.
    Handle src;
    src.h = rawOpen(path, SQLITE_OPEN_READONLY);
    if (!src.h)
        raise(err::CannotOpen, path);
    sqlite3_exec(src.h, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    Connection source(src.h, path);
    src.h = nullptr;   // the connection owns it now

    // Every statement on the damaged file has a limit on its steps, so that none runs on forever.
    const qint64 pageCount = info.size() / 4096 + 1;
    Budget budget;
    budget.each = 1000 + pageCount * kStepsPerPage;
    sqlite3_progress_handler(source.handle(), 1000, spend, &budget);

    QList<Object> objects;
    bool schemaRead = true;
    try {
        budget.renew();
        Statement st(source, QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master WHERE sql IS NOT NULL "
                                            "AND name NOT LIKE 'sqlite%' ORDER BY CASE type WHEN 'table' THEN 0 "
                                            "WHEN 'index' THEN 1 ELSE 2 END, rowid"));
        while (st.step())
            objects << Object{st.rawValue(0).toString(), st.rawValue(1).toString(), st.rawValue(2).toString(),
                              st.rawValue(3).toString(), st.rawValue(4).toLongLong()};
    } catch (const DbError&) {
        schemaRead = false;
        objects.clear();
    }
    // Whose file it is: its table of tables names the table of the program's marks; where that
    // definition is lost with a page of the table of tables, the marks themselves tell (below).
    QHash<QString, qint64> roots;   // the first page of every table and index, by name in lower case
    if (schemaRead) {
        try {
            budget.renew();
            Statement st(source, QStringLiteral("SELECT name, rootpage FROM sqlite_master WHERE type IN ('table', 'index')"));
            while (st.step())
                roots.insert(st.rawValue(0).toString().toLower(), st.rawValue(1).toLongLong());
        } catch (const DbError&) {
        }
    } else {
        // The table of tables cannot be read: its rows are looked for on the pages themselves.
        objects = schemaFromPages(path, &roots);
    }
    const bool ours = hasMarksTable(objects);
    // The program's own definitions stand in for those that are lost (a page of the table of
    // tables broken or put elsewhere): every table, index and trigger of the program is in the
    // repaired file, and the rows of a table whose definition was lost are looked for on the
    // pages that no table reaches.
    addMissing(objects, programObjects());

    // Build the salvaged copy beside the original.
    const QString temp = info.absoluteFilePath() + QStringLiteral(".reparando");
    removeRepairLeftovers(info.absoluteFilePath());
    QList<RepairLoss> lost;
    {
        Handle dst;
        dst.h = rawOpen(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!dst.h)
            raise(err::CannotOpen, temp);
        Connection target(dst.h, temp);
        dst.h = nullptr;
        bool notOurs = false;
        try {
            target.execScript(QStringLiteral("PRAGMA synchronous = FULL; BEGIN;"));
            for (const Object& o : objects) {
                if (o.type == QLatin1String("table"))
                    createObject(target, o.sql);
            }
            struct Salvaged {
                QString table;
                std::unique_ptr<TableCopy> copy;
                TableSize size;
                bool whole = false;
            };
            std::vector<Salvaged> tables;
            for (const Object& o : objects) {
                if (o.type != QLatin1String("table"))
                    continue;
                Salvaged t;
                t.table = o.name;
                t.copy = std::make_unique<TableCopy>(target, o.name);
                if (o.name == QLatin1String("zal_sistema"))
                    t.copy->setTest(isMark);
                tables.push_back(std::move(t));
            }
            // The rows on the pages themselves, for what the engine cannot read. They also tell
            // which rows the engine would read of a table from a page of another table's rows put
            // in the place of one of its own: those rows are not the table's.
            QList<pages::Table> shapes;
            QStringList names;
            for (const Salvaged& t : tables) {
                const Object& o = tableObject(objects, t.table);
                shapes << pages::Table{o.name, o.root, t.copy->shape(), marksRule(o.name)};
                names << t.table;
            }
            shapes << sequenceShape(sequenceRoot(source, budget, schemaRead), names);
            pages::Findings misreads;
            const QHash<QString, QList<pages::Row>> onPages = pages::readTables(path, shapes, &misreads);
            // The indexes of every row of each table, as their pages tell what they hold.
            const QMap<QString, IndexedTable> indexed = indexesOf(objects, roots);
            for (Salvaged& t : tables) {
                const bool strayed = misreads.strays.contains(t.table);
                const bool cut = misreads.cut.contains(t.table);
                t.copy->setMisread(misreads.strays.value(t.table) + misreads.cut.value(t.table));
                QList<pages::Index> ofEveryRow;
                for (const pages::Index& index : indexed.value(t.table).indexes)
                    if (!index.partial && index.root > 0)
                        ofEveryRow << index;
                t.size = sizeOf(source, budget, t.table, strayed, ofEveryRow, orderedIndexes(path, ofEveryRow));
                if (schemaRead) {
                    t.whole = salvageTable(source, budget, t.table, *t.copy, t.size, pageCount);
                    // A scan that ends early without an error (a broken page that reads as an
                    // empty one) is caught by an index of the table's that holds more rows; a
                    // page of another table's rows stands where one of the table's own should be;
                    // rows run past the end of the file.
                    const bool more = std::any_of(t.size.indexes.cbegin(), t.size.indexes.cend(), [&](const TableSize::Held& index) {
                        return notKept(index.entries.rows, t.copy->seen).value_or(0) > 0;
                    });
                    if ((t.size.count && *t.size.count > t.copy->seen.size()) || more || strayed || cut)
                        t.whole = false;
                }
            }
            // What the engine could not read of a table is looked for on the pages themselves.
            QHash<QString, qint64> counters;   // the counters found on the pages
            const bool anyDamaged = std::any_of(tables.cbegin(), tables.cend(), [](const Salvaged& t) { return !t.whole; });
            if (anyDamaged) {
                for (const pages::Row& r : onPages.value(QStringLiteral("sqlite_sequence")))
                    counters[pages::textOf(r.values.at(0))] = std::max(counters.value(pages::textOf(r.values.at(0))), r.values.at(1).integer);
                for (Salvaged& t : tables) {
                    if (t.whole)
                        continue;
                    // The counter the engine no longer finds (its table of counters or its
                    // definition lost) may still be on the pages.
                    if (t.size.counter == 0) {
                        t.size.counter = counters.value(t.table);
                        t.size.highest = std::max(t.size.highest, t.size.counter);
                    }
                    // Rows numbered above the table's counter were never handed out.
                    if (t.size.counter > 0) {
                        qint64 indexed = 0;
                        for (const TableSize::Held& index : t.size.indexes)
                            if (notKept(index.entries.rows, t.copy->kept))
                                indexed = std::max(indexed, highestOf(index.entries.rows));
                        t.copy->setCeiling(std::max({t.size.counter, t.size.highest, t.copy->highest, indexed}));
                    }
                    for (const pages::Row& r : onPages.value(t.table))
                        t.copy->add(r);
                }
            }
            // Automatic numbers go on from where they were, and above every number still in use.
            auto raiseCounter = [&](const QVariant& name, const QVariant& seq) {
                target.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {seq, name});
            };
            if (schemaRead) {
                try {
                    budget.renew();
                    Statement seq(source, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
                    while (seq.step())
                        raiseCounter(seq.rawValue(0), seq.rawValue(1));
                } catch (const DbError&) {
                }
            }
            for (auto it = counters.cbegin(); it != counters.cend(); ++it)
                raiseCounter(it.key(), it.value());
            keepCountersAhead(target);
            for (const Object& o : objects) {
                if (o.type != QLatin1String("table")) {
                    try {
                        createObject(target, o.sql);
                    } catch (const DbError&) {
                        // A unique index that the salvaged rows break is left out rather than losing rows.
                    }
                }
            }
            // The marks. Rows of their table that are none (damaged values, other keys) were left
            // out, and are told among what was lost; the rows of another table's page read in the
            // place of theirs were left out too, and are back in their own table.
            const Salvaged& marks = *std::find_if(tables.cbegin(), tables.cend(),
                                                  [](const Salvaged& t) { return t.table == QLatin1String("zal_sistema"); });
            const qint64 dropped = std::count_if(marks.copy->unfit.cbegin(), marks.copy->unfit.cend(),
                                                 [&](qint64 rowid) { return !marks.copy->kept.contains(rowid); });
            const QVariant format = target.scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = 'formato'"));
            const QVariant stored = target.scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = 'clave'"));
            const QString password = passwordOf(connect);
            // Marks of another format or password are another program's file; where what is left
            // of its table of tables does not name their table, only the marks themselves can say
            // the file is the program's.
            notOurs = (!format.isNull() && format.toString() != QLatin1String(kFileFormat))
                || (!stored.isNull() && !password.isNull() && stored.toString() != password) || (!ours && format.isNull());
            if (notOurs)
                raise(err::Corrupt, path);
            const RepairLoss marksLost{marks.table, dropped, target.scalar(QStringLiteral("SELECT count(*) FROM zal_sistema")).toLongLong(), true};
            if (format.isNull() || stored.isNull()) {
                // Marks that went with a broken page, while the file still says whose it is, are
                // written again, so the rows that were read are not thrown away with them.
                if (password.isNull())
                    raise(err::Corrupt, path);
                if (format.isNull())
                    target.exec(QStringLiteral("INSERT INTO zal_sistema (clave, valor) VALUES ('formato', ?)"), {QString::fromLatin1(kFileFormat)});
                if (stored.isNull())
                    target.exec(QStringLiteral("INSERT INTO zal_sistema (clave, valor) VALUES ('clave', ?)"), {password});
            }
            target.execScript(QStringLiteral("COMMIT;"));
            if (target.scalar(QStringLiteral("PRAGMA integrity_check(1)")).toString() != QLatin1String("ok"))
                raise(err::Corrupt, path);
            // What was lost, against the repaired file as written.
            const QMap<QString, IndexedTable> repaired = indexedTables(target);
            for (const Salvaged& t : tables) {
                if (t.table == QLatin1String("zal_sistema"))
                    continue;
                // Without a count of its rows or a counter of its numbers, nothing tells how many
                // rows the table had: what was kept is all that can be said.
                const std::optional<qint64> rows = lostRows(*t.copy, t.size, ownIndexes(t.size, repaired.value(t.table), temp));
                if (rows.value_or(0) > 0 || !rows)
                    lost << RepairLoss{t.table, rows.value_or(0), t.copy->copied, rows.has_value()};
            }
            if (marksLost.rows > 0)
                lost << marksLost;
        } catch (const DbError&) {
            target.close();
            removeRepairLeftovers(info.absoluteFilePath());
            raise(notOurs ? err::UnrecognizedFormat : err::Corrupt, path);
        }
    }
    source.close();

    // Keep the original, then move the salvaged file into its place in one step.
    bool reused = false;
    const QString backup = backupName(info.absoluteFilePath(), &reused);
    if (!reused) {
        if (!QFile::copy(info.absoluteFilePath(), backup)) {
            QFile::remove(temp);
            raise(err::DiskError);
        }
        syncFile(backup);
    }
    syncFile(temp);
    // A journal left by the damaged file belongs to the old contents: it goes with the backup.
    const QString journal = info.absoluteFilePath() + QStringLiteral("-journal");
    if (QFileInfo::exists(journal)) {
        const QString kept = backup + QStringLiteral("-journal");
        if (!(QFileInfo::exists(kept) && sameContents(journal, kept) && QFile::remove(journal)))
            QFile::rename(journal, freeName(kept));
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        raise(err::DiskError);
    }
    syncFile(info.absolutePath());
    if (losses)
        *losses = lost;
    return backup;
}

} // namespace db
