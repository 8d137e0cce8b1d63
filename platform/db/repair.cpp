// Repair of a damaged database file, in steps that follow each other:
//   1. find the damage: what the file still tells of its definitions, of its tables and their
//      indexes, and where it is damaged (the engine's own check, the pages themselves);
//   2. salvage: every row that can still be read, through the engine and from the pages;
//   3. check the rows: a row read from a damaged page is kept only when it is one the program
//      could have written;
//   4. rebuild: a new file beside the damaged one, with the program's tables, indexes and
//      triggers, the rows kept, the counters and the marks;
//   5. store and tell the loss: what was lost or is in doubt, kept in the new file before it
//      takes the damaged one's place in one rename; the damaged original is kept as a backup.
// A file that cannot be recognised as a ZAL database is never touched.
#include "platform/db/connection.h"
#include "platform/db/counters.h"
#include "platform/db/database.h"
#include "platform/db/jet_sql.h"
#include "platform/db/page_reader.h"
#include "platform/db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
// The most messages of the engine's own check of the damaged file that are read for the pages
// they name.
constexpr int kCheckMessages = 2000;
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
    QStringList terms;     // empty where the text is not of that shape
    QStringList columns;   // per term, the column it is (empty for an expression)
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
            key.columns << column.toString();
            key.where = written.where;
        }
    }
    return tables;
}

// The EntryHash of an entry of an index made of the values given (its key values, then its row's
// number), as the pages' side makes it of the entry's record.
quint64 entryHashOf(int argc, sqlite3_value** argv)
{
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
            // The text's bytes as the record holds them: asked for as text, the engine would first
            // copy each one to end it with a zero.
            h.text(static_cast<const char*>(sqlite3_value_blob(argv[i])), sqlite3_value_bytes(argv[i]));
            break;
        case SQLITE_BLOB:
            h.blob(static_cast<const char*>(sqlite3_value_blob(argv[i])), sqlite3_value_bytes(argv[i]));
            break;
        default:
            h.null();
            break;
        }
    }
    return h.value();
}

// zal_entries(key values..., rowid): the entries the rows of a table make in an index, summed up
// as the pages' side sums up those the index holds.
void entriesStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (auto* digest = static_cast<pages::Digest*>(sqlite3_aggregate_context(context, sizeof(pages::Digest))))
        digest->add(entryHashOf(argc, argv));
}

void entriesFinal(sqlite3_context* context)
{
    const auto* digest = static_cast<pages::Digest*>(sqlite3_aggregate_context(context, 0));
    const pages::Digest sum = digest ? *digest : pages::Digest();
    sqlite3_result_blob(context, &sum, int(sizeof sum), SQLITE_TRANSIENT);
}

// zal_entry(key values..., rowid): the one entry of a row.
void entryFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    sqlite3_result_int64(context, qint64(entryHashOf(argc, argv)));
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

