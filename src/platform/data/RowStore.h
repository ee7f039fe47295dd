#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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

// The rows of a result kept compactly: all cell bytes in one buffer, one offset
// per cell and a null bit per cell. Rows are only appended.
class RowStore {
public:
    explicit RowStore(int columns) : m_columns(columns) {}

    int columns() const { return m_columns; }
    int rows() const { return m_columns ? int(m_starts.size() / size_t(m_columns)) : 0; }

    void reserveRows(size_t rows)
    {
        m_starts.reserve(rows * size_t(m_columns));
        m_nulls.reserve(rows * size_t(m_columns));
    }

    // Appends one cell of the row being built; a row is complete after columns() cells.
    void appendCell(const char *data, size_t length, bool isNull)
    {
        if (m_bytes.size() + length > UINT32_MAX)
            throw std::length_error("result larger than 4 GiB");
        m_starts.push_back(static_cast<uint32_t>(m_bytes.size()));
        m_nulls.push_back(isNull);
        if (length)
            m_bytes.insert(m_bytes.end(), data, data + length);
    }

    // Gives back what the growing buffers reserved beyond the result.
    void finish()
    {
        m_bytes.shrink_to_fit();
        m_starts.shrink_to_fit();
        m_nulls.shrink_to_fit();
    }

    bool isNull(int row, int column) const { return m_nulls[index(row, column)]; }
    const char *data(int row, int column) const { return m_bytes.data() + m_starts[index(row, column)]; }
    size_t size(int row, int column) const
    {
        const size_t i = index(row, column);
        const size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_bytes.size();
        return end - m_starts[i];
    }
    QByteArray bytes(int row, int column) const
    {
        return QByteArray(data(row, column), qsizetype(size(row, column)));
    }

    size_t memoryUsed() const
    {
        return m_bytes.capacity() + m_starts.capacity() * sizeof(uint32_t) + m_nulls.capacity() / 8;
    }

private:
    size_t index(int row, int column) const { return size_t(row) * size_t(m_columns) + size_t(column); }

    int m_columns;
    std::vector<char> m_bytes;
    std::vector<uint32_t> m_starts; // offset of each cell in m_bytes
    std::vector<bool> m_nulls;
};

} // namespace vorlina::data
