#include "platform/db/page_reader.h"

#include <QDate>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sqlite3.h>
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
constexpr int kMaxColumns = 2000;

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

// ---------------------------------------------------------------- the file and its page size

bool isPageSize(quint32 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Whether the bytes at p can be the header of a page of a tree, of a page of that size.
bool looksLikeTreePage(const unsigned char* p, quint32 size, int at)
{
    const unsigned char kind = p[at];
    if (kind != kTableLeaf && kind != kTableInner && kind != kIndexLeaf && kind != kIndexInner)
        return false;
    const quint32 header = quint32(at) + (kind == kTableLeaf || kind == kIndexLeaf ? 8 : 12);
    const quint32 cells = be16(p + at + 3);
    const quint32 content = be16(p + at + 5) == 0 ? 65536 : be16(p + at + 5);
    const quint32 freeblock = be16(p + at + 1);
    if (header + 2 * cells > size || content > size || (cells > 0 && content < header + 2 * cells) || freeblock >= size)
        return false;
    for (quint32 c = 0; c < cells; ++c) {
        const quint32 offset = be16(p + header + 2 * c);
        if (offset < header + 2 * cells || offset >= size)
            return false;
    }
    return true;
}

// The page size the pages of a file's bytes tell: the header's when the first page's own cells lie
// within it, else the smallest size they lie within (a page's cells are written from its end).
int pageSizeOfBytes(const unsigned char* bytes, qint64 size)
{
    if (size < 512)
        return 0;
    const quint32 header = be16(bytes + 16) == 1 ? 65536 : be16(bytes + 16);
    if (isPageSize(header) && header <= size && looksLikeTreePage(bytes, header, 100))
        return int(header);
    for (quint32 s = 512; s <= 65536 && qint64(s) <= size; s *= 2)
        if (looksLikeTreePage(bytes, s, 100))
            return int(s);
    return isPageSize(header) ? int(header) : 0;
}

// The pages of a file, each read when it is first asked for and kept for the File's life (a page's
// bytes stay where page() gave them until the File goes): the check at open reads only the pages
// of the indexes of a large file, each once. Read through the engine's own handle on the file when
// the source is a connection (see PageSource), else through a descriptor of the File's own.
class File {
public:
    explicit File(const PageSource& source)
    {
        if (source.connection()) {
            sqlite3_file* handle = nullptr;
            sqlite3_int64 size = 0;
            if (sqlite3_file_control(source.connection(), "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle
                || !handle->pMethods || handle->pMethods->xFileSize(handle, &size) != SQLITE_OK)
                return;
            engine_ = handle;
            size_ = size;
        } else {
            file_ = std::make_unique<QFile>(source.path());
            if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return;
            size_ = file_->size();
        }
        if (size_ < 100)
            return;
        // The first pages at once: what tells the page size lies within them.
        head_.resize(qsizetype(std::min<qint64>(size_, 65536)));
        read(0, reinterpret_cast<unsigned char*>(head_.data()), head_.size());
        const auto* head = reinterpret_cast<const unsigned char*>(head_.constData());
        // The header's page size, unless the pages say otherwise; the program's files use 4096.
        told_ = pageSizeOfBytes(head, head_.size());
        if (told_)
            pageSize_ = told_;
        usable_ = pageSize_ - head[20];
        if (usable_ < 480)
            usable_ = pageSize_;
        // A file cut short reads as zeros past its end, as the engine reads it.
        pages_ = (size_ + pageSize_ - 1) / pageSize_;
        held_.resize(size_t(pages_) + 1);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    qint64 pages() const { return pages_; }
    int usable() const { return usable_; }
    // The page size the pages tell (see pageSizeOfBytes); 0 when nothing looks like pages.
    int told() const { return told_; }
    // Whether the bytes of a page up to end (an offset in the page) are all in the file: in a file
    // cut short, what lies past its end reads as zeros that nobody wrote.
    bool holds(qint64 number, quint64 end) const { return (number - 1) * pageSize_ + qint64(end) <= size_; }
    // The bytes of page number (1 to pages()).
    const unsigned char* page(qint64 number) const
    {
        const qint64 at = (number - 1) * pageSize_;
        if (at + pageSize_ <= head_.size())
            return reinterpret_cast<const unsigned char*>(head_.constData()) + at;
        std::unique_ptr<unsigned char[]>& held = held_[size_t(number)];
        if (!held) {
            held = std::make_unique_for_overwrite<unsigned char[]>(size_t(pageSize_));
            read(at, held.get(), pageSize_);
        }
        return held.get();
    }
    // Where the page's own header starts: after the file's header on the first page.
    static int headerAt(qint64 number) { return number == 1 ? 100 : 0; }
    unsigned char kind(qint64 number) const { return page(number)[headerAt(number)]; }

private:
    // Reads length bytes at offset into out; what lies past the end of the file, or cannot be
    // read, reads as zeros.
    void read(qint64 offset, unsigned char* out, qint64 length) const
    {
        const qint64 have = std::clamp<qint64>(size_ - offset, 0, length);
        std::memset(out + have, 0, size_t(length - have));
        bool done = have == 0;
        if (!done && engine_)
            done = engine_->pMethods->xRead(engine_, out, int(have), offset) == SQLITE_OK;
        else if (!done)
            done = file_->seek(offset) && file_->read(reinterpret_cast<char*>(out), have) == have;
        if (!done)
            std::memset(out, 0, size_t(have));
    }

    sqlite3_file* engine_ = nullptr;          // the connection's own handle on the file
    std::unique_ptr<QFile> file_;             // else a descriptor of the File's own
    QByteArray head_;                         // the first 64 KiB
    mutable std::vector<std::unique_ptr<unsigned char[]>> held_;   // the pages read past them, by number
    qint64 size_ = 0;
    int told_ = 0;
    int pageSize_ = 4096;
    int usable_ = 4096;
    qint64 pages_ = 0;
};

// ---------------------------------------------------------------- records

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

inline bool isIntegerType(quint64 type)
{
    return (type >= 1 && type <= 6) || type == 8 || type == 9;
}

// A record as the file holds it: the serial type and the place of each value. The one decoder of
// the rows of tables and of the entries of indexes.
class Record {
public:
    // False when the bytes are no whole record: a header that runs past them, a type no value
    // has, values that do not end where the record ends, or a real that is no number (the engine
    // stores none).
    bool read(const unsigned char* p, quint64 size)
    {
        const unsigned char* end = p + size;
        quint64 headerSize = 0;
        int length = 0;
        if (!varint(p, end, &headerSize, &length) || headerSize < quint64(length) || headerSize > size)
            return false;
        data_ = p;
        count_ = 0;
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
            if (type == 10 || type == 11 || count_ >= kMaxColumns)
                return false;
            const quint64 bytes = valueBytes(type);
            if (body + bytes > size)
                return false;
            if (type == 7 && std::isnan(realAt(p + body)))
                return false;
            if (size_t(count_) == types_.size()) {
                types_.resize(types_.size() * 2 + 8);
                at_.resize(types_.size());
            }
            types_[size_t(count_)] = type;
            at_[size_t(count_)] = quint32(body);
            ++count_;
            body += bytes;
        }
        return body == size;
    }

    int count() const { return count_; }
    bool isInteger(int i) const { return isIntegerType(types_[size_t(i)]); }
    qint64 integer(int i) const { return integerAt(data_ + at_[size_t(i)], types_[size_t(i)]); }

    Value value(int i) const
    {
        Value v;
        const quint64 type = types_[size_t(i)];
        const unsigned char* at = data_ + at_[size_t(i)];
        if (type == 7) {
            v.kind = Value::Real;
            v.real = realAt(at);
        } else if (isIntegerType(type)) {
            v.kind = Value::Integer;
            v.integer = integerAt(at, type);
        } else if (type >= 12) {
            v.kind = type % 2 ? Value::Text : Value::Blob;
            v.bytes = QByteArray(reinterpret_cast<const char*>(at), qsizetype(valueBytes(type)));
        }
        return v;
    }

    QList<Value> values() const
    {
        QList<Value> out;
        out.reserve(count_);
        for (int i = 0; i < count_; ++i)
            out << value(i);
        return out;
    }

    // Value i to the hash of an entry.
    void hash(int i, EntryHash& h) const
    {
        const quint64 type = types_[size_t(i)];
        const auto* at = reinterpret_cast<const char*>(data_ + at_[size_t(i)]);
        if (type == 0)
            h.null();
        else if (type == 7)
            h.real(realAt(data_ + at_[size_t(i)]));
        else if (isIntegerType(type))
            h.integer(integer(i));
        else if (type % 2)
            h.text(at, qsizetype(valueBytes(type)));
        else
            h.blob(at, qsizetype(valueBytes(type)));
    }

    // -1, 0 or 1 as value i of this record sorts before, with or after that of other; 2 when it
    // cannot be told from their bytes (texts of another comparison than theirs, order 0).
    int compare(const Record& other, int i, int order) const
    {
        const int ra = rank(types_[size_t(i)]), rb = rank(other.types_[size_t(i)]);
        int c = 0;
        if (ra != rb) {
            c = ra < rb ? -1 : 1;
        } else if (ra == 1) {
            if (isInteger(i) && other.isInteger(i)) {
                const qint64 x = integer(i), y = other.integer(i);
                c = x < y ? -1 : x > y;
            } else {
                const long double x = number(i), y = other.number(i);
                c = x < y ? -1 : x > y;
            }
        } else if (ra >= 2) {
            if (ra == 2 && order == 0)
                return 2;
            const quint64 la = valueBytes(types_[size_t(i)]), lb = valueBytes(other.types_[size_t(i)]);
            c = std::memcmp(data_ + at_[size_t(i)], other.data_ + other.at_[size_t(i)], size_t(std::min(la, lb)));
            c = c < 0 ? -1 : c > 0 ? 1 : la < lb ? -1 : la > lb;
        }
        return order < 0 ? -c : c;
    }

private:
    static int rank(quint64 type) { return type == 0 ? 0 : type <= 9 ? 1 : type % 2 ? 2 : 3; }
    long double number(int i) const
    {
        return types_[size_t(i)] == 7 ? realAt(data_ + at_[size_t(i)]) : static_cast<long double>(integer(i));
    }

    const unsigned char* data_ = nullptr;
    int count_ = 0;
    std::vector<quint64> types_;
    std::vector<quint32> at_;
};

// Whether bytes are a whole UTF-8 text. Each text on its own: a character cut short at the end of
// one is not made whole by the next.
bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);   // the decoder decodes only when its result is taken
    return !utf8.hasError();
}

