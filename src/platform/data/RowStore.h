#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlina::data {

// Column metadata of a result as the server describes it.
struct ColumnInfo {
    QString name;
    QString table; // base table ("org_table"), empty for expressions
    int type = 0;  // enum_field_types
    unsigned flags = 0;
    unsigned charsetnr = 0;
    unsigned long length = 0;
    unsigned decimals = 0;
};

// One cell as stored: its bytes (cp1250 text as the server sent it) or NULL.
struct Cell {
    const char *data = nullptr;
    size_t size = 0;
    bool null = true;
};

// Batches start small, so that the first rows of a result are at hand at once,
// and double up to a size that makes handing them over cheap.
inline constexpr size_t firstBatchBytes = 16 * 1024;
inline constexpr size_t largestBatchBytes = 2 * 1024 * 1024;
inline size_t nextBatchBytes(size_t previous)
{
    return previous * 2 < largestBatchBytes ? previous * 2 : largestBatchBytes;
}

// Rows encoded one after another in one buffer, each cell as a length prefix and
// its bytes: a prefix below 0xFB is the length itself, 0xFB is NULL, 0xFC, 0xFD
// and 0xFE are followed by a length of 2, 3 and 4 bytes (little-endian). A batch
// is filled by whoever reads the rows, a thread of its own included, and handed
// whole to a RowStore.
class RowBatch {
public:
    explicit RowBatch(int columns = 0, size_t capacity = 0);

    int columns() const { return m_columns; }
    int rows() const { return int(m_starts.size()); }
    size_t valueBytes() const { return m_valueBytes; }

    // Appends a row of columns() cells; a null pointer is NULL. When the row does
    // not fit, a batch holding rows refuses it (false) unless told to grow, and
    // an empty one grows.
    bool append(const char *const *cells, const unsigned long *lengths, bool grow = false);
    // Gives back the capacity beyond the rows.
    void shrink();
    // The encoded bytes of the last row, and a row appended as such bytes.
    std::string_view lastRow() const;
    void appendEncoded(std::string_view row);

private:
    friend class RowStore;
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    static constexpr size_t hugePage = 2 * 1024 * 1024;
    static size_t roomFor(size_t bytes); // what a batch for so many bytes reserves
    void reserve(size_t capacity);
    char *startRow(size_t size); // room for a row of size bytes, growing as needed

    int m_columns;
    std::unique_ptr<char, Free> m_buffer;
    size_t m_used = 0;
    size_t m_capacity = 0;
    std::vector<uint32_t> m_starts; // offset of each row in the buffer
    size_t m_valueBytes = 0;
};

// The rows of a result, kept as the batches they came in; rows are only
// appended, and appending never moves the rows already held.
class RowStore {
public:
    explicit RowStore(int columns) : m_columns(columns) {}

    int columns() const { return m_columns; }
    int rows() const { return int(m_rows.size()); }

    // Takes a batch's rows, giving back what it reserved beyond them.
    void append(RowBatch &&batch);
    // One row of columns() cells (a null pointer is NULL): what re-reading a row costs.
    void appendRow(const char *const *cells, const unsigned long *lengths);

    Cell cell(int row, int column) const;
    bool isNull(int row, int column) const { return cell(row, column).null; }
    QByteArray bytes(int row, int column) const
    {
        const Cell c = cell(row, column);
        return QByteArray(c.data, qsizetype(c.size));
    }

    // The bytes of the values alone, and all that holding them takes.
    size_t valueBytes() const { return m_valueBytes; }
    size_t memoryUsed() const { return m_held + m_rows.capacity() * sizeof(const char *); }

private:
    int m_columns;
    std::vector<std::unique_ptr<char, RowBatch::Free>> m_buffers;
    std::vector<const char *> m_rows; // start of each row in its buffer
    size_t m_held = 0;
    size_t m_valueBytes = 0;
};

// Rows read into batches that grow from firstBatchBytes up to largestBatchBytes;
// a full batch, or one flushed, goes to the hand-over, which may say stop (false).
class BatchWriter {
public:
    using HandOver = std::function<bool(RowBatch &&batch, bool last)>;
    BatchWriter(int columns, HandOver handOver)
        : m_columns(columns), m_handOver(std::move(handOver)), m_batch(columns, m_capacity)
    {
    }

    // False when the hand-over of a full batch said stop.
    bool add(const char *const *cells, const unsigned long *lengths);
    // Hands over the batch being filled; the next one is as large.
    bool flush(bool last = false);
    RowBatch &batch() { return m_batch; }

private:
    int m_columns;
    HandOver m_handOver;
    size_t m_capacity = firstBatchBytes;
    RowBatch m_batch;
};

} // namespace vorlina::data
