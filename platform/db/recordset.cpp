// Record sets: the rows of a table or query held in memory with a cursor, the edit buffer of
// AddNew/Edit, and the writes back to the base tables by their row ids.
#include "platform/db/connection.h"
#include "platform/db/criteria.h"
#include "platform/db/database.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>


namespace db {

namespace {

// Tells a query from a table name by its first word. After leading blanks, a text that opens with
// a parenthesis counts as a query, and so does one whose first word is SELECT, TRANSFORM or
// PARAMETERS in any case. The first word ends at a blank or a parenthesis. For example, "  Select
// (a) from t" gives the head "Select", so true, while "Orders" gives the head "Orders", so false.
bool looksLikeSql(const QString& source)
{
    // The first word, up to a blank or an opening parenthesis.
    qsizetype start = 0;
    while (start < source.size() && source.at(start).isSpace())
        ++start;
    if (start < source.size() && source.at(start) == QLatin1Char('('))
        return true;
    qsizetype end = start;
    while (end < source.size() && !source.at(end).isSpace() && source.at(end) != QLatin1Char('('))
        ++end;
    // The head is the characters from start to end. An empty or all-blank text gives an empty
    // head, which matches no keyword, so the text counts as a table name.
    const QStringView head = QStringView(source).mid(start, end - start);
    return head.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0
        || head.compare(QLatin1String("TRANSFORM"), Qt::CaseInsensitive) == 0
        || head.compare(QLatin1String("PARAMETERS"), Qt::CaseInsensitive) == 0;
}

// Positions of the top-level keywords of a translated SELECT; -1 when absent.
struct SelectShape {
    int from = -1;
    bool groupedOrDistinct = false;
};

// Scans the text once, skipping quoted spans and counting parentheses, so only words at depth 0
// count. The first top-level FROM gives its character position, and any top-level DISTINCT, GROUP,
// UNION, INTERSECT, EXCEPT or HAVING sets groupedOrDistinct. For example, "SELECT a FROM (SELECT
// DISTINCT b FROM t)" gives from = 9, and its DISTINCT, at depth 1, leaves groupedOrDistinct
// false.
SelectShape shapeOf(const QString& sql)
{
    SelectShape shape;
    int depth = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A quote jumps to its matching quote. With no closing quote the scan ends, so no word
        // after it is seen.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sql.indexOf(c, i + 1);
            i = end < 0 ? sql.size() : end;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && c.isLetter() && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_')))) {
            int j = i;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            // Only the first top-level FROM is kept. A later one, after a UNION for instance,
            // leaves from as it was.
            if (word == QLatin1String("FROM") && shape.from < 0)
                shape.from = i;
            else if (word == QLatin1String("DISTINCT") || word == QLatin1String("GROUP") || word == QLatin1String("UNION")
                     || word == QLatin1String("INTERSECT") || word == QLatin1String("EXCEPT") || word == QLatin1String("HAVING"))
                shape.groupedOrDistinct = true;
            // Skips the rest of the word; the loop's ++i then lands on the character after it.
            i = j - 1;
        }
    }
    return shape;
}

} // namespace

// The state of one record set, made by openRecordset and held through a shared pointer. The fields
// give the column layout, the rows are kept with bookmarks in ascending order, and pos is the
// cursor over them.
struct Recordset::Impl {
    std::shared_ptr<Connection> conn;
    RecordsetType type = RecordsetType::Dynaset;
    QString source;
    QString sql;                    // translated, with the row-id columns when updatable
    QVariantList parameters;        // the values of sql's ?1, ?2, ...
    QList<FieldInfo> fields;
    QStringList rowidTables;        // base tables whose keys the rows carry
    QStringList keyColumns;         // the key column of each of them (its primary key, or rowid)
    // Each entry is an index into the statement's columns. The key columns come after the query's
    // own, so slot i sits at fields.size() + i.
    QList<int> rowidColumn;         // result column of each key
    // Set only when the statement with the key columns added could be prepared. addNew, edit and
    // remove raise ReadOnly without it.
    bool canUpdate = false;
    // Cleared by close(). From then on check() raises InvalidOperation on every call that goes
    // through impl().
    bool open = true;

    struct Row {
        QVariantList values;
        QVariantList rowids;        // the key of the row in each base table
        bool deleted = false;
        int id = 0;                 // bookmark
    };
    QList<Row> rows;                // bookmarks (ids) grow along the list
    int pos = 0;                    // -1 BOF, rows.size() EOF
    // Bookmarks start at 1, so 0 in lastModified can mean that no row has been written. nextId is
    // never reset, so a load after a requery gives higher ids than before.
    int nextId = 1;
    // Kept as rows come and go, so that moves, EOF/BOF and counts cost nothing per row.
    int live = 0;                   // rows not deleted
    QList<int> deletedAt;           // positions of the deleted rows, ascending
    mutable QHash<QString, int> nameIndex;   // field names as asked for -> field index
    std::unique_ptr<Statement> prepared;     // sql, prepared by build() and not yet run
    Connection::FileStamp loadedStamp = Connection::kNoStamp;   // the file's stamp when the rows were read
    int maxRows = -1;                        // rows read at most; all when negative
    // Set by a find that reaches no row. Cleared by a find that moves, by a load and by a requery.
    bool noMatch = false;
    // The bookmark of the row write() last stored. While it is 0, lastModified() raises
    // NoCurrentRecord.
    int lastModified = 0;