// ---------------------------------------------------------------- cells

// What a cell's first bytes tell: the size of its record, for a table's leaf the row's number, and
// where the record's bytes start on the page. The one place a cell's header is read.
struct CellHead {
    quint64 size = 0;
    qint64 rowid = 0;
    const unsigned char* payload = nullptr;
};

// The head of the cell at at of a page; false when it runs past the page. leafOfTable: a table's
// leaf, whose cells give the row's number after the record's size.
bool readCellHead(const File& file, qint64 number, const unsigned char* at, bool leafOfTable, CellHead* head)
{
    const unsigned char* end = file.page(number) + file.usable();
    int length = 0;
    if (!varint(at, end, &head->size, &length))
        return false;
    at += length;
    if (leafOfTable) {
        quint64 rowid = 0;
        if (!varint(at, end, &rowid, &length))
            return false;
        head->rowid = qint64(rowid);
        at += length;
    }
    head->payload = at;
    return true;
}

// A cell's record as the file holds it: on its page, or joined from there and its overflow pages.
struct CellRecord {
    const unsigned char* data = nullptr;
    quint64 size = 0;
    QByteArray joined;   // where the record goes on over overflow pages
    bool cut = false;    // part of it lies past the end of a file cut short
};

// Reads the record of a cell of a page whose head was read. Overflow pages it goes on over are
// claimed in met, and a chain that meets a page claimed before (a page read twice, a loop) is no
// whole record. leafOfTable says how much of the record a page holds (the file format keeps more
// of a row on its page than of an index entry).
bool readCellRecord(const File& file, qint64 number, const CellHead& head, bool leafOfTable, std::vector<char>& met, CellRecord* out)
{
    const unsigned char* page = file.page(number);
    const quint64 usable = quint64(file.usable());
    const unsigned char* end = page + usable;
    const quint64 size = head.size;
    if (size > quint64(file.pages()) * usable)
        return false;
    const unsigned char* at = head.payload;
    const quint64 maxLocal = leafOfTable ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const quint64 minLocal = (usable - 12) * 32 / 255 - 23;
    quint64 local = size;
    if (size > maxLocal) {
        const quint64 k = minLocal + (size - minLocal) % (usable - 4);
        local = k <= maxLocal ? k : minLocal;
    }
    const bool overflows = local < size;
    if (at + local + (overflows ? 4 : 0) > end)
        return false;
    out->cut = !file.holds(number, quint64(at - page) + local + (overflows ? 4 : 0));
    out->size = size;
    out->data = at;
    if (!overflows)
        return true;
    out->joined = QByteArray(reinterpret_cast<const char*>(at), qsizetype(local));
    std::vector<qint64> chain;
    quint64 next = be32(at + local);
    for (quint64 left = size - local; left > 0;) {
        if (next < 2 || next > quint64(file.pages()) || met[size_t(next)] || chain.size() > size_t(file.pages()))
            return false;
        const unsigned char* o = file.page(qint64(next));
        const quint64 take = std::min(left, usable - 4);
        out->cut = out->cut || !file.holds(qint64(next), 4 + take);
        out->joined.append(reinterpret_cast<const char*>(o + 4), qsizetype(take));
        chain.push_back(qint64(next));
        left -= take;
        next = be32(o);
    }
    for (const qint64 o : chain)
        met[size_t(o)] = 1;
    out->data = reinterpret_cast<const unsigned char*>(out->joined.constData());
    return true;
}