QVariant variantOf(const pages::Value& v)
{
    switch (v.kind) {
    case pages::Value::Integer:
        return v.integer;
    case pages::Value::Real:
        return v.real;
    case pages::Value::Text:
        return QString::fromUtf8(v.bytes);
    case pages::Value::Blob:
        return v.bytes;
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------- definitions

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
QList<Object> schemaFromPages(const pages::PageSource& source, QHash<QString, qint64>* roots)
{
    QList<Object> objects;
    QSet<QString> names;
    for (const pages::Row& r : pages::readSchemaRows(source)) {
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

// A database in memory, for making definitions without touching any file.
std::unique_ptr<Connection> memoryDatabase()
{
    sqlite3* h = rawOpen(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    if (!h)
        raise(err::CannotOpen, QStringLiteral(":memory:"));
    return std::make_unique<Connection>(h, QString());
}

// The definitions of a database, in the order made.
QList<Object> objectsOf(Connection& conn)
{
    QList<Object> objects;
    Statement st(conn, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                      "AND name NOT LIKE 'sqlite%' ORDER BY rowid"));
    while (st.step())
        objects << Object{st.rawValue(0).toString(), st.rawValue(1).toString(), st.rawValue(2).toString(), st.rawValue(3).toString()};
    sortObjects(objects);
    return objects;
}

// The program's own tables, indexes and triggers, as a new file has them.
QList<Object> programObjects()
{
    const std::unique_ptr<Connection> conn = memoryDatabase();
    if (sqlite3_exec(conn->handle(), schemaSql().toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    return objectsOf(*conn);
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

// The CREATE TABLE statements of the program's schema as a file keeps them (without their
// semicolons), by the table's name in lower case.
const QHash<QString, QString>& programTables()
{
    static const QHash<QString, QString> tables = [] {
        QHash<QString, QString> out;
        QByteArray statement;
        for (const QByteArray& line : schemaSql().toUtf8().split('\n')) {
            statement += line + '\n';
            if (!sqlite3_complete(statement.constData()))
                continue;
            const QString text = QString::fromUtf8(statement).trimmed();
            statement.clear();
            if (!text.startsWith(QLatin1String("CREATE TABLE ")))
                continue;
            const QString sql = text.chopped(1).trimmed();
            out.insert(sql.mid(13, sql.indexOf(QLatin1Char(' '), 13) - 13).toLower(), sql);
        }
        return out;
    }();
    return tables;
}

// The columns of the program's tables: table -> column -> declared type, names in lower case.
const QHash<QString, QHash<QString, QString>>& programColumns()
{
    static const QHash<QString, QHash<QString, QString>> columns = [] {
        QHash<QString, QHash<QString, QString>> out;
        const std::unique_ptr<Connection> conn = memoryDatabase();
        if (sqlite3_exec(conn->handle(), QStringList(programTables().values()).join(QStringLiteral(";\n")).toUtf8().constData(),
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return out;
        Statement st(*conn, QStringLiteral("SELECT m.name, p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
                                           "WHERE m.type = 'table'"));
        while (st.step())
            out[st.rawValue(0).toString().toLower()].insert(st.rawValue(1).toString().toLower(), st.rawValue(2).toString());
        return out;
    }();
    return columns;
}

// Whether a column that a file's table declares is one the program's table of that name has: the
// same name, values of the same kind, and a text no longer than the program's (a file of an older
// version may have a shorter one, or lack columns, which the upgrade adds; it never has another).
// A table the program has not is the file's own affair.
bool isProgramColumn(const QString& table, const QString& column, const QString& declared)
{
    const auto tableColumns = programColumns().constFind(table.toLower());
    if (tableColumns == programColumns().cend())
        return true;
    const auto own = tableColumns->constFind(column.toLower());
    if (own == tableColumns->cend())
        return false;
    int size = 0, ownSize = 0;
    const FieldType type = fieldTypeOf(declared, &size);
    return type == fieldTypeOf(own.value(), &ownSize) && size <= ownSize;
}

// Whether every column of every table a database defines is one the program's table has.
bool columnsAreTheProgram(Connection& conn, const QString& table = QString())
{
    Statement st(conn, QStringLiteral("SELECT m.name, p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
                                      "WHERE m.type = 'table' AND (?1 IS NULL OR m.name = ?1)"));
    st.bind({table.isNull() ? QVariant() : QVariant(table)});
    while (st.step())
        if (!isProgramColumn(st.rawValue(0).toString(), st.rawValue(1).toString(), st.rawValue(2).toString()))
            return false;
    return true;
}

// ---------------------------------------------------------------- the marks and the rules

// The keys of zal_sistema: the file's format and password marks, and the repairs not told yet.
const QString kRepairsKey = QStringLiteral("reparacion");
const QStringList kMarkKeys{QStringLiteral("formato"), QStringLiteral("clave")};

// A row of the marks' table that the program writes: one of its keys and a text.
bool isMark(const pages::Row& row)
{
    const QString key = pages::textOf(row.values.value(0));
    return (kMarkKeys.contains(key) || key == kRepairsKey) && row.values.value(1).kind == pages::Value::Text;
}

QHash<QString, RowRule>& rowRules()
{
    static QHash<QString, RowRule> rules;
    return rules;
}

// What a value of a column of a declared type can be in a row the program wrote.
pages::Column columnOf(const QString& declared, bool notNull)
{
    int size = 0;
    pages::Column c;
    switch (fieldTypeOf(declared, &size)) {
    case FieldType::Text:
    case FieldType::Memo:
        c = {pages::Column::Text, size};
        break;
    case FieldType::Double:
        c.kind = pages::Column::Amount;
        break;
    case FieldType::DateTime:
        c.kind = pages::Column::Date;
        break;
    case FieldType::Variant:
        c.kind = pages::Column::Any;
        break;
    default:
        c.kind = pages::Column::Whole;
        break;
    }
    c.notNull = notNull;
    return c;
}

// ---------------------------------------------------------------- 1. find the damage

// The damaged file as the engine reads it, without changing it. With writable_schema the engine
// reads a file cut short up to its last page instead of refusing it whole, and passes over
// definitions it cannot parse. A header whose page size the pages deny is read with theirs, from a
// copy in memory.
struct Source {
    std::unique_ptr<Connection> conn;
    QString path;
    qint64 pageCount = 0;
    Budget budget;   // every statement on the damaged file has a limit on its steps
    bool schemaRead = true;

    void renew() { budget.renew(); }
};

std::unique_ptr<Source> openSource(const QString& path)
{
    auto source = std::make_unique<Source>();
    source->path = path;
    sqlite3* h = rawOpen(path, SQLITE_OPEN_READONLY);
    if (!h)
        raise(err::CannotOpen, path);
    QFile f(path);
    const int pageSize = pages::pageSizeOf(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray header = f.read(18);
        const int said = header.size() < 18 ? 0 : (quint8(header[16]) << 8 | quint8(header[17])) == 1 ? 65536 : (quint8(header[16]) << 8 | quint8(header[17]));
        if (pageSize > 0 && said != pageSize) {
            f.seek(0);
            QByteArray bytes = f.readAll();
            bytes[16] = char(pageSize == 65536 ? 0 : pageSize >> 8);
            bytes[17] = char(pageSize == 65536 ? 1 : pageSize & 0xFF);
            auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(bytes.size())));
            if (copy) {
                std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
                sqlite3_deserialize(h, "main", copy, bytes.size(), bytes.size(),
                                    SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
            }
        }
    }
    sqlite3_exec(h, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    // A name in double quotes that is no column of the table (its definition damaged) is an error,
    // not a text the engine would read as every row's value.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    source->conn = std::make_unique<Connection>(h, path);
    source->pageCount = QFileInfo(path).size() / std::max(pageSize, 512) + 1;
    source->budget.each = 1000 + source->pageCount * kStepsPerPage;
    sqlite3_progress_handler(h, 1000, spend, &source->budget);
    return source;
}

// What the new file is made of, and what the damaged file's definitions tell.
struct Definitions {
    QList<Object> objects;           // tables first, then indexes, then the rest
    QHash<QString, qint64> roots;    // the first page of every table and index, by name in lower case
    bool ours = false;               // the file names the table of the program's marks
    QSet<QString> replaced;          // tables whose definition, or one of their indexes' or triggers', was damaged
    std::unique_ptr<Connection> made;   // the definitions made, in memory
};

// The definitions of the damaged file: through the engine, or from the pages of its table of
// tables when the engine cannot read them. The program's own definition stands in for one that
// the damage made unusable: that cannot be made, that names no table of the file, or a table
// of the program's with a column the program's has not or of another type (a file of an older
// version lacks columns the program's has: the upgrade adds them). The program's definitions
// stand in for those that are lost too (a page of the table of tables broken or put elsewhere):
// every table, index and trigger of the program is in the repaired file, and the rows of a table
// whose definition was lost are looked for on the pages that no table reaches.
Definitions readDefinitions(Source& source)
{
    Definitions d;
    QList<Object> found;
    try {
        source.renew();
        Statement st(*source.conn, QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master WHERE sql IS NOT NULL "
                                                  "AND name NOT LIKE 'sqlite%' ORDER BY CASE type WHEN 'table' THEN 0 "
                                                  "WHEN 'index' THEN 1 ELSE 2 END, rowid"));
        while (st.step())
            found << Object{st.rawValue(0).toString(), st.rawValue(1).toString(), st.rawValue(2).toString(),
                            st.rawValue(3).toString(), st.rawValue(4).toLongLong()};
        source.renew();
        Statement roots(*source.conn, QStringLiteral("SELECT name, rootpage FROM sqlite_master WHERE type IN ('table', 'index')"));
        while (roots.step())
            d.roots.insert(roots.rawValue(0).toString().toLower(), roots.rawValue(1).toLongLong());
    } catch (const DbError&) {
        // The table of tables cannot be read: its rows are looked for on the pages themselves.
        source.schemaRead = false;
        d.roots.clear();
        found = schemaFromPages(pages::PageSource(source.conn->handle()), &d.roots);
    }
    // Whose file it is: its table of tables names the table of the program's marks; where that
    // definition is lost with a page of the table of tables, the marks themselves tell (later).
    d.ours = hasMarksTable(found);

    const QList<Object> program = programObjects();
    auto programs = [&](const QString& name) -> const Object* {
        for (const Object& o : program)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
        return nullptr;
    };
    d.made = memoryDatabase();
    QSet<QString> names;   // in lower case
    auto make = [&](const Object& o, bool replace) {
        const Object* own = programs(o.name);
        bool made = false;
        if (!replace) {
            d.made->execScript(QStringLiteral("SAVEPOINT definition"));
            try {
                createObject(*d.made, o.sql);
                // Made under the name its row gives, and a table of the program's with the program's columns.
                made = !d.made->scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {o.name}).isNull()
                    && (o.type != QLatin1String("table") || columnsAreTheProgram(*d.made, o.name));
            } catch (const DbError&) {
                made = false;
            }
            d.made->execScript(made ? QStringLiteral("RELEASE definition") : QStringLiteral("ROLLBACK TO definition; RELEASE definition"));
            if (!made && own)
                d.replaced.insert(own->table);
        }
        if (!made && own) {
            try {
                createObject(*d.made, own->sql);
                made = true;
            } catch (const DbError&) {
            }
        }
        if (made)
            names.insert(o.name.toLower());
    };
    for (const QString& type : {QStringLiteral("table"), QStringLiteral("index"), QStringLiteral("trigger"), QStringLiteral("view")}) {
        for (const Object& o : found)
            if (o.type == type && !names.contains(o.name.toLower()))
                make(o, false);
        for (const Object& o : program)
            if (o.type == type && !names.contains(o.name.toLower()))
                make(o, true);
    }
    d.objects = objectsOf(*d.made);
    for (Object& o : d.objects)
        o.root = d.roots.value(o.name.toLower());
    return d;
}

// An index of a table of the damaged file, and what its pages hold.
struct IndexFound {
    pages::Index index;
    IndexKey key;
    pages::IndexEntries entries;
};

// What the damaged file still tells of a table's size.
struct TableSize {
    std::optional<qint64> count;   // its number of rows, when the table's own pages read whole
    qint64 counter = 0;            // its automatic number's counter
    qint64 highest = 0;            // the highest number known to be in use
    // What each index of every row holds, where its pages read as a whole index in order.
    struct Held {
        QString index;
        const pages::IndexEntries* entries = nullptr;
    };
    QList<Held> indexes;
};

// What the first step finds of one table.
struct TableFound {
    QString name;
    pages::Table shape;             // its columns as the program writes them, its shape and its rule
    QList<int> valueColumns;        // its columns that are not the rowid
    QStringList columnNames;        // of those, quoted
    QList<IndexFound> indexes;
    TableSize size;
    QList<pages::Row> onPages;      // its rows as the pages hold them
    QSet<qint64> strays, cut, repeated;
    QSet<qint64> doubtful;          // the numbers of its rows on a damaged page
    QSet<qint64> odd;               // the numbers of its rows of sound pages with a value the program never writes
    std::optional<qint64> onItsPages;   // how many rows its pages hold, when its tree reads whole
    bool pagesDamaged = false;      // a page of its own, or its definition, found damaged
    bool indexesDamaged = false;    // a page of one of its indexes found damaged, or an index not whole or out of its order
};

struct Damage {
    QList<TableFound> tables;
    QHash<QString, qint64> counters;   // the counters found on the pages, by table
    qint64 sequenceRoot = 0;
};

// The pages the engine's own check finds damaged: the page each of its messages is about (the
// first it names). A page it says no tree uses is no damaged page: a tree it cannot read (a
// definition it cannot parse, a broken inner page) leaves its pages unused in its eyes.
QSet<qint64> pagesTheEngineNames(Source& source)
{
    QSet<qint64> named;
    static const QRegularExpression page(QStringLiteral(R"(page\s+(\d+))"), QRegularExpression::CaseInsensitiveOption);
    try {
        source.renew();
        Statement st(*source.conn, QStringLiteral("PRAGMA quick_check(%1)").arg(kCheckMessages));
        while (st.step()) {
            const QString message = st.rawValue(0).toString();
            const QRegularExpressionMatch m = page.match(message);
            if (m.hasMatch() && !message.contains(QLatin1String("never used")))
                named.insert(m.captured(1).toLongLong());
        }
    } catch (const DbError&) {
    }
    return named;
}

// strayed: a page of another table's rows stands in the place of one of the table's; what the
// table reads as itself then tells of those rows, and only its indexes tell of its own.
TableSize sizeOf(Source& source, const TableFound& t)
{
    TableSize size;
    Connection& conn = *source.conn;
    source.renew();
    size.counter = tryNumber([&] {
        return conn.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name});
    }).value_or(0);
    if (t.strays.isEmpty()) {
        // Counted on the table's own pages, not on whichever of its indexes the engine finds smallest.
        source.renew();
        size.count = tryNumber([&] { return conn.scalar(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoteName(t.name))); });
        // Where the engine cannot read the table (its definition lost its sense), its pages count it.
        if (!size.count)
            size.count = t.onItsPages;
        source.renew();
        size.highest = tryNumber([&] { return conn.scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(quoteName(t.name))); }).value_or(0);
    }
    // Only an index of every row that reads whole and in its order tells how many rows it had.
    for (const IndexFound& index : t.indexes)
        if (!index.index.partial && index.index.root > 0 && index.entries.whole && index.entries.ordered)
            size.indexes << TableSize::Held{index.index.name, &index.entries};
    size.highest = std::max(size.highest, size.counter);
    return size;
}

// The table of the automatic numbers' counters: a table's name and a whole number.
pages::Table sequenceShape(qint64 root, const QStringList& tables)
{
    pages::Table t;
    t.name = QStringLiteral("sqlite_sequence");
    t.root = root;
    t.columns = {{pages::Column::Text, 0}, {pages::Column::Number, 0}};
    t.shape = [tables](const pages::Row& row) {
        return row.values.at(1).kind == pages::Value::Integer && tables.contains(pages::textOf(row.values.at(0)));
    };
    return t;
}

// A table as the program writes it: its columns, and the rule of its rows.
TableFound tableOf(Connection& made, const QString& table, qint64 root)
{
    TableFound t;
    t.name = table;
    t.shape.name = table;
    t.shape.root = root;
    struct Col {
        QString name, type;
        bool key = false;
        bool notNull = false;
    };
    QList<Col> cols;
    int keys = 0;
    {
        Statement st(made, QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(table)));
        while (st.step()) {
            cols << Col{st.rawValue(1).toString(), st.rawValue(2).toString(), st.rawValue(5).toInt() > 0, st.rawValue(3).toInt() != 0};
            keys += cols.last().key;
        }
    }
    QStringList names;
    for (int i = 0; i < cols.size(); ++i) {
        const Col& c = cols.at(i);
        names << c.name;
        // A single INTEGER key is the rowid itself: the rowid fills it.
        if (keys == 1 && c.key && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
            t.shape.columns << pages::Column{pages::Column::Key};
            continue;
        }
        t.shape.columns << columnOf(c.type, c.notNull);
        t.valueColumns << i;
        t.columnNames << quoteName(c.name);
    }
    if (table == QLatin1String("zal_sistema")) {
        // Only the program writes its marks, and its report of a repair is as long as it needs.
        t.shape.shape = isMark;
        for (pages::Column& c : t.shape.columns)
            c.size = 0;
    } else if (const RowRule rule = rowRules().value(table)) {
        t.shape.rule = [rule, names](const pages::Row& row) {
            QVariantHash values;
            for (int i = 0; i < names.size(); ++i)
                values.insert(names.at(i), variantOf(row.values.value(i)));
            return rule(values);
        };
    }
    return t;
}

// Step 1. Where the damaged file is damaged, and what it still tells of each table: its rows on
// the pages, its indexes' entries, its size.
Damage findDamage(Source& source, const Definitions& defs)
{
    Damage damage;
    const QSet<qint64> named = pagesTheEngineNames(source);
    QHash<QString, IndexKey> keys;
    const QMap<QString, IndexedTable> indexed = indexedTables(*defs.made, &keys);
    QList<pages::Table> shapes;
    QStringList names;
    for (const Object& o : defs.objects) {
        if (o.type != QLatin1String("table"))
            continue;
        TableFound t = tableOf(*defs.made, o.name, o.root);
        t.pagesDamaged = defs.replaced.contains(o.name);
        for (pages::Index index : indexed.value(o.name).indexes) {
            index.root = defs.roots.value(index.name.toLower());
            t.indexes << IndexFound{index, keys.value(index.name), {}};
        }
        shapes << t.shape;
        names << t.name;
        damage.tables << t;
    }
    if (source.schemaRead) {
        source.renew();
        damage.sequenceRoot = tryNumber([&] {
            return source.conn->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence'"));
        }).value_or(0);
    }
    shapes << sequenceShape(damage.sequenceRoot, names);

    // The rows on the pages themselves, for what the engine cannot read. They also tell which rows
    // the engine would read of a table from a page of another table's rows put in the place of one
    // of its own (those rows are not the table's), and which pages of a table are damaged.
    pages::Findings findings;
    const QHash<QString, QList<pages::Row>> onPages = pages::readTables(pages::PageSource(source.conn->handle()), shapes, &findings, named);
    for (const pages::Row& r : onPages.value(QStringLiteral("sqlite_sequence")))
        damage.counters[pages::textOf(r.values.at(0))] = std::max(damage.counters.value(pages::textOf(r.values.at(0))), r.values.at(1).integer);
    QSet<QString> namedTables;
    for (const qint64 page : named)
        namedTables.insert(findings.owners.value(page));
    for (TableFound& t : damage.tables) {
        t.onPages = onPages.value(t.name);
        t.strays = findings.strays.value(t.name);
        t.cut = findings.cut.value(t.name);
        t.repeated = findings.repeated.value(t.name);
        t.doubtful = findings.doubtful.value(t.name);
        t.odd = findings.odd.value(t.name);
        if (findings.counted.contains(t.name))
            t.onItsPages = findings.counted.value(t.name);
        t.pagesDamaged = t.pagesDamaged || !t.strays.isEmpty() || !t.cut.isEmpty() || !t.doubtful.isEmpty()
            || findings.broken.contains(t.name) || findings.loose.contains(t.name) || namedTables.contains(t.name);
        QList<pages::Index> indexes;
        for (const IndexFound& index : t.indexes)
            indexes << index.index;
        const QList<pages::IndexEntries> read = pages::readIndexes(pages::PageSource(source.conn->handle()), indexes);
        for (int i = 0; i < t.indexes.size(); ++i) {
            IndexFound& index = t.indexes[i];
            index.entries = read.at(i);
            const bool namedPage = std::any_of(index.entries.pages.cbegin(), index.entries.pages.cend(),
                                               [&](qint64 p) { return named.contains(p); });
            if (index.index.root > 0 && (!index.entries.whole || !index.entries.ordered || namedPage))
                t.indexesDamaged = true;
        }
        t.size = sizeOf(source, t);
    }
    return damage;
}

// ---------------------------------------------------------------- 2. salvage

// The rows found of one table, by number: the first read of a number is the row. Rows that have
// nothing but their number (a number below 1, which no row is ever given, or every value Null)
// are no rows that were saved: a broken page yields them where it held rows, and they are left
// out.
class TableRows {
public:
    explicit TableRows(const TableFound& table) : table_(table) {}

    // What a scan of the damaged file selects: the rowid, then the values in the order of the columns.
    QString selectList() const
    {
        return table_.columnNames.isEmpty() ? QStringLiteral("rowid") : QStringLiteral("rowid, ") + table_.columnNames.join(QLatin1Char(','));
    }

    // Rows above the table's counter were never handed out: a broken page made them up.
    void setCeiling(qint64 ceiling) { ceiling_ = ceiling; }

    // The numbers under which the engine reads what is not a row of the table as it was written
    // (the rows of another table's page in the place of one of its own, rows cut short by the end
    // of the file, a number two cells claim): what the engine reads under them is not kept (the
    // table's own row of that number, if any, comes from its page).
    void setMisread(const QSet<qint64>& numbers) { misread_ = numbers; }

    // The row the statement stands on (as selectList gives it).
    void add(sqlite3_stmt* read)
    {
        pages::Row row;
        row.rowid = sqlite3_column_int64(read, 0);
        if (misread_.contains(row.rowid))
            return;
        seen.insert(row.rowid);
        row.values.resize(table_.shape.columns.size());
        for (int i = 0; i < table_.valueColumns.size(); ++i)
            row.values[table_.valueColumns.at(i)] = valueOf(read, i + 1);
        add(row);
    }

    // A row read from the pages themselves; its values in the table's column order.
    void add(pages::Row row)
    {
        bool empty = true;
        for (const int c : table_.valueColumns)
            empty = empty && (c >= row.values.size() || row.values.at(c).kind == pages::Value::Null);
        if (row.rowid < 1 || (empty && !table_.valueColumns.isEmpty()) || (ceiling_ > 0 && row.rowid > ceiling_) || rows.contains(row.rowid))
            return;
        while (row.values.size() < table_.shape.columns.size())
            row.values.append(pages::Value());
        highest = std::max(highest, row.rowid);
        rows.insert(row.rowid, row);
    }

    const TableFound& found() const { return table_; }

    QMap<qint64, pages::Row> rows;   // by number
    QSet<qint64> seen;               // the numbers of the rows the engine read as the table's
    qint64 highest = 0;              // the highest number found
    QSet<qint64> unfit;              // the numbers of rows of damaged pages that the check left out
    bool whole = false;              // the engine read the table whole

    // What the new file kept (step 4).
    qint64 copied = 0;
    QSet<qint64> kept;
    qint64 refused = 0;              // damaged values the table's own checks refuse

private:
    const TableFound& table_;
    qint64 ceiling_ = 0;
    QSet<qint64> misread_;
};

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

// Reads what the engine can still read of one table. A scan in rowid order reads until it meets
// a broken page or a row out of order (which only a broken page yields); past it the rows are
// looked up one number at a time (each lookup reaches its row through the pages that are still
// sound) until a scan can go on again. Every number is looked up at most once and every scan
// starts past the last number read in order, so the salvage ends on any file. True when the table
// read whole.
bool salvageTable(Source& source, TableRows& rows, const TableSize& size)
{
    Connection& conn = *source.conn;
    const QString select = QStringLiteral("SELECT %1 FROM %2 ").arg(rows.selectList(), quoteName(rows.found().name));
    qint64 frontier = 0;   // the last number read in order
    // Reads from past after in rowid order; true when the scan reached the end of the table.
    auto scanFrom = [&](qint64 after) {
        try {
            source.renew();
            Statement read(conn, select + QStringLiteral("WHERE rowid > ? ORDER BY rowid"));
            read.bind({after});
            while (read.step()) {
                const qint64 id = sqlite3_column_int64(read.get(), 0);
                rows.add(read.get());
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
        highest = std::max(highest, highestOf(index.entries->rows));
    // A damaged number can be as high as numbers go: the sums stop at the highest number there is.
    const qint64 most = std::numeric_limits<qint64>::max();
    const qint64 span = source.pageCount > most / kRowsPerPage ? most : source.pageCount * kRowsPerPage;
    const qint64 from = std::max<qint64>(frontier, 0);
    const qint64 last = from > most - span ? most : from + span;
    const qint64 bound = std::min(highest, last);
    std::unique_ptr<Statement> lookup;
    try {
        lookup = std::make_unique<Statement>(conn, select + QStringLiteral("WHERE rowid = ?"));
    } catch (const DbError&) {
        return false;
    }
    qint64 misses = 0;
    // id is the number looked up last: the next one is looked up only while it is within last.
    for (qint64 id = from; id < last && (id < bound || misses < kProbeSpan);) {
        ++id;
        source.renew();
        try {
            sqlite3_reset(lookup->get());
            sqlite3_bind_int64(lookup->get(), 1, id);
            if (lookup->step()) {
                rows.add(lookup->get());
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

// Step 2. Every row that can still be read: through the engine first; what the engine could not
// read of a table is looked for on the pages themselves.
std::vector<std::unique_ptr<TableRows>> salvage(Source& source, Damage& damage)
{
    std::vector<std::unique_ptr<TableRows>> tables;
    for (TableFound& t : damage.tables) {
        auto rows = std::make_unique<TableRows>(t);
        rows->setMisread(t.strays + t.cut + t.repeated);
        if (source.schemaRead) {
            rows->whole = salvageTable(source, *rows, t.size);
            // A scan that ends early without an error (a broken page that reads as an empty one) is
            // caught by an index of the table's that holds more rows; a page of another table's rows
            // stands where one of the table's own should be; rows run past the end of the file; two
            // cells claim one number.
            const bool more = std::any_of(t.size.indexes.cbegin(), t.size.indexes.cend(), [&](const TableSize::Held& index) {
                return notKept(index.entries->rows, rows->seen).value_or(0) > 0;
            });
            if ((t.size.count && *t.size.count > rows->seen.size()) || more || !t.strays.isEmpty() || !t.cut.isEmpty()
                || !t.repeated.isEmpty())
                rows->whole = false;
        }
        tables.push_back(std::move(rows));
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        TableRows* rows = tables.at(i).get();
        if (rows->whole)
            continue;
        TableFound& t = damage.tables[qsizetype(i)];
        // The counter the engine no longer finds (its table of counters or its definition lost)
        // may still be on the pages.
        if (t.size.counter == 0) {
            t.size.counter = damage.counters.value(t.name);
            t.size.highest = std::max(t.size.highest, t.size.counter);
        }
        // Rows numbered above the table's counter were never handed out.
        if (t.size.counter > 0) {
            qint64 indexed = 0;
            for (const TableSize::Held& index : t.size.indexes)
                if (notKept(index.entries->rows, QSet<qint64>(rows->rows.keyBegin(), rows->rows.keyEnd())))
                    indexed = std::max(indexed, highestOf(index.entries->rows));
            rows->setCeiling(std::max({t.size.counter, t.size.highest, rows->highest, indexed}));
        }
        for (const pages::Row& r : t.onPages)
            rows->add(r);
    }
    return tables;
}

// ---------------------------------------------------------------- 3. check the rows

// Step 3. A row read from a page found damaged may hold values other than those written: it is
// kept only when every value is one the program could have written. The others are left out,
// and told as lost; the damaged original keeps them.
void checkRows(std::vector<std::unique_ptr<TableRows>>& tables)
{
    for (auto& rows : tables) {
        const TableFound& t = rows->found();
        for (const qint64 number : t.doubtful) {
            const auto it = rows->rows.constFind(number);
            if (it != rows->rows.cend() && !pages::rowFits(*it, t.shape)) {
                rows->unfit.insert(number);
                rows->rows.erase(it);
            }
        }
    }
}

// ---------------------------------------------------------------- 4. rebuild

// Writes the rows kept of a table into the new file.
void insertRows(Connection& target, TableRows& rows)
{
    const TableFound& t = rows.found();
    QStringList marks{QStringLiteral("?")};
    for (int i = 0; i < t.columnNames.size(); ++i)
        marks << QStringLiteral("?");
    const QString into = t.columnNames.isEmpty() ? QStringLiteral("(rowid)")
                                                 : QStringLiteral("(rowid, %1)").arg(t.columnNames.join(QLatin1Char(',')));
    Statement insert(target, QStringLiteral("INSERT OR IGNORE INTO %1 %2 VALUES (%3)").arg(quoteName(t.name), into, marks.join(QLatin1Char(','))));
    sqlite3_stmt* st = insert.get();
    for (const pages::Row& row : std::as_const(rows.rows)) {
        sqlite3_bind_int64(st, 1, row.rowid);
        for (int i = 0; i < t.valueColumns.size(); ++i)
            bindValue(st, i + 2, row.values.value(t.valueColumns.at(i)));
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) {
            if (sqlite3_changes(target.handle()) > 0) {
                ++rows.copied;
                rows.kept.insert(row.rowid);
            }
        } else if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
            ++rows.refused;
        } else {
            sqlite3_reset(st);
            target.fail(rc);   // the new file itself fails: the repair cannot go on
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
}

// Step 4. The new file: the tables, the rows kept, counters that go on from where they were and
// above every number still in use, the indexes and triggers, and the marks. Marks of another
// format or password are another program's file (notOurs); marks that went with a broken page,
// while the file still says whose it is, are written again, so the rows that were read are not
// thrown away with them.
void rebuild(Connection& target, Source& source, const Definitions& defs, const Damage& damage,
             std::vector<std::unique_ptr<TableRows>>& tables, const QString& connect, bool* notOurs)
{
    target.execScript(QStringLiteral("PRAGMA synchronous = FULL; BEGIN;"));
    for (const Object& o : defs.objects)
        if (o.type == QLatin1String("table"))
            createObject(target, o.sql);
    for (auto& rows : tables)
        insertRows(target, *rows);
    auto raiseCounter = [&](const QVariant& name, const QVariant& seq) {
        target.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {seq, name});
    };
    if (source.schemaRead) {
        try {
            source.renew();
            Statement seq(*source.conn, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
            while (seq.step())
                raiseCounter(seq.rawValue(0), seq.rawValue(1));
        } catch (const DbError&) {
        }
    }
    for (auto it = damage.counters.cbegin(); it != damage.counters.cend(); ++it)
        raiseCounter(it.key(), it.value());
    keepCountersAhead(target);
    for (const Object& o : defs.objects) {
        if (o.type != QLatin1String("table")) {
            try {
                createObject(target, o.sql);
            } catch (const DbError&) {
                // A unique index that the salvaged rows break is left out rather than losing rows.
            }
        }
    }
    const QVariant format = target.scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = 'formato'"));
    const QVariant stored = target.scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = 'clave'"));
    const QString password = passwordOf(connect);
    // Where what is left of its table of tables does not name the marks' table, only the marks
    // themselves can say the file is the program's.
    *notOurs = (!format.isNull() && format.toString() != QLatin1String(kFileFormat))
        || (!stored.isNull() && !password.isNull() && stored.toString() != password) || (!defs.ours && format.isNull());
    if (*notOurs)
        raise(err::Corrupt, source.path);
    if (format.isNull() || stored.isNull()) {
        if (password.isNull())
            raise(err::Corrupt, source.path);
        if (format.isNull())
            target.exec(QStringLiteral("INSERT INTO zal_sistema (clave, valor) VALUES ('formato', ?)"), {QString::fromLatin1(kFileFormat)});
        if (stored.isNull())
            target.exec(QStringLiteral("INSERT INTO zal_sistema (clave, valor) VALUES ('clave', ?)"), {password});
    }
    target.execScript(QStringLiteral("COMMIT;"));
    if (target.scalar(QStringLiteral("PRAGMA integrity_check(1)")).toString() != QLatin1String("ok"))
        raise(err::Corrupt, source.path);
}

// ---------------------------------------------------------------- 5. store and tell the loss

// The rows that did not come back: exactly when the table's own pages or one of its indexes tell
// how many it had (the most any of them tells), otherwise up to the highest number known to have
// been in use (a broken page hides how many rows it held); none when nothing tells either.
// indexes: what the table's own indexes in the damaged file hold.
std::optional<qint64> lostRows(const TableRows& rows, const QList<const pages::IndexEntries*>& indexes, bool* exact)
{
    const TableSize& size = rows.found().size;
    std::optional<qint64> lost;
    if (size.count)
        lost = *size.count - rows.copied;
    for (const pages::IndexEntries* index : indexes)
        lost = std::max(lost.value_or(0), notKept(index->rows, rows.kept).value_or(0));
    *exact = lost.has_value();
    if (!lost && size.counter > 0)
        lost = std::max(size.highest, highestOf(rows.kept)) - rows.copied;
    if (lost)
        lost = std::max<qint64>(*lost, 0);
    return lost;
}

// The entries each row kept has in each index of its table, as the new file makes them: index
// name -> row number -> the EntryHash of its entry (no entry: a row an index of some rows leaves out).
QHash<QString, QHash<qint64, quint64>> entriesKept(Connection& target, const QString& table, QHash<QString, IndexKey>& keys,
                                                    const QList<pages::Index>& indexes)
{
    QHash<QString, QHash<qint64, quint64>> out;
    for (const pages::Index& index : indexes) {
        const IndexKey& key = keys[index.name];
        if (key.terms.isEmpty() || key.terms.contains(QString()))
            continue;
        QString sql = QStringLiteral("SELECT rowid, zal_entry(%1, rowid) FROM %2").arg(key.terms.join(QStringLiteral(", ")), quoteName(table));
        if (index.partial)
            sql += QStringLiteral(" WHERE %1").arg(key.where);
        Statement st(target, sql);
        QHash<qint64, quint64>& entries = out[index.name];
        while (st.step())
            entries.insert(sqlite3_column_int64(st.get(), 0), quint64(sqlite3_column_int64(st.get(), 1)));
    }
    return out;
}

// What the damaged file's indexes (those whose tree reads whole) say of the rows kept. A row is in
// doubt when an index holds for it an entry that is none of its entries in any of its table's
// indexes, or lacks its entry while no other index shows its number right; an index that holds a
// row's own entry besides others, or another index's entry of the row (a page of another index in
// its place), is shown wrong alone. disagree receives whether any entry of any index is not the
// one the rows kept make.
QSet<qint64> doubtfulByIndexes(const TableRows& rows, const QHash<QString, QHash<qint64, quint64>>& kept, bool* disagree)
{
    QSet<qint64> doubtful;
    struct Held {
        const QHash<qint64, quint64>* expected;
        QHash<qint64, QList<quint64>> entries;   // by row
    };
    QList<Held> indexes;
    for (const IndexFound& index : rows.found().indexes) {
        if (!index.entries.whole || !kept.contains(index.index.name))
            continue;
        Held held{&kept.find(index.index.name).value(), {}};
        for (auto it = index.entries.byRow.cbegin(); it != index.entries.byRow.cend(); ++it)
            for (const QByteArray& record : it.value())
                held.entries[it.key()] << pages::entryHash(record).value_or(0);
        // An entry of a row not kept: the row lost, or the index wrong.
        for (auto it = held.entries.cbegin(); it != held.entries.cend(); ++it)
            if (!rows.kept.contains(it.key()))
                *disagree = true;
        indexes << held;
    }
    for (const qint64 row : rows.kept) {
        QSet<quint64> own;   // its entries in every index
        bool confirmed = false;
        for (const Held& index : indexes) {
            const auto e = index.expected->constFind(row);
            if (e != index.expected->cend()) {
                own.insert(e.value());
                confirmed = confirmed || index.entries.value(row).contains(e.value());
            }
        }
        for (const Held& index : indexes) {
            const QList<quint64> held = index.entries.value(row);
            const auto e = index.expected->constFind(row);
            const bool has = e != index.expected->cend();
            if (held.size() != (has ? 1 : 0) || (has && held.first() != e.value()))
                *disagree = true;
            if (has && held.contains(e.value()))
                continue;
            const bool others = std::all_of(held.cbegin(), held.cend(), [&](quint64 h) { return own.contains(h); });
            if (!(others && confirmed))
                doubtful.insert(row);
        }
    }
    return doubtful;
}

// The values the damaged file's indexes still hold of some rows, by their columns.
QHash<qint64, QVariantHash> indexedValuesOf(const TableRows& rows, const QSet<qint64>& numbers)
{
    QHash<qint64, QVariantHash> out;
    for (const IndexFound& index : rows.found().indexes) {
        if (!index.entries.whole)
            continue;
        for (const qint64 row : numbers) {
            for (const QByteArray& record : index.entries.byRow.value(row)) {
                const std::optional<QList<pages::Value>> values = pages::valuesOf(record);
                for (int i = 0; values && i < index.key.columns.size() && i < values->size(); ++i)
                    if (!index.key.columns.at(i).isEmpty())
                        out[row].insert(index.key.columns.at(i), variantOf(values->at(i)));
            }
        }
    }
    return out;
}

// The most rows of one table whose values the report keeps.
constexpr int kLostRowsTold = 5000;

// Step 5, what to tell: for each table whose pages, indexes or definition were damaged or that
// lost rows, the rows lost (exactly where its pages or an index counted them) and the rows in
// doubt (read from a damaged page, or disagreeing with their index entries). The marks' table
// tells only the rows that were no marks: the marks are written again.
QList<RepairLoss> lossesOf(Connection& target, const std::vector<std::unique_ptr<TableRows>>& tables)
{
    QList<RepairLoss> out;
    sqlite3_create_function_v2(target.handle(), "zal_entry", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, entryFunction,
                               nullptr, nullptr, nullptr);
    QHash<QString, IndexKey> keys;
    const QMap<QString, IndexedTable> repaired = indexedTables(target, &keys);
    for (const auto& rows : tables) {
        const TableFound& t = rows->found();
        bool disagree = false;
        QSet<qint64> doubtful = doubtfulByIndexes(*rows, entriesKept(target, t.name, keys, repaired.value(t.name).indexes), &disagree);
        doubtful.unite((t.doubtful + t.odd).intersect(rows->kept));
        const bool damaged = t.pagesDamaged || t.indexesDamaged || disagree || !doubtful.isEmpty();
        RepairLoss loss;
        loss.table = t.name;
        loss.kept = rows->copied;
        if (t.name == QLatin1String("zal_sistema")) {
            loss.rows = std::count_if(rows->unfit.cbegin(), rows->unfit.cend(), [&](qint64 n) { return !rows->kept.contains(n); });
            loss.exact = true;
        } else {
            // The indexes of the damaged file that are the table's own: those that hold the entry
            // the new file's index of the same name holds for each row kept.
            QList<const pages::IndexEntries*> own;
            const QList<pages::IndexEntries> newEntries = pages::readIndexes(target.path(), repaired.value(t.name).indexes);
            for (const TableSize::Held& held : t.size.indexes) {
                for (int i = 0; i < repaired.value(t.name).indexes.size(); ++i) {
                    const pages::IndexEntries& mine = newEntries.at(i);
                    if (repaired.value(t.name).indexes.at(i).name == held.index && mine.whole
                        && std::all_of(mine.records.cbegin(), mine.records.cend(),
                                       [&](const QByteArray& record) { return held.entries->records.contains(record); }))
                        own << held.entries;
                }
            }
            const std::optional<qint64> lost = lostRows(*rows, own, &loss.exact);
            loss.counted = lost.has_value();
            loss.rows = lost.value_or(0);
        }
        if (loss.rows == 0 && loss.counted && !damaged)
            continue;
        QList<qint64> numbers(doubtful.cbegin(), doubtful.cend());
        std::sort(numbers.begin(), numbers.end());
        loss.doubtful = numbers.size();
        loss.doubtfulRows = numbers;
        QSet<qint64> lost = rows->unfit;
        for (const IndexFound& index : t.indexes)
            if (index.entries.whole && lost.size() < kLostRowsTold)
                for (const qint64 n : index.entries.rows)
                    if (!rows->kept.contains(n) && lost.size() < kLostRowsTold)
                        lost.insert(n);
        lost.subtract(rows->kept);
        loss.indexedValues = indexedValuesOf(*rows, lost + doubtful);
        out << loss;
    }
    return out;
}

QJsonObject jsonOf(const RepairLoss& loss)
{
    QJsonObject o;
    o.insert(QStringLiteral("tabla"), loss.table);
    o.insert(QStringLiteral("perdidas"), loss.rows);
    o.insert(QStringLiteral("recuperadas"), loss.kept);
    o.insert(QStringLiteral("contadas"), loss.counted);
    o.insert(QStringLiteral("exactas"), loss.exact);
    QJsonArray doubtful;
    for (const qint64 n : loss.doubtfulRows)
        doubtful.append(n);
    o.insert(QStringLiteral("dudosas"), doubtful);
    QJsonObject lost;
    for (auto it = loss.indexedValues.cbegin(); it != loss.indexedValues.cend(); ++it)
        lost.insert(QString::number(it.key()), QJsonObject::fromVariantHash(it.value()));
    o.insert(QStringLiteral("valores"), lost);
    return o;
}

RepairLoss lossOf(const QJsonObject& o)
{
    RepairLoss loss;
    loss.table = o.value(QStringLiteral("tabla")).toString();
    loss.rows = o.value(QStringLiteral("perdidas")).toInteger();
    loss.kept = o.value(QStringLiteral("recuperadas")).toInteger();
    loss.counted = o.value(QStringLiteral("contadas")).toBool(true);
    loss.exact = o.value(QStringLiteral("exactas")).toBool();
    for (const QJsonValue n : o.value(QStringLiteral("dudosas")).toArray())
        loss.doubtfulRows << n.toInteger();
    loss.doubtful = loss.doubtfulRows.size();
    const QJsonObject lost = o.value(QStringLiteral("valores")).toObject();
    for (auto it = lost.constBegin(); it != lost.constEnd(); ++it)
        loss.indexedValues.insert(it.key().toLongLong(), it.value().toObject().toVariantHash());
    return loss;
}

QList<RepairReport> reportsOf(const QVariant& stored)
{
    QList<RepairReport> out;
    for (const QJsonValue r : QJsonDocument::fromJson(stored.toString().toUtf8()).array()) {
        RepairReport report;
        report.backup = r.toObject().value(QStringLiteral("copia")).toString();
        for (const QJsonValue l : r.toObject().value(QStringLiteral("tablas")).toArray())
            report.losses << lossOf(l.toObject());
        out << report;
    }
    return out;
}

QJsonObject jsonOf(const RepairReport& report)
{
    QJsonArray losses;
    for (const RepairLoss& l : report.losses)
        losses.append(jsonOf(l));
    QJsonObject o;
    o.insert(QStringLiteral("copia"), report.backup);
    o.insert(QStringLiteral("tablas"), losses);
    return o;
}

// Step 5, kept in the new file: the report of this repair after those not told yet (a file
// damaged again before the user was told of its last repair).
void storeReport(Connection& target, const RepairReport& report)
{
    QJsonArray reports;
    for (const RepairReport& r : reportsOf(target.scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = ?"), {kRepairsKey})))
        reports.append(jsonOf(r));
    reports.append(jsonOf(report));
    target.execScript(QStringLiteral("BEGIN"));
    target.exec(QStringLiteral("INSERT OR REPLACE INTO zal_sistema (clave, valor) VALUES (?, ?)"),
                {kRepairsKey, QString::fromUtf8(QJsonDocument(reports).toJson(QJsonDocument::Compact))});
    target.execScript(QStringLiteral("COMMIT"));
}

} // namespace

bool definitionsAgree(Connection& conn)
{
    // Only the program's files: another program's file is refused as such.
    if (conn.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'zal_sistema'")).toLongLong() == 0)
        return true;
    // A file of this version defines the program's tables word for word.
    QStringList others;
    {
        Statement st(conn, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
        while (st.step()) {
            const QString name = st.rawValue(0).toString().toLower();
            const auto own = programTables().constFind(name);
            if (own != programTables().cend() && own.value() != st.rawValue(1).toString())
                others << name;
        }
    }
    QHash<QString, QSet<QString>> columns;   // the file's, by table, in lower case
    for (const QString& table : others) {
        Statement st(conn, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind({table});
        while (st.step())
            columns[table].insert(st.rawValue(0).toString().toLower());
    }
    for (auto t = columns.cbegin(); t != columns.cend(); ++t) {
        const QHash<QString, QString> own = programColumns().value(t.key());
        for (auto c = own.cbegin(); c != own.cend(); ++c)
            if (!t->contains(c.key()))
                return false;
    }
    return true;
}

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
        return pages::indexesAgree(pages::PageSource(conn.handle()), indexes, expected);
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

void setRowRule(const QString& table, RowRule rule)
{
    rowRules().insert(table, std::move(rule));
}

QList<RepairReport> untoldRepairs(Database& database)
{
    const std::shared_ptr<Connection> conn = database.connection();
    if (!conn)
        return {};
    return reportsOf(conn->scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = ?"), {kRepairsKey}));
}

void repairsTold(Database& database)
{
    if (const std::shared_ptr<Connection> conn = database.connection())
        conn->exec(QStringLiteral("DELETE FROM zal_sistema WHERE clave = ?"), {kRepairsKey});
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
        if (f.read(16) != QByteArray("SQLite format 3", 16))
            raise(err::UnrecognizedFormat, path);
    }

    const std::unique_ptr<Source> source = openSource(path);
    const Definitions defs = readDefinitions(*source);
    Damage damage = findDamage(*source, defs);
    std::vector<std::unique_ptr<TableRows>> tables = salvage(*source, damage);
    checkRows(tables);

    // The new file is built beside the original.
    const QString temp = info.absoluteFilePath() + QStringLiteral(".reparando");
    removeRepairLeftovers(info.absoluteFilePath());
    bool reused = false;
    const QString backup = backupName(info.absoluteFilePath(), &reused);
    RepairReport report;
    report.backup = QDir::toNativeSeparators(backup);
    {
        Handle dst;
        dst.h = rawOpen(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!dst.h)
            raise(err::CannotOpen, temp);
        Connection target(dst.h, temp);
        dst.h = nullptr;
        bool notOurs = false;
        try {
            rebuild(target, *source, defs, damage, tables, connect, &notOurs);
            report.losses = lossesOf(target, tables);
            storeReport(target, report);
        } catch (const DbError&) {
            target.close();
            removeRepairLeftovers(info.absoluteFilePath());
            raise(notOurs ? err::UnrecognizedFormat : err::Corrupt, path);
        }
    }
    source->conn->close();

    // Keep the original, then move the salvaged file into its place in one step.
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
        *losses = report.losses;
    return backup;
}

} // namespace db