    // While not None, field() returns the buffer's values instead of the current row's, and any
    // move drops the buffer without writing it.
    EditMode mode = EditMode::None;
    QVariantList buffer;
    // One flag per field, set by setField. write() stores only the flagged fields.
    QList<bool> dirty;

    // Who wants to hear of changes (the bound grid).
    std::vector<std::pair<int, std::function<void(Recordset::Change)>>> watchers;
    // Watch ids start at 1, because watch() returns 0 when the set has no state.
    int nextWatcher = 1;

    void notify(Recordset::Change change) const
    {
        // A watcher may unwatch (or watch) while it is told: tell a copy of the list.
        const auto current = watchers;
        for (const auto& [id, watcher] : current)
            if (watcher)
                watcher(change);
    }

    // Every public call that goes through impl() starts here. It raises InvalidOperation once the
    // set is closed or its connection is gone or closed.
    void check() const
    {
        if (!open || !conn || !conn->isOpen())
            raise(err::InvalidOperation);
    }

    int liveCount() const { return live; }

    // The position of a bookmark's row; -1 when no row carries it.
    int positionOf(int id) const
    {
        // The binary search works because bookmarks grow along the list: load and write append
        // rows with nextId++, and reread restores a row's id. A deleted row keeps its place and
        // id, so it is still found; callers check its deleted flag.
        const auto it = std::lower_bound(rows.cbegin(), rows.cend(), id,
                                         [](const Row& r, int wanted) { return r.id < wanted; });
        return it != rows.cend() && it->id == id ? int(it - rows.cbegin()) : -1;
    }

    // Keeps deletedAt sorted by inserting at the lower bound; for example, {2,7} plus 5 gives
    // {2,5,7}. Bumping rowsVersion makes every find index rebuild.
    void markDeleted(int p)
    {
        ++rowsVersion;
        rows[p].deleted = true;
        --live;
        deletedAt.insert(std::lower_bound(deletedAt.begin(), deletedAt.end(), p) - deletedAt.begin(), p);
    }

    // The version bump makes any FindIndex built on the old rows stale.
    void clearRows()
    {
        ++rowsVersion;
        rows.clear();
        live = 0;
        deletedAt.clear();
    }

    // False at BOF (-1) and at EOF (rows.size()). It is true on a deleted row; requireRow checks
    // that case separately.
    bool atRow() const { return pos >= 0 && pos < rows.size(); }

    // Caches lookups by the exact name asked for, misses (-1) included. describe() empties the
    // cache whenever the fields change.
    int indexOf(const QString& name) const
    {
        const auto known = nameIndex.constFind(name);
        if (known != nameIndex.cend())
            return *known;
        const int index = lookUp(name);
        nameIndex.insert(name, index);
        return index;
    }