// The record of the cell at at of a page: its head, then its bytes.
bool readCellRecord(const File& file, qint64 number, const unsigned char* at, bool leafOfTable, std::vector<char>& met,
                    CellRecord* out)
{
    CellHead head;
    return readCellHead(file, number, at, leafOfTable, &head) && readCellRecord(file, number, head, leafOfTable, met, out);
}

// ---------------------------------------------------------------- the walker

// A page of a tree as the walk enters it.
struct Visit {
    qint64 number = 0;
    int depth = 0;
    bool leaf = false;
    quint32 cells = 0;
    quint32 pointers = 0;   // where its cell pointers start
    // For a table's tree, the numbers its rows may have as its inner pages tell: above lo, up to hi.
    qint64 lo = std::numeric_limits<qint64>::min();
    qint64 hi = std::numeric_limits<qint64>::max();

    // Where cell c starts; 0 when its pointer points outside the cells' part of the page.
    quint32 cellAt(const File& file, quint32 c) const
    {
        const quint32 offset = be16(file.page(number) + pointers + 2 * c);
        return offset < pointers + 2 * cells || offset >= quint32(file.usable()) ? 0 : offset;
    }
};

// Walks a tree from its first page in key order. A page is entered at most once, and never one
// claimed in met before (by this tree or another walked with the same met): so every walk ends,
// and no page counts in two trees. The walker calls
//   page(const Visit&)          for each page entered, before its cells;
//   cell(const Visit&, c)       for each cell of a leaf, and of an index's inner page between the
//                               pages below it on either side (an index keeps entries there too);
//   bad(qint64 number, int depth)  for a page that cannot be one of the tree: outside the file,
//                               met before, too deep, of another kind, its cell pointers past its
//                               end; nothing below it is reached.
// Each returns whether to go on; walk is false when one ended it.
template <typename Reader>
class Walker {
public:
    Walker(const File& file, std::vector<char>& met, bool index, Reader& reader)
        : file_(file), met_(met), index_(index), reader_(reader)
    {
    }

