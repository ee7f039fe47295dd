#include "platform/data/RowStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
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

// A batch of hugePage bytes or more lies in huge pages where the system gives
// them (transparent huge pages): on a virtual machine, a fault for each 4 KiB
// page of fresh memory costs more than copying the rows into it.
size_t RowBatch::roomFor(size_t bytes)
{
    return bytes < hugePage ? bytes : (bytes + hugePage - 1) / hugePage * hugePage;
}

void RowBatch::reserve(size_t capacity)
{
    capacity = roomFor(capacity);
    if (capacity < hugePage) {
        char *grown = static_cast<char *>(std::realloc(m_buffer.get(), capacity));
        if (!grown)
            throw std::bad_alloc();
        m_buffer.release();
        m_buffer.reset(grown);
    } else {
        auto *block = static_cast<char *>(std::aligned_alloc(hugePage, capacity));
        if (!block)
            throw std::bad_alloc();
        ::madvise(block, capacity, MADV_HUGEPAGE);
        if (m_used)
            std::memcpy(block, m_buffer.get(), m_used);
        m_buffer.reset(block);
    }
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

// A row as the server sends it in the text protocol holds its cells one after
// another, each behind a length prefix of the form used here (up to 16 MiB), and
// libmariadb's rows point into that packet. Cells that lie so are copied at once
// and the prefixes between them written anew: libmariadb overwrites their first
// byte. Cells anywhere else are copied one by one.
bool RowBatch::append(const char *const *cells, const unsigned long *lengths, bool grow)
{
    size_t needed = 0;
    int first = -1, last = -1;  // the first and the last cell with a value
    const char *next = nullptr; // where the next cell's value lies in a packet
    bool packed = true;
    for (int c = 0; c < m_columns; ++c) {
        if (!cells[c]) {
            needed += 1;
            if (next)
                ++next;
            continue;
        }
        const size_t prefix = prefixSize(lengths[c]);
        if (first < 0)
            first = c;
        else if (cells[c] != next + prefix)
            packed = false;
        last = c;
        next = cells[c] + lengths[c];
        needed += prefix + lengths[c];
    }
    if (m_used + needed > m_capacity && !m_starts.empty() && !grow)
        return false;
    // Whole: from the first value to the end of the last at once; the prefixes
    // and NULL marks written after it replace what the packet had between them.
    const bool whole = packed && last > first;
    char *p = startRow(needed);
    for (int c = 0; c < m_columns; ++c) {
        if (!cells[c]) {
            *p++ = char(nullMark);
            continue;
        }
        p = putPrefix(p, lengths[c]);
        if (whole && c == first)
            std::memcpy(p, cells[c], size_t(cells[last] + lengths[last] - cells[c]));
        else if (lengths[c] && !whole)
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
    if (m_used && roomFor(m_used) < m_capacity)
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