    // Tries three matches in order, each case-insensitive after trimming and removing brackets:
    // the whole name, then table and column split at the last dot, then the part after the dot
    // alone. For example, "[Orders].[Date]" becomes "Orders.Date"; failing a field named that, the
    // field with table Orders and column Date is taken, else any field named Date.
    int lookUp(const QString& name) const
    {
        QString n = name.trimmed();
        n.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).name.compare(n, Qt::CaseInsensitive) == 0)
                return i;
        }
        const int dot = n.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            const QString table = n.left(dot);
            const QString column = n.mid(dot + 1);
            for (int i = 0; i < fields.size(); ++i) {
                if (fields.at(i).table.compare(table, Qt::CaseInsensitive) == 0
                    && fields.at(i).column.compare(column, Qt::CaseInsensitive) == 0)
                    return i;
            }
            for (int i = 0; i < fields.size(); ++i) {
                if (fields.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
                    return i;
            }
        }
        return -1;
    }

    // Gives the row the next bookmark and converts each field's raw value by its field type. The
    // base-table keys come from the trailing columns; a key column past the statement's columns
    // gives a null QVariant.
    Row readRow(const Statement& st, int columnCount)
    {
        Row r;
        r.id = nextId++;
        r.values.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            r.values << fieldValue(fields.at(i).type, st.rawValue(i));
        for (int c : rowidColumn)
            r.rowids << (c < columnCount ? st.rawValue(c) : QVariant());
        return r;
    }

    // Reads the fields of the query; returns its prepared statement.
    std::unique_ptr<Statement> describe(const QString& translated)
    {
        // The fields come from the prepared statement's columns. A column traced to a table column
        // takes that column's type and size, and an INTEGER primary key becomes Counter, which
        // setField refuses to change.
        auto statement = std::make_unique<Statement>(*conn, translated, source);
        const Statement& st = *statement;
        fields.clear();
        nameIndex.clear();
        const int n = st.columnCount();
        QHash<QString, int> seen;
        for (int i = 0; i < n; ++i) {
            FieldInfo f;
            f.name = QString::fromUtf8(sqlite3_column_name(st.get(), i));
            const char* table = sqlite3_column_table_name(st.get(), i);
            const char* column = sqlite3_column_origin_name(st.get(), i);
            // An expression has no origin table or column. It keeps an empty table, so setField
            // refuses it and it gets no key slot.
            if (table && column) {
                f.table = QString::fromUtf8(table);
                f.column = QString::fromUtf8(column);
                for (const ColumnDef& c : conn->columns(f.table)) {
                    if (c.name.compare(f.column, Qt::CaseInsensitive) == 0) {
                        f.type = (c.primaryKey && c.declType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                                     ? FieldType::Counter
                                     : c.type;
                        f.size = c.size;
                    }
                }
            }
            // Counts each name case-insensitively to find the names that occur more than once.
            seen[f.name.toLower()] += 1;
            fields << f;
        }
        // Two fields of one name are known by table and column, as the engine names them.
        for (FieldInfo& f : fields) {
            // For example, two "ID" columns from Orders and Items become "Orders.ID" and
            // "Items.ID". A repeated name with no table, such as an expression, keeps its name.
            if (seen.value(f.name.toLower()) > 1 && !f.table.isEmpty())
                f.name = f.table + QLatin1Char('.') + f.column;
        }
        return statement;
    }

    // Follows the schema first, then builds the SQL. A query text is translated, collecting its
    // parameters; a table name becomes SELECT * FROM its canonical name, and an unknown name
    // raises TableNotFound.
    void build()
    {
        conn->followSchema();
        QString translated;
        parameters.clear();
        if (looksLikeSql(source)) {
            translated = conn->translate(source, &parameters);
        } else {
            const QString table = conn->canonicalTable(source);
            if (table.isEmpty())
                raise(err::TableNotFound, source.trimmed());
            translated = QStringLiteral("SELECT * FROM %1").arg(quoteName(table));
        }
        // Strips trailing semicolons, even with blanks between them, since the text is later
        // extended and nested inside reread's subquery. For example, "SELECT 1 ; ;" ends as
        // "SELECT 1 ".
        while (translated.trimmed().endsWith(QLatin1Char(';')))
            translated = translated.trimmed().chopped(1);
        // describe runs before the key columns are added, so the fields hold only the query's own
        // columns.
        prepared = describe(translated);

        rowidTables.clear();
        keyColumns.clear();
        rowidColumn.clear();
        canUpdate = false;
        sql = translated;
        const SelectShape shape = shapeOf(translated);
        // Key columns are added only for a type other than Snapshot, with no top-level grouping,
        // DISTINCT or set operation, and with a top-level FROM after position 0. Otherwise
        // canUpdate stays false.
        if (type != RecordsetType::Snapshot && !shape.groupedOrDistinct && shape.from > 0) {
            for (const FieldInfo& f : fields) {
                // Each distinct base table gets a slot, in the order of its first field. Slot 0 is
                // the table of the first field that has one, which remove() and reread() rely on.
                if (!f.table.isEmpty() && !rowidTables.contains(f.table, Qt::CaseInsensitive))
                    rowidTables << f.table;
            }
            if (!rowidTables.isEmpty()) {
                // Rows are found again by their table's primary key: SQLite does not show the
                // rowid of a table inside a nested join.
                QString extra;
                for (int i = 0; i < rowidTables.size(); ++i) {
                    QString key = QStringLiteral("rowid");
                    int keys = 0;
                    for (const ColumnDef& c : conn->columns(rowidTables.at(i))) {
                        if (c.primaryKey) {
                            key = c.name;
                            ++keys;
                        }
                    }
                    // A table with exactly one primary-key column is found by that column; with
                    // none, or with a key of two or more columns, it is found by rowid.
                    if (keys != 1)
                        key = QStringLiteral("rowid");
                    keyColumns << key;
                    const QString ref = key == QLatin1String("rowid") ? key : quoteName(key);
                    // For example, slot 1 with key ItemID adds that table's quoted key aliased
                    // zal_rowid_1, read back at column fields.size() + 1.
                    extra += QStringLiteral(", %1.%2 AS \"zal_rowid_%3\" ").arg(quoteName(rowidTables.at(i)), ref).arg(i);
                    rowidColumn << fields.size() + i;
                }
                // Splicing the key columns right before the top-level FROM puts them after the
                // query's own columns.
                const QString withIds = translated.left(shape.from) + extra + translated.mid(shape.from);
                // If the extended statement fails to prepare, the keys are dropped and the set
                // stays read-only. The plain statement from describe then stays in prepared.
                try {
                    prepared = std::make_unique<Statement>(*conn, withIds);
                    sql = withIds;
                    canUpdate = true;
                } catch (const DbError&) {
                    rowidTables.clear();
                    keyColumns.clear();
                    rowidColumn.clear();
                }
            }
        }
    }

    // Reads the rows with the statement build() prepared.
    void load()
    {
        // A requery reads about as many rows as before: room for them at once.
        const qsizetype before = rows.size();
        // Clearing bumps rowsVersion; the version is bumped again once the new rows are in.
        clearRows();
        rows.reserve(before);
        // Taken before the read, so that a change committed while the rows are read moves the
        // file past it; kept only once every row is read.
        const Connection::FileStamp stamp = conn->fileStamp();
        // A read that throws leaves no stamp, so the next requery reads the rows again.
        loadedStamp = Connection::kNoStamp;
        // The prepared statement is consumed here. requery runs build() again before each load
        // that actually reads.
        const std::unique_ptr<Statement> statement = std::move(prepared);
        Statement& st = *statement;
        st.bind(parameters);
        const int n = st.columnCount();
        // A positive maxRows stops the read early; openRecordset makes it at least 1 or -1.
        while ((maxRows < 0 || rows.size() < maxRows) && st.step())
            rows << readRow(st, n);
        ++rowsVersion;
        live = int(rows.size());
        // With no rows read, position 0 is already EOF, since rows.size() is 0.
        pos = 0;
        mode = EditMode::None;
        noMatch = false;
        loadedStamp = stamp;
    }

    // A requery of rows nobody can have changed gives the same rows in the same order: the read
    // is spared, and the cursor goes back to the first row as after a read. Once the file changed,
    // by this connection or another, the query is read again as a new one would be: its
    // translation may differ (a key beyond printable ASCII written or gone), and so may its fields
    // (a table another connection rebuilt).
    bool unchangedSinceLoad() const
    {
        // False while a row cap is set, during AddNew/Edit, after any delete (live is then below
        // rows.size()), or when no load has completed. Otherwise the file's stamp decides.
        return maxRows < 0 && mode == EditMode::None && live == rows.size() && loadedStamp != Connection::kNoStamp
            && conn->fileStamp() == loadedStamp;
    }

    // Reads one row again by the row id of its first base table.
    bool reread(Row& row)
    {
        if (rowidTables.isEmpty())
            return false;
        // Wraps the stored SQL as a subquery filtered on the first table's key. It binds the
        // query's parameters, then the key as the last value, and takes the first matching row.
        const QString wrapped = QStringLiteral("SELECT * FROM (%1) WHERE \"zal_rowid_0\" = ?").arg(sql);
        Statement st(*conn, wrapped);
        st.bind(QVariantList(parameters) << row.rowids.value(0));
        if (!st.step())
            return false;
        const int id = row.id;
        // readRow hands out a new bookmark; restoring the old one keeps the row at its place in
        // the id order.
        row = readRow(st, st.columnCount());
        row.id = id;
        return true;
    }

    // A slot with no key, such as -1 for a table that is not among rowidTables, falls back to
    // rowid.
    QString keyRef(int slot) const
    {
        const QString key = keyColumns.value(slot, QStringLiteral("rowid"));
        return key == QLatin1String("rowid") ? key : quoteName(key);
    }

    void cancelEdit()
    {
        mode = EditMode::None;
        buffer.clear();
        dirty.clear();
    }

    void requireRow() const
    {
        if (!atRow())
            raise(err::NoCurrentRecord);
        if (rows.at(pos).deleted)
            raise(err::RecordDeleted);
    }

    // Any move drops a pending AddNew/Edit without writing it, then tells the watchers.
    void moveTo(int p)
    {
        cancelEdit();
        pos = p;
        notify(Recordset::Change::Moved);
    }

    // The next live row from p in direction step; -1 / size() when none.
    int seek(int p, int step) const
    {
        // For example, with rows 3 and 4 deleted, seek(3, 1) gives 5 and seek(3, -1) gives 2.
        // Running off either end gives -1 or rows.size().
        while (p >= 0 && p < rows.size() && rows.at(p).deleted)
            p += step;
        return p;
    }

    // The rows whose values of some fields can equal literals of some kinds, by key (see
    // Criteria::equalityKey), made by a find over many rows and kept until the rows change.
    struct FindIndex {
        // Each field's column number, plus the first character of its literal's key, then a blank.
        QString shape;                  // the fields and the kinds of their literals
        // The rowsVersion the positions were built for; any other value means a rebuild.
        quint64 version = 0;
        bool usable = false;            // no row holds a value only an evaluation can judge
        QHash<QString, std::vector<int>> positions;   // ascending
    };
    std::vector<FindIndex> findIndexes;
    quint64 rowsVersion = 0;
    // With fewer rows, scanning them all costs less than building an index.
    static constexpr int kFindIndexFrom = 64;   // fewer rows are simply evaluated

    // The rows that can match criteria of equalities only, when an index can tell: *candidates
    // then holds them in ascending order. False when the rows must all be evaluated.
    bool findCandidates(const Criteria& c, const std::vector<int>** candidates)
    {
        QStringList names;
        QVariantList literals;
        // Only criteria made of equalities on at least 64 rows can use an index; anything else
        // evaluates every row.
        if (rows.size() < kFindIndexFrom || !c.equalities(&names, &literals))
            return false;
        std::vector<int> columns;
        QString shape;
        QString wanted;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int column = indexOf(names.at(i));
            QString part;
            // Each literal must key as Keyed against itself. An unknown field, or a literal with
            // no key, falls back to evaluating every row.
            if (column < 0 || Criteria::equalityKey(literals.at(i), literals.at(i), &part) != Criteria::Keying::Keyed)
                return false;   // an unknown field fails as the evaluation reports it
            columns.push_back(column);
            shape += QString::number(column) + part.left(1) + QLatin1Char(' ');
            // The 0x1F separator keeps one field's part from running into the next in the combined
            // key.
            wanted += part + QChar(0x1F);
        }
        auto index = std::find_if(findIndexes.begin(), findIndexes.end(), [&](const FindIndex& f) { return f.shape == shape; });
        if (index == findIndexes.end()) {
            // At most four indexes are kept; a fifth shape drops the oldest.
            if (findIndexes.size() >= 4)
                findIndexes.erase(findIndexes.begin());
            // Starting at rowsVersion - 1 guarantees that the build below runs for a new index.
            findIndexes.push_back(FindIndex{shape, rowsVersion - 1, false, {}});
            index = findIndexes.end() - 1;
        }
        if (index->version != rowsVersion) {
            index->version = rowsVersion;
            index->positions.clear();
            index->usable = true;
            for (int p = 0; p < rows.size() && index->usable; ++p) {
                const Row& r = rows.at(p);
                if (r.deleted)
                    continue;
                QString key;
                bool never = false;
                for (size_t i = 0; i < columns.size(); ++i) {
                    QString part;
                    const Criteria::Keying k = Criteria::equalityKey(r.values.at(columns[i]), literals.at(qsizetype(i)), &part);
                    // One row that only an evaluation can judge makes the whole index unusable.
                    // Every find of this shape then evaluates all rows until the rows change.
                    if (k == Criteria::Keying::Unknown) {
                        index->usable = false;
                        break;
                    }
                    // A row that can never equal the literals is left out of every key.
                    never = never || k == Criteria::Keying::Never;
                    key += part + QChar(0x1F);
                }
                if (index->usable && !never)
                    index->positions[key].push_back(p);
            }
            if (!index->usable)
                index->positions.clear();
        }
        if (!index->usable)
            return false;
        // A key no row has gives an empty list. The call still returns true, so find tries no row
        // and sets noMatch.
        static const std::vector<int> none;
        const auto found = index->positions.constFind(wanted);
        *candidates = found == index->positions.cend() ? &none : &found.value();
        return true;
    }

    // Moves to the first live row from start in direction step that the criteria match. Each
    // candidate is still evaluated, and noMatch is set when none matches.
    void find(const QString& criteria, int start, int step)
    {
        check();
        const Criteria c = Criteria::parse(criteria);
        // The fields the criteria name, found once by the criteria's own name objects.
        std::vector<std::pair<const QString*, int>> named;
        const Row* row = nullptr;
        // Caches field indexes by the address of the name objects the criteria pass in; -2 marks a
        // name not yet looked up. A name with no field gives nullptr.
        const Criteria::FieldLookup lookup = [&](const QString& name) -> const QVariant* {
            int i = -2;
            for (const auto& [known, index] : named) {
                if (known == &name) {
                    i = index;
                    break;
                }
            }
            if (i == -2) {
                i = indexOf(name);
                named.emplace_back(&name, i);
            }
            return i < 0 ? nullptr : &row->values.at(i);
        };
        const auto tryRow = [&](int p) {
            const Row& r = rows.at(p);
            if (r.deleted)
                return false;
            row = &r;
            if (!c.matches(lookup))
                return false;
            noMatch = false;
            moveTo(p);
            return true;
        };
        const std::vector<int>* candidates = nullptr;
        if (findCandidates(c, &candidates)) {
            // Only the rows the index names can match; each is still evaluated.
            if (step > 0) {
                // Forward, candidates start at the first one at or after start. For example,
                // candidates {3,10,40} with start 11 try 40 only.
                for (auto it = std::lower_bound(candidates->begin(), candidates->end(), start); it != candidates->end(); ++it)
                    if (tryRow(*it))
                        return;
            } else {
                // Backward, it walks down from the last candidate at or before start. For example,
                // start 11 tries 10, then 3.
                for (auto it = std::upper_bound(candidates->begin(), candidates->end(), start); it != candidates->begin();)
                    if (tryRow(*--it))
                        return;
            }
            noMatch = true;
            return;
        }
        // A start outside the rows, such as -1 from findLast on an empty set, ends the loop at
        // once with noMatch.
        for (int p = start; p >= 0 && p < rows.size(); p += step) {
            if (tryRow(p))
                return;
        }
        noMatch = true;
    }

    void write()
    {
        if (mode == EditMode::None)
            raise(err::UpdateWithoutEdit);
        // Group the changed fields by base table.
        QStringList tables;
        // The tables to write are those of the dirty fields, in field order.
        for (int i = 0; i < fields.size(); ++i) {
            if (dirty.at(i) && !tables.contains(fields.at(i).table, Qt::CaseInsensitive))
                tables << fields.at(i).table;
        }
        // An AddNew with no field set still inserts a row of defaults into the first base table.
        if (tables.isEmpty() && mode == EditMode::Add)
            tables << rowidTables.value(0);

        // One savepoint covers the writes to every table. A failure in any of them rolls all of
        // them back and rethrows.
        conn->savepoint("zal_update");
        Row row;
        try {
            if (mode == EditMode::Add) {
                row.id = nextId++;
                row.rowids = QVariantList(rowidTables.size());
                for (const QString& table : tables) {
                    QStringList cols, marks;
                    QVariantList values;
                    for (int i = 0; i < fields.size(); ++i) {
                        if (dirty.at(i) && fields.at(i).table.compare(table, Qt::CaseInsensitive) == 0) {
                            cols << quoteName(fields.at(i).column);
                            marks << QStringLiteral("?");
                            values << storedValue(fields.at(i).type, buffer.at(i));
                        }
                    }
                    if (cols.isEmpty())
                        conn->exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(table)));
                    else
                        conn->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(quoteName(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                   values);
                    // Reads the new row's key back by its rowid, because the slot's key may be a
                    // primary-key column rather than the rowid.
                    const int slot = int(rowidTables.indexOf(table));
                    if (slot >= 0)
                        row.rowids[slot] = conn->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                                            .arg(keyRef(slot), quoteName(table)),
                                                        {qlonglong(sqlite3_last_insert_rowid(conn->handle()))});
                }
                row.values = buffer;
            } else {
                row = rows.at(pos);
                for (const QString& table : tables) {
                    QStringList sets;
                    QVariantList values;
                    for (int i = 0; i < fields.size(); ++i) {
                        if (dirty.at(i) && fields.at(i).table.compare(table, Qt::CaseInsensitive) == 0) {
                            sets << quoteName(fields.at(i).column) + QStringLiteral(" = ?");
                            values << storedValue(fields.at(i).type, buffer.at(i));
                        }
                    }
                    const int slot = int(rowidTables.indexOf(table));
                    values << row.rowids.value(slot);
                    // Updates by the row's key in each table. When no row changes, RecordDeleted
                    // is raised, which rolls back the tables already written.
                    const int changed = conn->exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                                       .arg(quoteName(table), sets.join(QStringLiteral(", ")), keyRef(slot)),
                                                   values);
                    if (changed == 0)
                        raise(err::RecordDeleted);
                    // A changed key is the row's new key.
                    for (int i = 0; i < fields.size(); ++i) {
                        // Updating a key column changes the row's key. The new value becomes the
                        // key, so later writes and rereads still find the row.
                        if (dirty.at(i) && fields.at(i).table.compare(table, Qt::CaseInsensitive) == 0
                            && fields.at(i).column.compare(keyColumns.at(slot), Qt::CaseInsensitive) == 0)
                            row.rowids[slot] = storedValue(fields.at(i).type, buffer.at(i));
                    }
                }
                for (int i = 0; i < fields.size(); ++i) {
                    if (dirty.at(i))
                        row.values[i] = buffer.at(i);
                }
            }
            conn->release("zal_update");
        } catch (...) {
            conn->rollbackTo("zal_update");
            throw;
        }
        // What the file holds now: automatic numbers, defaults, the engine's own conversions.
        reread(row);
        // Taken before cancelEdit() resets the mode.
        const bool added = mode == EditMode::Add;
        ++rowsVersion;
        if (added) {
            // An added row goes to the end of the list. A cursor at EOF moves past it and stays at
            // EOF; any other position is kept.
            const bool atEnd = pos >= rows.size();
            rows << row;
            ++live;
            if (atEnd)
                pos = rows.size();
        } else {
            rows[pos] = row;
        }
        lastModified = row.id;
        cancelEdit();
        notify(Recordset::Change::RowsChanged);
    }
};