    bool walk(qint64 root) { return enter(root, 0, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()); }

private:
    bool enter(qint64 number, int depth, qint64 lo, qint64 hi)
    {
        if (number < 1 || number > file_.pages() || met_[size_t(number)] || depth > kMaxDepth)
            return reader_.bad(number, depth);
        const unsigned char* page = file_.page(number);
        const int h = File::headerAt(number);
        const unsigned char kind = page[h];
        if (kind != (index_ ? kIndexLeaf : kTableLeaf) && kind != (index_ ? kIndexInner : kTableInner))
            return reader_.bad(number, depth);
        met_[size_t(number)] = 1;
        Visit v;
        v.number = number;
        v.depth = depth;
        v.leaf = kind == (index_ ? kIndexLeaf : kTableLeaf);
        v.cells = be16(page + h + 3);
        v.pointers = quint32(h) + (v.leaf ? 8 : 12);
        v.lo = lo;
        v.hi = hi;
        if (v.pointers + 2 * v.cells > quint32(file_.usable()))
            return reader_.bad(number, depth);
        if (!reader_.page(v))
            return false;
        if (v.leaf) {
            for (quint32 c = 0; c < v.cells; ++c)
                if (!reader_.cell(v, c))
                    return false;
            return true;
        }
        qint64 from = lo;
        const unsigned char* end = page + file_.usable();
        for (quint32 c = 0; c < v.cells; ++c) {
            const quint32 offset = v.cellAt(file_, c);
            if (offset == 0 || offset + 4 > quint32(file_.usable())) {
                if (!reader_.bad(0, depth + 1))
                    return false;
                continue;
            }
            qint64 key = hi;
            if (!index_) {
                quint64 divider = 0;
                int length = 0;
                if (varint(page + offset + 4, end, &divider, &length))
                    key = qint64(divider);
            }
            if (!enter(qint64(be32(page + offset)), depth + 1, from, key))
                return false;
            if (index_ && !reader_.cell(v, c))
                return false;
            if (!index_)
                from = key;
        }
        return enter(qint64(be32(page + h + 8)), depth + 1, from, hi);
    }

    const File& file_;
    std::vector<char>& met_;
    bool index_;
    Reader& reader_;
};

template <typename Reader>
bool walkTree(const File& file, std::vector<char>& met, bool index, qint64 root, Reader& reader)
{
    Walker<Reader> walker(file, met, index, reader);
    return walker.walk(root);
}

// ---------------------------------------------------------------- rows of tables

// A text's characters: its UTF-8, or where it is none, its bytes one character each (a text
// another tool wrote in another encoding, such as Latin-1).
QString charactersOf(const QByteArray& bytes)
{
    return isUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Whether a value is of a kind its column holds: what the engine stores there, whoever writes it
// (a column of texts turns numbers into texts; one of numbers keeps numbers as numbers).
bool kindFits(const Value& v, const Column& c)
{
    if (v.kind == Value::Null)
        return c.kind == Column::Key || !c.notNull;
    switch (c.kind) {
    case Column::Key:
        return false;
    case Column::Text:
        return v.kind == Value::Text || v.kind == Value::Blob;
    case Column::Any:
        return true;
    default:
        return v.kind == Value::Integer || v.kind == Value::Real;
    }
}

// Whether a value is one the program writes in its column; with utf8, a text must be UTF-8 too.
bool valueFits(const Value& v, const Column& c, bool utf8)
{
    if (!kindFits(v, c))
        return false;
    if (v.kind == Value::Null)
        return true;
    const double n = v.kind == Value::Integer ? double(v.integer) : v.real;
    switch (c.kind) {
    case Column::Text: {
        if (v.kind != Value::Text || (utf8 && !isUtf8(v.bytes)))
            return false;
        const QString text = charactersOf(v.bytes);
        if (c.size > 0 && text.size() > c.size)
            return false;
        return std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.category() == QChar::Other_Control; });
    }
    case Column::Number:
        return std::isfinite(n);
    case Column::Whole:
        return n == std::trunc(n) && n >= -2147483648.0 && n <= 2147483647.0;
    case Column::Amount:
        return std::fabs(n) < 1e12;
    case Column::Date: {
        static const double first = QDate(1899, 12, 30).daysTo(QDate(1900, 1, 1));
        static const double last = QDate(1899, 12, 30).daysTo(QDate(2100, 1, 1));
        return n >= first && n < last;
    }
    default:
        return true;
    }
}

