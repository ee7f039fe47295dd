#include "platform/data/RowStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace vorlina::data {

namespace {

constexpr unsigned char nullMark = 0xFB;

size_t prefixSize(size_t length)
{
    return length < 0xFB ? 1 : length <= 0xFFFF ? 3 : length <= 0xFFFFFF ? 4 : 5;
}

char *putPrefix(char *p, size_t length)
{
    const size_t n = prefixSize(length);
    if (n == 1) {
        *p++ = char(length);
        return p;
    }
    *p++ = char(n == 3 ? 0xFC : n == 4 ? 0xFD : 0xFE);
    for (size_t i = 0; i + 1 < n; ++i)
        *p++ = char((length >> (8 * i)) & 0xFF);
    return p;
}

// Reads the cell at p; returns the start of the next one.
const char *readCell(const char *p, Cell &cell)
{
    const auto first = static_cast<unsigned char>(*p++);
    if (first == nullMark) {
        cell = Cell{"", 0, true};
        return p;
    }
    size_t length = first;
    if (first > nullMark) {
        const int n = first == 0xFC ? 2 : first == 0xFD ? 3 : 4;
        length = 0;
        for (int i = 0; i < n; ++i)
            length |= size_t(static_cast<unsigned char>(p[i])) << (8 * i);
        p += n;
    }
    cell = Cell{p, length, false};
    return p + length;
}

} // namespace

RowBatch::RowBatch(int columns, size_t capacity) : m_columns(columns)
{
    if (capacity)
        reserve(capacity);
}

void RowBatch::reserve(size_t capacity)
{
    char *grown = static_cast<char *>(std::realloc(m_buffer.get(), capacity));
    if (!grown)
        throw std::bad_alloc();
    m_buffer.release();
    m_buffer.reset(grown);
    m_capacity = capacity;
}

char *RowBatch::startRow(size_t size)
{
    if (m_used + size > m_capacity)
        reserve(std::max(m_capacity * 2, m_used + size));
    if (m_used > UINT32_MAX)
        throw std::length_error("row batch larger than 4 GiB");
    m_starts.push_back(uint32_t(m_used));
    char *row = m_buffer.get() + m_used;
    m_used += size;
    return row;
}

bool RowBatch::append(const char *const *cells, const unsigned long *lengths, bool grow)
{
    size_t needed = 0;
    for (int c = 0; c < m_columns; ++c)
        needed += cells[c] ? prefixSize(lengths[c]) + lengths[c] : 1;
    if (m_used + needed > m_capacity && !m_starts.empty() && !grow)
        return false;
    char *p = startRow(needed);
    for (int c = 0; c < m_columns; ++c) {
        if (!cells[c]) {
            *p++ = char(nullMark);
            continue;
        }
        p = putPrefix(p, lengths[c]);
        if (lengths[c])
            std::memcpy(p, cells[c], lengths[c]);
        p += lengths[c];
        m_valueBytes += lengths[c];
    }
    return true;
}

std::string_view RowBatch::lastRow() const
{
    if (m_starts.empty())
        return {};
    return std::string_view(m_buffer.get() + m_starts.back(), m_used - m_starts.back());
}

void RowBatch::appendEncoded(std::string_view row)
{
    std::memcpy(startRow(row.size()), row.data(), row.size());
    // The values' bytes: the row less its prefixes.
    Cell cell;
    const char *p = row.data();
    for (int c = 0; c < m_columns; ++c) {
        p = readCell(p, cell);
        m_valueBytes += cell.size;
    }
}

void RowBatch::shrink()
{
    if (m_used && m_used < m_capacity)
        reserve(m_used);
    m_starts.shrink_to_fit();
}

void RowStore::append(RowBatch &&batch)
{
    if (batch.m_starts.empty())
        return;
    batch.shrink();
    const char *base = batch.m_buffer.get();
    for (uint32_t start : batch.m_starts)
        m_rows.push_back(base + start);
    m_held += batch.m_capacity;
    m_valueBytes += batch.m_valueBytes;
    m_buffers.push_back(std::move(batch.m_buffer));
    batch = RowBatch(m_columns);
}

void RowStore::appendRow(const char *const *cells, const unsigned long *lengths)
{
    RowBatch one(m_columns);
    one.append(cells, lengths);
    append(std::move(one));
}

Cell RowStore::cell(int row, int column) const
{
    const char *p = m_rows[size_t(row)];
    Cell cell;
    for (int c = 0; c < column; ++c)
        p = readCell(p, cell);
    readCell(p, cell);
    return cell;
}

bool BatchWriter::add(const char *const *cells, const unsigned long *lengths)
{
    if (m_batch.append(cells, lengths))
        return true;
    m_capacity = nextBatchBytes(m_capacity);
    if (!flush())
        return false;
    m_batch.append(cells, lengths);
    return true;
}

bool BatchWriter::flush(bool last)
{
    RowBatch full = std::exchange(m_batch, RowBatch(m_columns, m_capacity));
    return m_handOver(std::move(full), last);
}

} // namespace vorlina::data