Recordset Database::openRecordset(const QString& source, RecordsetType type)
{
    return openRecordset(source, type, -1);
}

// maxRows 0 becomes 1; any negative value means every row.
Recordset Database::openRecordset(const QString& source, RecordsetType type, int maxRows)
{
    if (!isOpen())
        raise(err::InvalidOperation);
    auto d = std::make_shared<Recordset::Impl>();
    d->conn = conn_;
    d->type = type;
    d->source = source;
    d->maxRows = maxRows < 0 ? -1 : std::max(1, maxRows);
    // The Table type takes only a table name, never a query text.
    if (type == RecordsetType::Table && looksLikeSql(source))
        raise(err::InvalidOperation);
    d->build();
    d->load();
    return Recordset(d);
}

Recordset::Recordset() = default;

Recordset::Impl& Recordset::impl() const
{
    if (!d)
        raise(err::InvalidOperation);
    d->check();
    return *d;
}

// Unlike the other members, this one never raises; it answers false for a set with no state.
bool Recordset::isOpen() const { return d && d->open && d->conn && d->conn->isOpen(); }
void Recordset::close()
{
    if (d) {
        d->open = false;
        d->clearRows();
        d->notify(Change::Reloaded);
    }
}
RecordsetType Recordset::type() const { return impl().type; }
QString Recordset::source() const { return impl().source; }
bool Recordset::updatable() const { return impl().canUpdate; }