// The row with a Null for each column it was written without, as the table's predicates take it.
Row padded(const Row& row, const Table& table)
{
    Row whole = row;
    while (whole.values.size() < table.columns.size())
        whole.values.append(Value());
    return whole;
}

// A row of the table's shape with every column the table has: of a page no table reaches, whose
// rows were all written with every column the table has.
bool wholeShapeFits(const Row& row, const Table& table)
{
    return row.values.size() == table.columns.size() && shapeFits(row, table);
}

// The one table all but a few of the rows of a page are rows of, with every value; -1 when none or
// more than one. Structure decides: only between tables of the same shape do the rows that pass a
// table's rule tell more (the page's rows are out of their tree, so the page shows damage), and
// then a table with a test of its own (a shape or a rule) over one without.
int tableOfRows(const QList<Row>& rows, const QList<Table>& tables)
{
    struct Fit {
        int shape = 0;
        int rule = 0;
        bool specific = false;
        auto operator<=>(const Fit&) const = default;
    };
    int best = -1;
    Fit bestFit, second;
    for (int t = 0; t < tables.size(); ++t) {
        const Table& table = tables.at(t);
        Fit fit;
        fit.specific = bool(table.shape) || bool(table.rule);
        for (const Row& row : rows) {
            if (!wholeShapeFits(row, table))
                continue;
            ++fit.shape;
            fit.rule += rowFits(row, table);
        }
        if (fit > bestFit) {
            second = bestFit;
            bestFit = fit;
            best = t;
        } else if (fit > second) {
            second = fit;
        }
    }
    if (best < 0 || second == bestFit || bestFit.shape * 4 < rows.size() * 3)
        return -1;
    return best;
}

// The rows a leaf of a table's tree holds, and what tells it is damaged.
struct Leaf {
    qint64 number = 0;
    QList<Row> rows;
    QList<bool> inPlace;       // per row: its number in the order of the page and within its bounds
    QList<qint64> numbers;     // of every cell whose number could be read, whole record or not
    QSet<qint64> cut;          // rows that run past the end of a file cut short
    bool brokenCells = false;  // a cell of it no whole record
    bool damaged = false;      // a cell of it no whole record, a number out of its place, a row of another shape
};

// Which of a leaf's numbers are in their place: within the bounds its inner pages give, and among
// the longest run of them that rises (the others are the ones out of the order).
QList<bool> inPlace(const QList<qint64>& keys, qint64 lo, qint64 hi)
{
    QList<bool> out(keys.size(), false);
    std::vector<int> tails, before(size_t(keys.size()), -1);
    for (int i = 0; i < keys.size(); ++i) {
        const qint64 k = keys.at(i);
        if (k <= lo || k > hi)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), k, [&](int j, qint64 key) { return keys.at(j) < key; });
        before[size_t(i)] = at == tails.begin() ? -1 : *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)])
        out[i] = true;
    return out;
}

// Which of a leaf's rows are in their place within the bounds lo and hi, and whether that and its
// cells say it is damaged.
void placeRows(Leaf& leaf, qint64 lo, qint64 hi)
{
    QList<qint64> keys;
    keys.reserve(leaf.rows.size());
    for (const Row& row : std::as_const(leaf.rows))
        keys << row.rowid;
    leaf.inPlace = inPlace(keys, lo, hi);
    leaf.damaged = leaf.brokenCells || leaf.inPlace.contains(false);
}

// Reads the rows of a leaf of a table's tree (visit as the walk gave it; without one, a page no
// table reaches, with no bounds). Overflow pages a row goes on over are claimed in met.
Leaf readLeaf(const File& file, const Visit& visit, std::vector<char>& met)
{
    Leaf leaf;
    leaf.number = visit.number;
    const unsigned char* page = file.page(visit.number);
    Record record;
    for (quint32 c = 0; c < visit.cells; ++c) {
        const quint32 offset = visit.cellAt(file, c);
        CellHead head;
        if (offset == 0 || !readCellHead(file, visit.number, page + offset, true, &head)) {
            leaf.brokenCells = true;
            continue;
        }
        leaf.numbers << head.rowid;
        CellRecord cell;
        if (!readCellRecord(file, visit.number, head, true, met, &cell)) {
            leaf.brokenCells = true;
            continue;
        }
        if (cell.cut) {
            leaf.cut.insert(head.rowid);
            continue;
        }
        if (!record.read(cell.data, cell.size)) {
            leaf.brokenCells = true;
            continue;
        }
        leaf.rows << Row{head.rowid, record.values()};
    }
    placeRows(leaf, visit.lo, visit.hi);
    return leaf;
}

// A page no table reaches, read as a leaf without bounds.
Visit looseLeaf(const File& file, qint64 number)
{
    Visit v;
    v.number = number;
    v.leaf = true;
    v.cells = be16(file.page(number) + File::headerAt(number) + 3);
    v.pointers = quint32(File::headerAt(number)) + 8;
    if (v.pointers + 2 * v.cells > quint32(file.usable()))
        v.cells = 0;
    return v;
}

