#include "platform/db/page_reader.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <vector>

namespace db::pages {

namespace {

constexpr unsigned char kTableLeaf = 0x0D;
constexpr unsigned char kTableInner = 0x05;
constexpr unsigned char kIndexLeaf = 0x0A;
constexpr unsigned char kIndexInner = 0x02;
// Deeper than any real table's tree; a chain of inner pages longer than this is damage.
constexpr int kMaxDepth = 32;
// No record of the program's tables holds more values.
constexpr quint64 kMaxColumns = 2000;

quint32 be16(const unsigned char* p)
{
    return quint32(p[0]) << 8 | p[1];
}

quint32 be32(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// A variable-length number of the file format; false when it runs past end.
inline bool varint(const unsigned char* p, const unsigned char* end, quint64* value, int* length)
{
    if (p < end && !(p[0] & 0x80)) {
        *value = p[0];
        *length = 1;
        return true;
    }
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return false;
        const unsigned char b = p[i];
        if (i == 8) {
            *value = v << 8 | b;
            *length = 9;
            return true;
        }
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            *length = i + 1;
            return true;
        }
    }
    return false;
}

class File {
public:
    explicit File(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly))
            return;
        size_ = file_.size();
        if (size_ < 100)
            return;
        // Mapped rather than read: the check on opening reads the indexes of a large file.
        bytes_ = file_.map(0, size_);
        if (!bytes_) {
            data_ = file_.readAll();
            size_ = data_.size();
            bytes_ = reinterpret_cast<const unsigned char*>(data_.constData());
            if (size_ < 100)
                return;
        }
        // The page size of the header when it is one; the program's files use 4096.
        const quint32 size = be16(bytes_ + 16) == 1 ? 65536 : be16(bytes_ + 16);
        if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0)
            pageSize_ = int(size);
        usable_ = pageSize_ - bytes_[20];
        if (usable_ < 480)
            usable_ = pageSize_;
        pages_ = (size_ + pageSize_ - 1) / pageSize_;
        if (pages_ * pageSize_ != size_) {
            // A file cut short reads as zeros past its end, as the engine reads it.
            if (data_.isEmpty())
                data_ = QByteArray(reinterpret_cast<const char*>(bytes_), size_);
            data_.append(QByteArray(pages_ * pageSize_ - size_, '\0'));
            bytes_ = reinterpret_cast<const unsigned char*>(data_.constData());
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    qint64 pages() const { return pages_; }
    int usable() const { return usable_; }
    // Whether the bytes of a page up to end (an offset in the page) are all in the file: in a file
    // cut short, what lies past its end reads as zeros that nobody wrote.
    bool holds(qint64 number, quint64 end) const { return (number - 1) * pageSize_ + qint64(end) <= size_; }
    const unsigned char* page(qint64 number) const { return bytes_ + (number - 1) * pageSize_; }
    // Where the page's own header starts: after the file's header on the first page.
    static int headerAt(qint64 number) { return number == 1 ? 100 : 0; }
    unsigned char kind(qint64 number) const { return page(number)[headerAt(number)]; }

private:
    QFile file_;
    QByteArray data_;                      // the file's bytes, where they are not mapped
    const unsigned char* bytes_ = nullptr;
    qint64 size_ = 0;
    int pageSize_ = 4096;
    int usable_ = 4096;
    qint64 pages_ = 0;
};

// Whether bytes are a whole UTF-8 text. Each text on its own: a character cut short at the end of
// one is not made whole by the next.
bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);   // the decoder decodes only when its result is taken
    return !utf8.hasError();
}

// How many bytes a value of a serial type (not 10 or 11) takes.
inline quint64 valueBytes(quint64 type)
{
    static const int kBytes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    return type < 10 ? quint64(kBytes[type]) : (type - 12) / 2;
}

// The whole number of serial type 1 to 6, 8 or 9 at p.
inline qint64 integerAt(const unsigned char* p, quint64 type)
{
    switch (type) {
    case 1:
        return qint8(p[0]);
    case 2:
        return qint16(quint16(p[0] << 8 | p[1]));
    case 8:
        return 0;
    case 9:
        return 1;
    default: {
        static const int kBytes[] = {0, 1, 2, 3, 4, 6, 8};
        qint64 n = (p[0] & 0x80) ? -1 : 0;
        for (int b = 0; b < kBytes[type]; ++b)
            n = qint64(quint64(n) << 8 | p[b]);
        return n;
    }
    }
}