bool Recordset::eof() const
{
    const Impl& i = impl();
    // True whenever no live row is left, wherever pos stands.
    return i.liveCount() == 0 || i.pos >= i.rows.size();
}

bool Recordset::bof() const
{
    const Impl& i = impl();
    return i.liveCount() == 0 || i.pos < 0;
}

int Recordset::recordCount() const { return impl().liveCount(); }

int Recordset::absolutePosition() const
{
    const Impl& i = impl();
    if (!i.atRow())
        return -1;
    const auto deletedBefore = std::lower_bound(i.deletedAt.cbegin(), i.deletedAt.cend(), i.pos) - i.deletedAt.cbegin();
    // Counts only the live rows before pos. For example, pos 6 with deletedAt {2,5,7} gives 6 - 2
    // = 4.
    return i.pos - int(deletedBefore);
}

void Recordset::moveFirst()
{
    Impl& i = impl();
    if (i.liveCount() == 0)
        raise(err::NoCurrentRecord);
    i.moveTo(i.seek(0, 1));
}

void Recordset::moveLast()
{
    Impl& i = impl();
    if (i.liveCount() == 0)
        raise(err::NoCurrentRecord);
    i.moveTo(i.seek(int(i.rows.size()) - 1, -1));
}

void Recordset::moveNext()
{
    Impl& i = impl();
    // Raises at EOF. From BOF (-1), the next live row is the first one.
    if (i.pos >= i.rows.size() || i.liveCount() == 0)
        raise(err::NoCurrentRecord);
    i.moveTo(i.seek(i.pos + 1, 1));
}