// The pages of one table's tree, in key order: its leaves as the walk enters them, and whether
// a page of it could not be read as one of the tree.
struct TreeOfRows {
    QList<Visit> leaves;
    QList<qint64> pages;
    bool broken = false;

    bool page(const Visit& v)
    {
        pages << v.number;
        if (v.leaf)
            leaves << v;
        return true;
    }
    bool cell(const Visit&, quint32) { return true; }
    bool bad(qint64, int)
    {
        broken = true;
        return true;
    }
};

// Reads the rows of a file's tables from its pages (readTables), in four steps: the trees, each
// table's own leaves, the leaves no tree reaches, and where those go.
class TableReader {
public:
    TableReader(const File& file, const QList<Table>& tables, Findings& found, const QSet<qint64>& damaged)
        : file_(file), tables_(tables), found_(found), damaged_(damaged), met_(size_t(file.pages()) + 1, 0)
    {
    }

    QHash<QString, QList<Row>> read()
    {
        walkTrees();
        for (int t = 0; t < tables_.size(); ++t)
            readOwnLeaves(t);
        readLeavesNoTreeReaches();
        placeLooseLeaves();
        return out_;
    }

private:
    // A page of rows whose table is not its tree's: by its number (0: a page of another table's
    // rows found in a table's tree, whose place the table's findings tell).
    struct Loose {
        qint64 number = 0;
        Leaf leaf;
    };

    // Step 1. Each table's own pages, from its first page down through its inner pages, first all
    // of them: a page of one tree is never read as a page of another's, nor as a row's overflow.
    void walkTrees()
    {
        for (const Table& table : tables_) {
            TreeOfRows tree;
            if (table.root > 0)
                walkTree(file_, met_, false, table.root, tree);
            for (const qint64 p : tree.pages)
                found_.owners.insert(p, table.name);
            if (tree.broken)
                found_.broken.insert(table.name);
            trees_ << tree;
        }
    }

    // Whether a leaf in a table's tree is another table's page in its place: most of its rows are
    // of another shape, or they are the table's only as rows written before its last columns were
    // added while another table's rows with every value.
    bool isStray(const Leaf& leaf, int t) const
    {
        const Table& table = tables_.at(t);
        qsizetype shaped = 0, whole = 0;
        for (const Row& row : leaf.rows) {
            if (shapeFits(row, table)) {
                ++shaped;
                whole += row.values.size() == table.columns.size();
            }
        }
        const int other = whole * 2 < leaf.rows.size() ? tableOfRows(leaf.rows, tables_) : -1;
        return shaped * 2 < leaf.rows.size() || (other >= 0 && other != t);
    }

    // Rows of a sound page with a value the program never writes are told in doubt.
    void noteOdd(const Leaf& leaf, const Table& table)
    {
        for (const Row& row : leaf.rows)
            if (!valuesFit(row, table))
                found_.odd[table.name].insert(row.rowid);
    }

    // Step 2. A table's rows from the leaves of its own tree. A leaf of another table's rows goes
    // with the leaves no tree reaches; a leaf with a row not of the table's shape is damaged. Of
    // the cells that claim one number, the row is the one in its place.
    void readOwnLeaves(int t)
    {
        const Table& table = tables_.at(t);
        QHash<qint64, int> seen;   // number -> cells claiming it
        QList<Leaf> leaves;
        for (const Visit& visit : trees_.at(t).leaves) {
            Leaf leaf = readLeaf(file_, visit, met_);
            leaf.damaged = leaf.damaged || damaged_.contains(visit.number);
            if (!leaf.cut.isEmpty())
                found_.cut[table.name].unite(leaf.cut);
            if (isStray(leaf, t)) {
                QSet<qint64>& numbers = found_.strays[table.name];
                for (const Row& row : leaf.rows)
                    numbers.insert(row.rowid);
                // The bounds of the tree it stands in are not those of its own rows.
                placeRows(leaf, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
                leaf.damaged = leaf.damaged || damaged_.contains(visit.number);
                loose_ << Loose{0, leaf};
                continue;
            }
            leaf.damaged = leaf.damaged || !std::all_of(leaf.rows.cbegin(), leaf.rows.cend(), [&](const Row& row) { return shapeFits(row, table); });
            if (!leaf.damaged)
                noteOdd(leaf, table);
            for (const qint64 n : leaf.numbers)
                ++seen[n];
            leaves << leaf;
        }
        QSet<qint64>& doubtful = found_.doubtful[table.name];
        QSet<qint64>& repeated = found_.repeated[table.name];
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value() > 1)
                repeated.insert(it.key());
        QSet<qint64> placed;   // the numbers of the rows in their place
        for (const Leaf& leaf : leaves) {
            const QSet<qint64> numbers(leaf.numbers.cbegin(), leaf.numbers.cend());
            // A sound leaf that holds a number a damaged one repeats keeps its rows; what the
            // engine reads under that number may be either's, so they are told in doubt.
            if (leaf.damaged)
                doubtful.unite(numbers);
            else if (numbers.intersects(repeated))
                found_.odd[table.name].unite(numbers);
            for (int i = 0; i < leaf.rows.size(); ++i)
                if (leaf.inPlace.at(i))
                    placed.insert(leaf.rows.at(i).rowid);
        }
        QSet<qint64> taken;
        for (const Leaf& leaf : leaves) {
            for (int i = 0; i < leaf.rows.size(); ++i) {
                const Row& row = leaf.rows.at(i);
                if (row.values.size() > table.columns.size() || taken.contains(row.rowid))
                    continue;
                if (repeated.contains(row.rowid) && !leaf.inPlace.at(i) && placed.contains(row.rowid))
                    continue;
                taken.insert(row.rowid);
                out_[table.name] << row;
                // The row of a number a damaged leaf repeats comes from this sound one: it is kept
                // as it is, in doubt.
                if (!leaf.damaged && doubtful.remove(row.rowid))
                    found_.odd[table.name].insert(row.rowid);
            }
        }
        if (table.root > 0 && !trees_.at(t).broken && doubtful.isEmpty() && !found_.strays.contains(table.name)
            && !found_.cut.contains(table.name)) {
            qint64 rows = 0;
            for (const Leaf& leaf : leaves)
                rows += leaf.rows.size();
            found_.counted.insert(table.name, rows);
        }
        if (doubtful.isEmpty())
            found_.doubtful.remove(table.name);
        if (repeated.isEmpty())
            found_.repeated.remove(table.name);
    }