// The number of serial type 7 at p.
inline double realAt(const unsigned char* p)
{
    quint64 bits = 0;
    for (int b = 0; b < 8; ++b)
        bits = bits << 8 | p[b];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool decodeRecord(const QByteArray& payload, QList<Value>* values)
{
    const auto* p = reinterpret_cast<const unsigned char*>(payload.constData());
    const unsigned char* end = p + payload.size();
    quint64 headerSize = 0;
    int length = 0;
    if (!varint(p, end, &headerSize, &length) || headerSize < quint64(length) || headerSize > quint64(payload.size()))
        return false;
    std::vector<quint64> types;
    for (const unsigned char* at = p + length; at < p + headerSize;) {
        quint64 type = 0;
        if (!varint(at, p + headerSize, &type, &length) || type == 10 || type == 11 || types.size() >= kMaxColumns)
            return false;
        types.push_back(type);
        at += length;
    }
    quint64 body = headerSize;
    for (const quint64 type : types) {
        Value v;
        const quint64 size = valueBytes(type);
        if (body + size > quint64(payload.size()))
            return false;
        const unsigned char* at = p + body;
        if (type == 0) {
            v.kind = Value::Null;
        } else if (type == 7) {
            v.real = realAt(at);
            if (v.real != v.real)
                return false;   // the engine never stores NaN
            v.kind = Value::Real;
        } else if (type <= 9) {
            v.kind = Value::Integer;
            v.integer = integerAt(at, type);
        } else {
            v.bytes = QByteArray(reinterpret_cast<const char*>(at), qsizetype(size));
            v.kind = type % 2 ? Value::Text : Value::Blob;
            if (v.kind == Value::Text && !isUtf8(v.bytes))
                return false;   // the engine is given its texts as UTF-8
        }
        body += size;
        values->append(v);
    }
    return body == quint64(payload.size());
}

// The rows of a page of table rows; cells that do not hold a whole record are passed over.
// Overflow pages a row continues on are marked in claimed. The numbers of rows that run past the
// end of a file cut short go to cut, not among the rows: part of what they hold was never read.
QList<Row> leafRows(const File& file, qint64 number, std::vector<char>& claimed, QSet<qint64>* cut = nullptr)
{
    QList<Row> rows;
    const unsigned char* page = file.page(number);
    const unsigned char* end = page + file.usable();
    const int h = File::headerAt(number);
    const quint32 cells = be16(page + h + 3);
    const quint32 pointers = quint32(h) + 8 + 2 * cells;
    if (pointers > quint32(file.usable()))
        return rows;
    const quint64 usable = quint64(file.usable());
    const quint64 maxLocal = usable - 35;
    const quint64 minLocal = (usable - 12) * 32 / 255 - 23;
    for (quint32 c = 0; c < cells; ++c) {
        const quint32 offset = be16(page + h + 8 + 2 * c);
        if (offset < pointers || offset >= usable)
            continue;
        const unsigned char* at = page + offset;
        quint64 size = 0, rowid = 0;
        int l1 = 0, l2 = 0;
        if (!varint(at, end, &size, &l1) || !varint(at + l1, end, &rowid, &l2))
            continue;
        if (size > quint64(file.pages()) * usable)
            continue;
        at += l1 + l2;
        quint64 local = size;
        if (size > maxLocal) {
            const quint64 k = minLocal + (size - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const bool overflows = local < size;
        if (at + local + (overflows ? 4 : 0) > end)
            continue;
        bool inFile = file.holds(number, quint64(at - page) + local + (overflows ? 4 : 0));
        QByteArray payload(reinterpret_cast<const char*>(at), qsizetype(local));
        bool whole = true;
        if (overflows) {
            std::vector<qint64> chain;
            quint64 next = be32(at + local);
            quint64 left = size - local;
            while (left > 0) {
                if (next < 2 || next > quint64(file.pages()) || claimed[next] || chain.size() > size_t(file.pages())) {
                    whole = false;
                    break;
                }
                const unsigned char* o = file.page(qint64(next));
                const quint64 take = std::min(left, usable - 4);
                inFile = inFile && file.holds(qint64(next), 4 + take);
                payload.append(reinterpret_cast<const char*>(o + 4), qsizetype(take));
                chain.push_back(qint64(next));
                left -= take;
                next = be32(o);
            }
            if (!whole)
                continue;
            for (qint64 o : chain)
                claimed[o] = 1;
        }
        if (!inFile) {
            if (cut)
                cut->insert(qint64(rowid));
            continue;
        }
        Row row;
        row.rowid = qint64(rowid);
        if (decodeRecord(payload, &row.values))
            rows << row;
    }
    return rows;
}

bool valueFits(const Value& v, const Column& c)
{
    if (v.kind == Value::Null)
        return c.kind == Column::Key || !c.notNull;
    switch (c.kind) {
    case Column::Key:
        return false;
    case Column::Text:
        return v.kind == Value::Text && (c.size <= 0 || QString::fromUtf8(v.bytes).size() <= c.size);
    case Column::Number:
        return v.kind == Value::Integer || v.kind == Value::Real;
    case Column::Any:
        return true;
    }
    return false;
}

// A row of a page reached from the table's first page may lack values at its end: it was written
// before those columns were added, and the engine gives their defaults.
bool ownRowFits(const Row& row, const Table& table)
{
    if (row.values.size() > table.columns.size())
        return false;
    for (int i = 0; i < row.values.size(); ++i)
        if (!valueFits(row.values.at(i), table.columns.at(i)))
            return false;
    if (!table.fits)
        return true;
    Row whole = row;
    while (whole.values.size() < table.columns.size())
        whole.values.append(Value());
    return table.fits(whole);
}

bool rowFits(const Row& row, const Table& table)
{
    return row.values.size() == table.columns.size() && ownRowFits(row, table);
}

// The one table all but a few of the rows of a page fit with every value; -1 when none or more than one.
int tableOfRows(const QList<Row>& rows, const QList<Table>& tables)
{
    int best = -1, bestFits = 0, secondFits = 0;
    for (int t = 0; t < tables.size(); ++t) {
        int fits = 0;
        for (const Row& row : rows)
            fits += rowFits(row, tables.at(t));
        if (fits > bestFits) {
            secondFits = bestFits;
            bestFits = fits;
            best = t;
        } else if (fits > secondFits) {
            secondFits = fits;
        }
    }
    if (best < 0 || secondFits == bestFits || bestFits * 4 < rows.size() * 3)
        return -1;
    return best;
}

// ---------------------------------------------------------------- indexes against their tables

// The first page of a tree, reached from a page of its tree above it at depth.
struct Step {
    qint64 page;
    int depth;
};

// Whether a page can be one of a tree: in the file, not a page of a tree met before, not deeper
// than any real tree. Marks it met.
bool enter(const File& file, qint64 number, int depth, std::vector<char>& met)
{
    if (number < 1 || number > file.pages() || met[size_t(number)] || depth > kMaxDepth)
        return false;
    met[size_t(number)] = 1;
    return true;
}

// The rows of a table's tree; false when a page of it is not a page of a table's tree.
bool countRows(const File& file, qint64 root, std::vector<char>& met, qint64* count)
{
    std::vector<Step> stack{{root, 0}};
    while (!stack.empty()) {
        const Step s = stack.back();
        stack.pop_back();
        if (!enter(file, s.page, s.depth, met))
            return false;
        const unsigned char* page = file.page(s.page);
        const int h = File::headerAt(s.page);
        const unsigned char kind = page[h];
        const quint32 cells = be16(page + h + 3);
        const quint32 header = quint32(h) + (kind == kTableLeaf ? 8 : 12);
        if ((kind != kTableLeaf && kind != kTableInner) || header + 2 * cells > quint32(file.usable()))
            return false;
        if (kind == kTableLeaf) {
            *count += cells;
            continue;
        }
        stack.push_back({qint64(be32(page + h + 8)), s.depth + 1});
        for (quint32 c = 0; c < cells; ++c) {
            const quint32 offset = be16(page + header + 2 * c);
            if (offset < header + 2 * cells || offset + 4 > quint32(file.usable()))
                return false;
            stack.push_back({qint64(be32(page + offset)), s.depth + 1});
        }
    }
    return true;
}

// An entry of an index: its record (its key values, then the number of its row) with the serial
// type and the place of each value, and the value of each whole number.
struct Entry {
    const unsigned char* data = nullptr;
    QByteArray whole;   // the record, when it goes on over overflow pages
    int count = 0;      // of values
    std::vector<quint64> types = std::vector<quint64>(kMaxColumns);
    std::vector<quint32> at = std::vector<quint32>(kMaxColumns);
    std::vector<qint64> integers = std::vector<qint64>(kMaxColumns);

    static int rank(quint64 type) { return type == 0 ? 0 : type <= 9 ? 1 : type % 2 ? 2 : 3; }
    bool isInteger(int i) const { return (types[i] >= 1 && types[i] <= 6) || types[i] == 8 || types[i] == 9; }
    long double number(int i) const { return types[i] == 7 ? realAt(data + at[i]) : static_cast<long double>(integers[i]); }
    quint32 bytes(int i) const { return quint32((types[i] - 12) / 2); }
};

// Reads the record of an index entry: false when it is no whole record.
bool readEntry(const unsigned char* p, quint64 size, Entry* e)
{
    const unsigned char* end = p + size;
    quint64 headerSize = 0;
    int length = 0;
    if (!varint(p, end, &headerSize, &length) || headerSize < quint64(length) || headerSize > size)
        return false;
    e->data = p;
    e->count = 0;
    quint64 body = headerSize;
    for (const unsigned char* at = p + length; at < p + headerSize;) {
        quint64 type = *at;
        if (type < 0x80) {
            ++at;
        } else {
            if (!varint(at, p + headerSize, &type, &length))
                return false;
            at += length;
        }
        const size_t i = size_t(e->count);
        if (type == 10 || type == 11 || i >= kMaxColumns)
            return false;
        const quint64 bytes = valueBytes(type);
        if (body + bytes > size)
            return false;
        e->types[i] = type;
        e->at[i] = quint32(body);
        if ((type >= 1 && type <= 6) || type == 8 || type == 9)
            e->integers[i] = integerAt(p + body, type);
        ++e->count;
        body += bytes;
    }
    return body == size;
}

// -1, 0 or 1 as value i of a sorts before, with or after that of b; 2 when it cannot be told from
// their bytes (texts of another comparison).
int compareValues(const Entry& a, const Entry& b, int i, int order)
{
    const int ra = Entry::rank(a.types[i]), rb = Entry::rank(b.types[i]);
    int c = 0;
    if (ra != rb) {
        c = ra < rb ? -1 : 1;
    } else if (ra == 1) {
        if (a.isInteger(i) && b.isInteger(i)) {
            const qint64 x = a.integers[i], y = b.integers[i];
            c = x < y ? -1 : x > y;
        } else {
            const long double x = a.number(i), y = b.number(i);
            c = x < y ? -1 : x > y;
        }
    } else if (ra >= 2) {
        if (ra == 2 && order == 0)
            return 2;
        const quint32 la = a.bytes(i), lb = b.bytes(i);
        c = std::memcmp(a.data + a.at[i], b.data + b.at[i], std::min(la, lb));
        c = c < 0 ? -1 : c > 0 ? 1 : la < lb ? -1 : la > lb;
    }
    return order < 0 ? -c : c;
}

// Walks an index's tree in its order. With entries, every entry is read and handed over; without,
// only the first and the last entry of each page of entries and those of the pages above them,
// which tell whether the pages follow each other in the index's order (a page of another index,
// or of the same one from elsewhere, does not), and the entries are only counted.
class IndexWalk {
public:
    // first, when given, receives the first entry: the values of its key, under the number of its row.
    IndexWalk(const File& file, std::vector<char>& met, const Index& index, IndexEntries* entries = nullptr, Row* first = nullptr)
        : file_(file), met_(met), index_(index), entries_(entries), first_(first)
    {
    }

    // False when the tree is not an index's tree of entries in their order.
    bool walk() { return visit(index_.root, 0); }
    qint64 count() const { return count_; }

private:
    bool visit(qint64 number, int depth)
    {
        if (!enter(file_, number, depth, met_))
            return false;
        const unsigned char* page = file_.page(number);
        const int h = File::headerAt(number);
        const unsigned char kind = page[h];
        const quint32 cells = be16(page + h + 3);
        const quint32 header = quint32(h) + (kind == kIndexLeaf ? 8 : 12);
        if ((kind != kIndexLeaf && kind != kIndexInner) || header + 2 * cells > quint32(file_.usable()))
            return false;
        count_ += cells;
        for (quint32 c = 0; c < cells; ++c) {
            const quint32 offset = be16(page + header + 2 * c);
            if (offset < header + 2 * cells || offset + 4 > quint32(file_.usable()))
                return false;
            if (kind == kIndexInner && !visit(qint64(be32(page + offset)), depth + 1))
                return false;
            const bool read = entries_ || kind == kIndexInner || c == 0 || c + 1 == cells;
            if (read && !take(page, offset + (kind == kIndexInner ? 4 : 0)))
                return false;
        }
        return kind == kIndexLeaf || visit(qint64(be32(page + h + 8)), depth + 1);
    }

    // The entry of a cell: a whole record, of the index's number of values, past the one before.
    bool take(const unsigned char* page, quint32 offset)
    {
        const quint64 usable = quint64(file_.usable());
        const unsigned char* end = page + usable;
        const unsigned char* at = page + offset;
        quint64 size = *at;
        int length = 1;
        if (size >= 0x80 && !varint(at, end, &size, &length))
            return false;
        if (size > quint64(file_.pages()) * usable)
            return false;
        at += length;
        const quint64 maxLocal = (usable - 12) * 64 / 255 - 23;
        const quint64 minLocal = (usable - 12) * 32 / 255 - 23;
        quint64 local = size;
        if (size > maxLocal) {
            const quint64 k = minLocal + (size - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (at + local + (local < size ? 4 : 0) > end)
            return false;
        Entry& e = read_[next_];
        const unsigned char* record = at;
        if (local < size) {
            e.whole = QByteArray(reinterpret_cast<const char*>(at), qsizetype(local));
            quint64 left = size - local;
            quint64 link = be32(at + local);
            for (qint64 hops = 0; left > 0; ++hops) {
                if (link < 2 || link > quint64(file_.pages()) || hops > file_.pages())
                    return false;
                const unsigned char* o = file_.page(qint64(link));
                const quint64 take = std::min(left, usable - 4);
                e.whole.append(reinterpret_cast<const char*>(o + 4), qsizetype(take));
                left -= take;
                link = be32(o);
            }
            record = reinterpret_cast<const unsigned char*>(e.whole.constData());
        }
        if (!readEntry(record, size, &e) || e.count != index_.order.size() + 1 || !e.isInteger(e.count - 1))
            return false;
        if (started_ && !follows(read_[1 - next_], e))
            return false;
        if (!started_ && first_) {
            first_->rowid = e.integers[e.count - 1];
            decodeRecord(QByteArray(reinterpret_cast<const char*>(record), qsizetype(size)), &first_->values);
            first_->values.removeLast();
        }
        if (entries_) {
            entries_->rows.insert(e.integers[e.count - 1]);
            entries_->records.insert(QByteArray(reinterpret_cast<const char*>(record), qsizetype(size)));
        }
        started_ = true;
        next_ = 1 - next_;
        return true;
    }

    // Whether entry b comes after a in the index's order (an entry's row number makes it unique).
    bool follows(const Entry& a, const Entry& b) const
    {
        for (int i = 0; i < a.count; ++i) {
            const int c = compareValues(a, b, i, i < index_.order.size() ? index_.order.at(i) : 1);
            if (c == 2)
                return true;
            if (c != 0)
                return c < 0;
        }
        return false;
    }

    const File& file_;
    std::vector<char>& met_;
    const Index& index_;
    IndexEntries* entries_;
    Row* first_;
    qint64 count_ = 0;
    Entry read_[2];   // the entry before and the one being read, by turns
    int next_ = 0;
    bool started_ = false;
};

} // namespace

QList<std::optional<IndexEntries>> readIndexes(const QString& path, const QList<Index>& indexes)
{
    QList<std::optional<IndexEntries>> out;
    const File file(path);
    for (const Index& index : indexes) {
        std::vector<char> met(size_t(file.pages()) + 1, 0);
        IndexEntries read;
        IndexWalk walk(file, met, index, &read);
        if (file.pages() > 0 && walk.walk())
            out << read;
        else
            out << std::nullopt;
    }
    return out;
}

bool indexesAgree(const QString& path, const QList<IndexedTable>& tables, QHash<QString, Row>* firsts)
{
    const File file(path);
    if (file.pages() == 0)
        return false;
    std::vector<char> met(size_t(file.pages()) + 1, 0);
    for (const IndexedTable& table : tables) {
        qint64 rows = 0;
        if (!countRows(file, table.root, met, &rows))
            return false;
        for (const Index& index : table.indexes) {
            Row first;
            IndexWalk walk(file, met, index, nullptr, &first);
            if (!walk.walk())
                return false;
            if (index.partial ? walk.count() > rows : walk.count() != rows)
                return false;
            if (firsts && walk.count() > 0)
                firsts->insert(index.name, first);
        }
    }
    return true;
}

QString textOf(const Value& value)
{
    switch (value.kind) {
    case Value::Text:
        return QString::fromUtf8(value.bytes);
    case Value::Integer:
        return QString::number(value.integer);
    case Value::Real:
        return QString::number(value.real, 'g', 17);
    default:
        return QString();
    }
}

QHash<QString, QList<Row>> readTables(const QString& path, const QList<Table>& tables, Misreads* misreads)
{
    QHash<QString, QList<Row>> out;
    const File file(path);
    if (file.pages() == 0)
        return out;
    std::vector<char> claimed(size_t(file.pages()) + 1, 0);

    // Each table's own pages, from its first page down through its inner pages. A page claimed
    // once is never visited again, so a damaged page pointing back up or across ends there.
    QHash<qint64, int> owner;   // page of rows -> index in tables
    for (int t = 0; t < tables.size(); ++t) {
        std::vector<std::pair<qint64, int>> stack{{tables.at(t).root, 0}};
        while (!stack.empty()) {
            const auto [number, depth] = stack.back();
            stack.pop_back();
            if (number < 1 || number > file.pages() || claimed[size_t(number)] || depth > kMaxDepth)
                continue;
            const unsigned char kind = file.kind(number);
            if (kind == kTableLeaf) {
                claimed[size_t(number)] = 1;
                owner.insert(number, t);
            } else if (kind == kTableInner) {
                claimed[size_t(number)] = 1;
                const unsigned char* page = file.page(number);
                const int h = File::headerAt(number);
                const quint32 cells = be16(page + h + 3);
                if (quint32(h) + 12 + 2 * cells > quint32(file.usable()))
                    continue;
                stack.push_back({qint64(be32(page + h + 8)), depth + 1});
                for (quint32 c = cells; c-- > 0;) {
                    const quint32 offset = be16(page + h + 12 + 2 * c);
                    if (offset + 4 <= quint32(file.usable()))
                        stack.push_back({qint64(be32(page + offset)), depth + 1});
                }
            }
        }
    }
    // The pages whose rows are looked for a table of their own.
    QList<QList<Row>> loose;
    for (auto it = owner.cbegin(); it != owner.cend(); ++it) {
        const Table& table = tables.at(it.value());
        QSet<qint64> cut;
        const QList<Row> rows = leafRows(file, it.key(), claimed, &cut);
        if (misreads && !cut.isEmpty())
            misreads->cut[table.name].unite(cut);
        const auto fitting = std::count_if(rows.cbegin(), rows.cend(), [&](const Row& row) { return ownRowFits(row, table); });
        const auto whole = std::count_if(rows.cbegin(), rows.cend(), [&](const Row& row) { return rowFits(row, table); });
        // Rows that are the table's only as rows written before its last columns were added, and
        // that another table's rows are with every value, are that table's.
        const int other = whole * 2 < rows.size() ? tableOfRows(rows, tables) : -1;
        if (fitting * 2 < rows.size() || (other >= 0 && other != it.value())) {
            // Most of its rows are of another shape: another table's page in the place of one of this one's.
            if (misreads) {
                QSet<qint64>& numbers = misreads->strays[table.name];
                for (const Row& row : rows)
                    numbers.insert(row.rowid);
            }
            loose << rows;
            continue;
        }
        for (const Row& row : rows)
            if (row.values.size() <= table.columns.size())
                out[table.name] << row;
    }
    for (qint64 number = 1; number <= file.pages(); ++number) {
        if (claimed[size_t(number)] || file.kind(number) != kTableLeaf)
            continue;
        claimed[size_t(number)] = 1;
        const QList<Row> rows = leafRows(file, number, claimed);
        if (!rows.isEmpty())
            loose << rows;
    }

    // Each such page to the one table all but a few of its rows fit.
    for (const QList<Row>& rows : loose) {
        const int best = tableOfRows(rows, tables);
        if (best < 0)
            continue;
        for (const Row& row : rows)
            if (rowFits(row, tables.at(best)))
                out[tables.at(best).name] << row;
    }
    return out;
}

QList<Row> readSchemaRows(const QString& path)
{
    Table schema;
    schema.name = QStringLiteral("sqlite_master");
    schema.columns = {{Column::Text, 20}, {Column::Text, 0}, {Column::Text, 0}, {Column::Number, 0}, {Column::Text, 0}};
    schema.fits = [](const Row& row) {
        static const QStringList kinds{QStringLiteral("table"), QStringLiteral("index"), QStringLiteral("trigger"),
                                       QStringLiteral("view")};
        return kinds.contains(textOf(row.values.at(0))) && row.values.at(1).kind == Value::Text
            && row.values.at(3).kind == Value::Integer;
    };
    return readTables(path, {schema}).value(schema.name);
}

} // namespace db::pages