void Recordset::movePrevious()
{
    Impl& i = impl();
    if (i.pos < 0 || i.liveCount() == 0)
        raise(err::NoCurrentRecord);
    i.moveTo(i.seek(i.pos - 1, -1));
}

int Recordset::fieldCount() const { return int(impl().fields.size()); }

FieldInfo Recordset::fieldInfo(int index) const
{
    const Impl& i = impl();
    if (index < 0 || index >= i.fields.size())
        raise(err::ItemNotFound);
    return i.fields.at(index);
}

int Recordset::fieldIndex(const QString& name) const { return impl().indexOf(name); }

QVariant Recordset::field(int index) const
{
    const Impl& i = impl();
    if (index < 0 || index >= i.fields.size())
        raise(err::ItemNotFound);
    if (i.mode != EditMode::None)
        return i.buffer.at(index);
    i.requireRow();
    return i.rows.at(i.pos).values.at(index);
}

QVariant Recordset::field(const QString& name) const
{
    const int index = impl().indexOf(name);
    if (index < 0)
        raise(err::ItemNotFound);
    return field(index);
}

void Recordset::setField(const QString& name, const QVariant& value)
{
    Impl& i = impl();
    const int index = i.indexOf(name);
    if (index < 0)
        raise(err::ItemNotFound);
    if (i.mode == EditMode::None)
        raise(err::UpdateWithoutEdit);
    const FieldInfo& f = i.fields.at(index);
    if (f.table.isEmpty() || f.type == FieldType::Counter)
        raise(err::FieldNotUpdatable, f.name);
    const QVariant stored = storedValue(f.type, value);
    i.buffer[index] = fieldValue(f.type, stored);
    i.dirty[index] = true;
}