    // Step 3. The leaves of tables that no tree reaches (below a broken inner page, or of a table
    // whose definition was lost).
    void readLeavesNoTreeReaches()
    {
        for (qint64 number = 1; number <= file_.pages(); ++number) {
            if (met_[size_t(number)] || file_.kind(number) != kTableLeaf)
                continue;
            met_[size_t(number)] = 1;
            Leaf leaf = readLeaf(file_, looseLeaf(file_, number), met_);
            leaf.damaged = leaf.damaged || damaged_.contains(number);
            if (!leaf.rows.isEmpty())
                loose_ << Loose{number, leaf};
        }
    }

    // Step 4. Each such leaf to the one table of its rows' shape, with every row of that shape; a
    // leaf that is damaged itself (or holds rows of another shape) has its rows judged.
    void placeLooseLeaves()
    {
        for (const Loose& l : std::as_const(loose_)) {
            const int best = tableOfRows(l.leaf.rows, tables_);
            if (best < 0)
                continue;
            const Table& table = tables_.at(best);
            if (l.number > 0)
                found_.owners.insert(l.number, table.name);
            const bool damaged = l.leaf.damaged
                || !std::all_of(l.leaf.rows.cbegin(), l.leaf.rows.cend(), [&](const Row& row) { return wholeShapeFits(row, table); });
            for (const Row& row : l.leaf.rows) {
                if (!wholeShapeFits(row, table))
                    continue;
                out_[table.name] << row;
                if (l.number > 0)
                    found_.loose[table.name].insert(row.rowid);
                if (damaged)
                    found_.doubtful[table.name].insert(row.rowid);
            }
            if (!damaged)
                noteOdd(l.leaf, table);
        }
    }

    const File& file_;
    const QList<Table>& tables_;
    Findings& found_;
    const QSet<qint64>& damaged_;
    std::vector<char> met_;
    QList<TreeOfRows> trees_;
    QList<Loose> loose_;
    QHash<QString, QList<Row>> out_;
};

} // namespace

// ---------------------------------------------------------------- public

void EntryHash::add(quint64 word)
{
    quint64 x = h_ ^ (word + 0x9E3779B97F4A7C15ULL);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    x ^= x >> 33;
    h_ = x;
}

void EntryHash::span(quint64 tag, const char* bytes, qsizetype size)
{
    add(tag << 32 | quint64(size));
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        add(word);
    }
    if (i < size) {
        quint64 word = 0;
        std::memcpy(&word, bytes + i, size_t(size - i));
        add(word);
    }
}

void EntryHash::real(double v)
{
    // A real of a whole value is that whole number: the engine writes such reals as integers.
    if (v == std::trunc(v) && v >= -9.2e18 && v <= 9.2e18) {
        integer(qint64(v));
        return;
    }
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    add(0x726C ^ bits);
    add(bits);
}

bool shapeFits(const Row& row, const Table& table)
{
    if (row.values.size() > table.columns.size())
        return false;
    for (int i = 0; i < row.values.size(); ++i)
        if (!kindFits(row.values.at(i), table.columns.at(i)))
            return false;
    return !table.shape || table.shape(padded(row, table));
}

bool valuesFit(const Row& row, const Table& table, bool utf8)
{
    for (int i = 0; i < row.values.size() && i < table.columns.size(); ++i)
        if (!valueFits(row.values.at(i), table.columns.at(i), utf8))
            return false;
    return true;
}

bool rowFits(const Row& row, const Table& table)
{
    return shapeFits(row, table) && valuesFit(row, table, false) && (!table.rule || table.rule(padded(row, table)));
}

int pageSizeOf(const PageSource& source)
{
    return File(source).told();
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

std::optional<QList<Value>> valuesOf(const QByteArray& bytes)
{
    Record record;
    if (!record.read(reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size())))
        return std::nullopt;
    return record.values();
}

