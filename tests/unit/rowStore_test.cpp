// Rows kept as they came: from libmariadb's packet at once, or cell by cell.

#include "platform/data/RowStore.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using vorlina::data::RowBatch;
using vorlina::data::RowStore;

namespace {

using Row = std::vector<std::optional<std::string>>;

// A row as the server sends it in the text protocol, with libmariadb's pointers
// into it: each value ends in a zero written over the next cell's first byte.
struct Packet {
    std::string bytes;
    std::vector<const char *> cells;
    std::vector<unsigned long> lengths;

    explicit Packet(const Row &row)
    {
        std::vector<size_t> at;
        for (const auto &value : row) {
            if (!value) {
                bytes += char(0xFB);
                at.push_back(std::string::npos);
                continue;
            }
            const size_t n = value->size();
            if (n < 0xFB) {
                bytes += char(n);
            } else {
                const int width = n <= 0xFFFF ? 2 : n <= 0xFFFFFF ? 3 : 8;
                bytes += char(width == 2 ? 0xFC : width == 3 ? 0xFD : 0xFE);
                for (int i = 0; i < width; ++i)
                    bytes += char((uint64_t(n) >> (8 * i)) & 0xFF);
            }
            at.push_back(bytes.size());
            bytes += *value;
        }
        bytes += '\xEE'; // the byte after the packet, overwritten as well
        for (size_t c = 0; c < row.size(); ++c) {
            cells.push_back(row[c] ? bytes.data() + at[c] : nullptr);
            lengths.push_back(row[c] ? row[c]->size() : 0);
            if (row[c])
                bytes[at[c] + row[c]->size()] = '\0';
        }
    }
};

// The same values, each in a buffer of its own.
struct Separate {
    std::vector<std::string> values;
    std::vector<const char *> cells;
    std::vector<unsigned long> lengths;

    explicit Separate(const Row &row)
    {
        values.reserve(row.size());
        for (const auto &value : row) {
            values.push_back(value.value_or(std::string()));
            cells.push_back(value ? values.back().data() : nullptr);
            lengths.push_back(value ? value->size() : 0);
        }
    }
};

Row readBack(const RowStore &store, int row)
{
    Row values;
    for (int c = 0; c < store.columns(); ++c) {
        const vorlina::data::Cell cell = store.cell(row, c);
        values.push_back(cell.null ? std::nullopt : std::optional(std::string(cell.data, cell.size)));
    }
    return values;
}

size_t valueBytesOf(const Row &row)
{
    size_t bytes = 0;
    for (const auto &value : row)
        bytes += value ? value->size() : 0;
    return bytes;
}

struct Case {
    const char *name;
    Row row;
};

std::vector<Case> cases()
{
    const std::string a250(250, 'a'), b251(251, 'b'), c65535(65535, 'c'), d65536(65536, 'd');
    const std::string e16m(0x1000000, 'e'); // 16 MiB: eight bytes of length on the wire
    return {
        {"short values", {"1", "2025-07-01", "tritik\xE1le ozim\xE9", "29,66,4181"}},
        {"one value", {"42"}},
        {"empty values", {"", "x", "", ""}},
        {"NULL first", {std::nullopt, "a", "bc"}},
        {"NULL between", {"a", std::nullopt, std::nullopt, "bc", std::nullopt, "d"}},
        {"NULL last", {"a", "bc", std::nullopt}},
        {"NULL only", {std::nullopt, std::nullopt}},
        {"one value among NULLs", {std::nullopt, "a", std::nullopt}},
        {"prefix lengths at their edges", {a250, b251, "x", c65535, d65536, "y"}},
        {"a value of 16 MiB", {"a", e16m, "b"}},
        {"a zero byte in a value", {std::string("a\0b", 3), "c"}},
    };
}

// Every case read back the same, from the packet and from separate buffers, and
// the two encoded alike.
TEST(RowStore, RowsReadBackAsGivenWhereverTheirCellsLie)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const int columns = int(c.row.size());
        const Packet packet(c.row);
        const Separate separate(c.row);

        RowBatch fromPacket(columns), fromSeparate(columns);
        ASSERT_TRUE(fromPacket.append(packet.cells.data(), packet.lengths.data()));
        ASSERT_TRUE(fromSeparate.append(separate.cells.data(), separate.lengths.data()));
        EXPECT_EQ(fromPacket.lastRow(), fromSeparate.lastRow());
        EXPECT_EQ(fromPacket.valueBytes(), valueBytesOf(c.row));

        RowStore store(columns);
        store.append(std::move(fromPacket));
        store.append(std::move(fromSeparate));
        ASSERT_EQ(store.rows(), 2);
        EXPECT_EQ(readBack(store, 0), c.row);
        EXPECT_EQ(readBack(store, 1), c.row);
        EXPECT_EQ(store.valueBytes(), 2 * valueBytesOf(c.row));
    }
}

// Batches large enough for huge pages, one grown past its room by a single row,
// keep every row through the hand-over to the store.
TEST(RowStore, LargeBatchesKeepTheirRows)
{
    const Row small{"12345", std::nullopt, std::string(180, 'r')};
    const Row large{"1", std::nullopt, std::string(3 * 1024 * 1024, 'L')};
    const Packet smallPacket(small), largePacket(large);

    RowBatch full(3, 2 * 1024 * 1024);
    int rows = 0;
    while (full.append(smallPacket.cells.data(), smallPacket.lengths.data()))
        ++rows;
    EXPECT_GT(rows, 10000);

    RowBatch grown(3, 16 * 1024);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(grown.append(smallPacket.cells.data(), smallPacket.lengths.data()));
    EXPECT_FALSE(grown.append(largePacket.cells.data(), largePacket.lengths.data()));
    ASSERT_TRUE(grown.append(largePacket.cells.data(), largePacket.lengths.data(), true));
    ASSERT_TRUE(grown.append(smallPacket.cells.data(), smallPacket.lengths.data(), true));

    RowStore store(3);
    store.append(std::move(full));
    store.append(std::move(grown));
    ASSERT_EQ(store.rows(), rows + 5);
    EXPECT_EQ(readBack(store, 0), small);
    EXPECT_EQ(readBack(store, rows - 1), small);
    EXPECT_EQ(readBack(store, rows + 2), small);
    EXPECT_EQ(readBack(store, rows + 3), large);
    EXPECT_EQ(readBack(store, rows + 4), small);
    EXPECT_EQ(store.valueBytes(), size_t(rows + 4) * valueBytesOf(small) + valueBytesOf(large));
}

} // namespace