void Recordset::findFirst(const QString& criteria) { impl().find(criteria, 0, 1); }
// On an empty set the start is -1, which ends the find at once with noMatch.
void Recordset::findLast(const QString& criteria) { impl().find(criteria, int(impl().rows.size()) - 1, -1); }
void Recordset::findNext(const QString& criteria)
{
    Impl& i = impl();
    // From BOF the search starts at row 0, not at pos + 1.
    i.find(criteria, i.pos < 0 ? 0 : i.pos + 1, 1);
}
void Recordset::findPrevious(const QString& criteria)
{
    Impl& i = impl();
    // From EOF the search starts at the last row.
    i.find(criteria, i.pos >= i.rows.size() ? int(i.rows.size()) - 1 : i.pos - 1, -1);
}
bool Recordset::noMatch() const { return impl().noMatch; }

void Recordset::addNew()
{
    Impl& i = impl();
    if (!i.canUpdate)
        raise(err::ReadOnly);
    i.mode = EditMode::Add;
    // The buffer starts as one null value per field, none of them dirty.
    i.buffer = QVariantList(i.fields.size());
    i.dirty = QList<bool>(i.fields.size(), false);
}

void Recordset::edit()
{
    Impl& i = impl();
    if (!i.canUpdate)
        raise(err::ReadOnly);
    i.requireRow();
    i.mode = EditMode::InProgress;
    i.buffer = i.rows.at(i.pos).values;
    i.dirty = QList<bool>(i.fields.size(), false);
}