QHash<QString, QList<Row>> readTables(const PageSource& source, const QList<Table>& tables, Findings* findings, const QSet<qint64>& damaged)
{
    Findings scratch;
    const File file(source);
    if (file.pages() == 0)
        return {};
    return TableReader(file, tables, findings ? *findings : scratch, damaged).read();
}

QList<Row> readSchemaRows(const PageSource& source)
{
    Table schema;
    schema.name = QStringLiteral("sqlite_master");
    schema.columns = {{Column::Text, 20}, {Column::Text, 0}, {Column::Text, 0}, {Column::Number, 0}, {Column::Any, 0}};
    schema.shape = [](const Row& row) {
        static const QStringList kinds{QStringLiteral("table"), QStringLiteral("index"), QStringLiteral("trigger"),
                                       QStringLiteral("view")};
        return kinds.contains(textOf(row.values.at(0))) && row.values.at(1).kind == Value::Text
            && row.values.at(3).kind == Value::Integer && (row.values.at(4).kind == Value::Text || row.values.at(4).kind == Value::Null);
    };
    return readTables(source, {schema}).value(schema.name);
}

// ---------------------------------------------------------------- indexes

namespace {

// Reads the entries of an index's tree in its order: each one's record, of the index's number of
// values and its row's number last, and whether each comes after the one before.
class EntryReader {
public:
    EntryReader(const File& file, std::vector<char>& met, const Index& index) : file_(file), met_(met), index_(index) {}

    // The entry's record, whole; false ends the walk.
    std::function<bool(const Record&, const CellRecord&)> onEntry;
    // Each page of the tree entered.
    std::function<void(qint64)> onPage;
    bool ordered = true;
    bool whole = true;

    bool page(const Visit& v)
    {
        if (onPage)
            onPage(v.number);
        return true;
    }
    bool bad(qint64, int)
    {
        whole = false;
        return false;
    }
    bool cell(const Visit& v, quint32 c)
    {
        const quint32 offset = v.cellAt(file_, c);
        Record& e = read_[next_];
        CellRecord& cell = cells_[next_];
        cell.joined.clear();
        if (offset == 0 || !readCellRecord(file_, v.number, file_.page(v.number) + offset + (v.leaf ? 0 : 4), false, met_, &cell)
            || !e.read(cell.data, cell.size) || e.count() != index_.order.size() + 1 || !e.isInteger(e.count() - 1)) {
            whole = false;
            return false;
        }
        if (started_ && !follows(read_[1 - next_], e))
            ordered = false;
        started_ = true;
        next_ = 1 - next_;
        return onEntry(e, cell);
    }

private:
    // Whether entry b comes after a in the index's order (an entry's row number makes it unique).
    bool follows(const Record& a, const Record& b) const
    {
        for (int i = 0; i < a.count(); ++i) {
            const int c = a.compare(b, i, i < index_.order.size() ? index_.order.at(i) : 1);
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
    Record read_[2];         // the entry before and the one being read, by turns
    CellRecord cells_[2];    // where their bytes are
    int next_ = 0;
    bool started_ = false;
};

} // namespace

bool indexesAgree(const PageSource& source, const QList<Index>& indexes, const QHash<QString, Digest>& expected)
{
    const File file(source);
    if (file.pages() == 0)
        return false;
    std::vector<char> met(size_t(file.pages()) + 1, 0);
    for (const Index& index : indexes) {
        Digest digest;
        EntryReader reader(file, met, index);
        reader.onEntry = [&](const Record& e, const CellRecord&) {
            EntryHash h;
            for (int i = 0; i < e.count(); ++i)
                e.hash(i, h);
            digest.add(h.value());
            return true;
        };
        if (!walkTree(file, met, true, index.root, reader) || !reader.ordered || digest != expected.value(index.name))
            return false;
    }
    return true;
}

QList<IndexEntries> readIndexes(const PageSource& source, const QList<Index>& indexes)
{
    QList<IndexEntries> out;
    const File file(source);
    for (const Index& index : indexes) {
        std::vector<char> met(size_t(file.pages()) + 1, 0);
        IndexEntries read;
        EntryReader reader(file, met, index);
        reader.onPage = [&](qint64 number) { read.pages << number; };
        reader.onEntry = [&](const Record& e, const CellRecord& cell) {
            const qint64 row = e.integer(e.count() - 1);
            const QByteArray record(reinterpret_cast<const char*>(cell.data), qsizetype(cell.size));
            read.rows.insert(row);
            read.records.insert(record);
            read.byRow[row] << record;
            return true;
        };
        read.whole = file.pages() > 0 && walkTree(file, met, true, index.root, reader);
        read.ordered = reader.ordered;
        out << read;
    }
    return out;
}

std::optional<quint64> entryHash(const QByteArray& bytes)
{
    Record record;
    if (!record.read(reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size())))
        return std::nullopt;
    EntryHash h;
    for (int i = 0; i < record.count(); ++i)
        record.hash(i, h);
    return h.value();
}

} // namespace db::pages