void Recordset::update() { impl().write(); }

void Recordset::cancelUpdate()
{
    Impl& i = impl();
    if (i.mode == EditMode::None)
        raise(err::UpdateWithoutEdit);
    i.cancelEdit();
}

void Recordset::remove()
{
    Impl& i = impl();
    if (!i.canUpdate)
        raise(err::ReadOnly);
    i.requireRow();
    i.cancelEdit();
    const Impl::Row& row = i.rows.at(i.pos);
    // The row belongs to the table of its first field (the detail side of a join).
    QString table;
    // The row is deleted from the table of its first field that has a table, which is slot 0.
    for (const FieldInfo& f : i.fields) {
        if (!f.table.isEmpty()) {
            table = f.table;
            break;
        }
    }
    const int slot = int(i.rowidTables.indexOf(table));
    const int changed = i.conn->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoteName(table), i.keyRef(slot)),
                                     {row.rowids.value(slot)});
    if (changed == 0)
        raise(err::RecordDeleted);
    // The row stays in the list, marked deleted, so its bookmark keeps its place and positionOf
    // still finds it.
    i.markDeleted(i.pos);
    i.notify(Change::RowsChanged);
}

EditMode Recordset::editMode() const { return impl().mode; }

void Recordset::requery()
{
    Impl& i = impl();
    // When nothing can have changed, only the cursor and noMatch are reset; the watchers are still
    // told Reloaded.
    if (i.unchangedSinceLoad()) {
        i.pos = 0;
        i.noMatch = false;
    } else {
        i.build();
        i.load();
    }
    i.notify(Change::Reloaded);
}

QVariant Recordset::bookmark() const
{
    const Impl& i = impl();
    i.requireRow();
    return i.rows.at(i.pos).id;
}

void Recordset::setBookmark(const QVariant& bookmark)
{
    Impl& i = impl();
    // A bookmark that is not a number converts to 0, which no row carries, so it raises
    // InvalidArgument.
    const int p = i.positionOf(bookmark.toInt());
    if (p < 0)
        raise(err::InvalidArgument);
    if (i.rows.at(p).deleted)
        raise(err::RecordDeleted);
    i.moveTo(p);
}

QList<int> Recordset::bookmarks() const
{
    QList<int> ids;
    // A closed set gives an empty list instead of raising, as fieldOf gives a null value.
    if (!isOpen())
        return ids;
    ids.reserve(d->rows.size());
    for (const Impl::Row& r : d->rows)
        if (!r.deleted)
            ids << r.id;
    return ids;
}

QVariant Recordset::fieldOf(int bookmark, int index) const
{
    if (!isOpen())
        return QVariant();
    const int p = d->positionOf(bookmark);
    if (p < 0 || d->rows.at(p).deleted || index < 0 || index >= d->rows.at(p).values.size())
        return QVariant();
    return d->rows.at(p).values.at(index);
}

int Recordset::watch(std::function<void(Change)> watcher) const
{
    if (!d)
        return 0;
    const int id = d->nextWatcher++;
    d->watchers.emplace_back(id, std::move(watcher));
    return id;
}

void Recordset::unwatch(int id) const
{
    if (!d)
        return;
    auto& w = d->watchers;
    // Removes every watcher with this id; an unknown id changes nothing.
    w.erase(std::remove_if(w.begin(), w.end(), [id](const auto& entry) { return entry.first == id; }), w.end());
}

QVariant Recordset::lastModified() const
{
    const Impl& i = impl();
    if (i.lastModified == 0)
        raise(err::NoCurrentRecord);
    return i.lastModified;
}

} // namespace db
