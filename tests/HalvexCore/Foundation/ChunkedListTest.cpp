/*
 * Checks that a list made of shared chunks behaves like a plain vector while copies share storage
 * until one side changes. Most tests build a list of consecutive numbers, copy it, change the
 * original, then compare both with vectors worked out separately. Chunk counts show how much was
 * copied or joined, which the items alone cannot tell. The last test repeats the copy-then-change
 * pattern across two threads.
 */
#include "HalvexCore/Foundation/ChunkedList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace halvex;

namespace {

// Chunks of four: ten items lie in chunks [0..3] [4..7] [8 9].
using List = ChunkedList<int, 4>;

List numbers(int count)
{
    List list;
    for (int n = 0; n < count; ++n)
        list.push_back(n);
    return list;
}

// Takes the list as const so that reading goes through the const iterators. Mutable iteration
// un-shares every chunk, which would spoil the chunk counts checked after this call.
std::vector<int> items(const List& list)
{
    return { list.begin(), list.end() };
}

std::vector<int> range(int from, int to)
{
    std::vector<int> out(static_cast<std::size_t>(to - from));
    std::iota(out.begin(), out.end(), from);
    return out;
}

TEST(ChunkedListTest, AChangeToACopiedListCopiesOnlyTheChunkItTouches)
{
    struct Case {
        const char* name;
        std::function<void(List&)> change;
        std::vector<int> after;
        std::size_t chunksAlone; // chunks the changed list no longer shares with the copy
    };
    // Takes the vector by value, so each expected result starts from an untouched copy of the ten
    // items.
    const auto with = [](std::vector<int> v, std::size_t at, int value) {
        v[at] = value;
        return v;
    };
    const auto plus = [](std::vector<int> v, std::vector<int> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const std::vector<int> all = range(0, 10);
    // The last chunk holds 8 and 9, so one push copies just that chunk. Three pushes fill it with
    // 10 and 11 and open a fourth chunk for 12: two chunks held alone. Erasing 5 leaves 4 6 7, and
    // neither neighbour fits beside them in a chunk of four, so one chunk differs.
    const std::vector<Case> cases = {
        { "first item", [](List& l) { l[0] = 100; }, with(all, 0, 100), 1 },
        { "last of a chunk", [](List& l) { l[3] = 103; }, with(all, 3, 103), 1 },
        { "first of the middle chunk", [](List& l) { l[4] = 104; }, with(all, 4, 104), 1 },
        { "at()", [](List& l) { l.at(6) = 106; }, with(all, 6, 106), 1 },
        { "front()", [](List& l) { l.front() = 100; }, with(all, 0, 100), 1 },
        { "back()", [](List& l) { l.back() = 109; }, with(all, 9, 109), 1 },
        { "push_back into the shared last chunk", [](List& l) { l.push_back(10); }, range(0, 11), 1 },
        { "emplace_back past a full last chunk",
            [](List& l) {
                l.emplace_back(10);
                l.emplace_back(11);
                l.emplace_back(12);
            },
            range(0, 13), 2 },
        { "erase_if in one chunk", [](List& l) { erase_if(l, [](int n) { return n == 5; }); },
            plus(range(0, 5), range(6, 10)), 1 },
        { "resize shorter", [](List& l) { l.resize(9); }, range(0, 9), 1 },
        { "a read through a const list", [](List& l) { std::as_const(l)[5]; }, all, 0 },
    };
    for (const Case& c : cases) {
        List list = numbers(10);
        const List copy = list;
        // Everything must be shared at the start, or the count after the change would not measure
        // the change.
        ASSERT_EQ(list.chunksHeldAlone(), 0u) << c.name;
        c.change(list);
        EXPECT_EQ(items(copy), all) << c.name;
        EXPECT_EQ(items(list), c.after) << c.name;
        EXPECT_EQ(list.chunksHeldAlone(), c.chunksAlone) << c.name;
    }
}

TEST(ChunkedListTest, EraseIfRemovesAcrossChunkEdgesAndKeepsIndexing)
{
    struct Case {
        const char* name;
        std::function<bool(int)> matches;
    };
    // Eighteen items fill four chunks and leave 16 and 17 in a fifth, so these cases cover
    // untouched, thinned, emptied and partly filled chunks.
    const std::vector<Case> cases = {
        { "nothing", [](int) { return false; } },
        { "both sides of an edge", [](int n) { return n == 3 || n == 4; } },
        { "a whole chunk", [](int n) { return n >= 4 && n < 8; } },
        { "every other item", [](int n) { return n % 2 == 0; } },
        { "all but the last", [](int n) { return n != 17; } },
        { "everything", [](int) { return true; } },
    };
    for (const Case& c : cases) {
        List list = numbers(18);
        const List copy = list;
        std::vector<int> expected = range(0, 18);
        const std::size_t expectedRemoved = std::erase_if(expected, c.matches);
        int asked = 0;
        const std::size_t removed = erase_if(list, [&](int n) {
            ++asked;
            return c.matches(n);
        });
        EXPECT_EQ(removed, expectedRemoved) << c.name;
        EXPECT_EQ(asked, 18) << c.name << ": each item is asked once";
        EXPECT_EQ(items(list), expected) << c.name;
        EXPECT_EQ(items(copy), range(0, 18)) << c.name;
        // Stops here on a mismatch, because the loop below indexes the list up to the expected
        // size.
        ASSERT_EQ(list.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(std::as_const(list)[i], expected[i]) << c.name << " at " << i;
        // Neighbours that fit in one chunk are one: at most about twice the fewest chunks.
        EXPECT_LE(list.chunkCount(), 2 * (expected.size() + 3) / 4 + 1) << c.name;
        // Growing again after uneven chunks keeps the order and the indexes.
        list.push_back(100);
        list.push_back(101);
        expected.insert(expected.end(), { 100, 101 });
        EXPECT_EQ(items(list), expected) << c.name;
        EXPECT_EQ(list.at(list.size() - 1), 101) << c.name;
        // 100 is not among the original 0 to 17, so the first match is the pushed item, second
        // from the end. When everything was erased, that is index 0.
        EXPECT_EQ(list.indexWhere([](int n) { return n == 100; }), expected.size() - 2) << c.name;
    }
}

// The 40 survivors lie ten apart, so without joining neighbours each would keep a chunk of its
// own. Packed full they need ten chunks; the bound of 21 allows twice that and one more.
TEST(ChunkedListTest, ErasingOneAtATimeKeepsFewChunks)
{
    List list = numbers(400);
    for (int n = 0; n < 400; ++n) {
        if (n % 10 != 0)
            erase_if(list, [&](int item) { return item == n; });
    }
    EXPECT_EQ(items(list),
        (std::vector<int>{ 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200,
            210, 220, 230, 240, 250, 260, 270, 280, 290, 300, 310, 320, 330, 340, 350, 360, 370, 380, 390 }));
    EXPECT_LE(list.chunkCount(), 21u);
}

TEST(ChunkedListTest, MutableIterationOfASharedListLeavesTheCopyAlone)
{
    List list = numbers(10);
    const List copy = list;
    // A mutable iterator hands out writable references, so each shared chunk has to be copied
    // before its items are reached.
    for (int& n : list)
        n *= 10;
    EXPECT_EQ(items(copy), range(0, 10));
    EXPECT_EQ(items(list), (std::vector<int>{ 0, 10, 20, 30, 40, 50, 60, 70, 80, 90 }));
    EXPECT_EQ(list.chunksHeldAlone(), list.chunkCount());
    EXPECT_EQ(copy.chunksHeldAlone(), copy.chunkCount()) << "the copy now holds the old chunks alone";
}

TEST(ChunkedListTest, EqualityComparesItemsWhateverTheChunks)
{
    // Erasing 2 leaves a first chunk of three that cannot join its full neighbour, so positions no
    // longer follow from dividing by four.
    List uneven = numbers(12);
    erase_if(uneven, [](int n) { return n == 2; });
    uneven.push_back(12);
    List even = numbers(13);
    erase_if(even, [](int n) { return n == 2; });
    EXPECT_EQ(uneven, even);
    std::vector<int> rebuilt = items(even);
    EXPECT_EQ(List(rebuilt), uneven);
    EXPECT_EQ(uneven, rebuilt);
    // First the same length with a different last item, then a shorter vector that matches as far
    // as it goes: both must compare unequal.
    rebuilt.back() = 99;
    EXPECT_NE(uneven, rebuilt);
    rebuilt.pop_back();
    EXPECT_NE(uneven, rebuilt);
    EXPECT_EQ(List{}, List(std::vector<int>{}));
    EXPECT_THROW(std::as_const(even).at(even.size()), std::out_of_range);
}

TEST(ChunkedListTest, ClearAndResizeLeaveTheCopyAlone)
{
    List list = numbers(9);
    const List copy = list;
    // Growing from 9 to 13 has to fill up the chunk holding 8, which the copy shares, as well as
    // add new zeros.
    list.resize(13);
    EXPECT_EQ(items(list), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0 }));
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(items(copy), range(0, 9));
}

// A copy handed to another thread is read there, and let go, while this
// thread changes the original: the copy never sees a change.
TEST(ChunkedListTest, ACopyReadOnAnotherThreadNeverSeesTheOriginalChange)
{
    ChunkedList<std::string, 64> list;
    const auto text = [](int n) { return "an item long enough to live on the heap, number " + std::to_string(n); };
    for (int n = 0; n < 1'000; ++n)
        list.push_back(text(n));

    std::atomic<bool> reading{ false };
    std::atomic<bool> changed{ false };
    std::atomic<int> wrong{ 0 };
    std::atomic<int> passes{ 0 };
    // The capture copies the list on this thread before the reader starts, so the reader never
    // touches the original. The other captures are references, which stay valid because of the
    // join below.
    std::thread reader([copy = list, &reading, &changed, &wrong, &passes, &text]() mutable {
        reading = true;
        do {
            int n = 0;
            for (const std::string& item : std::as_const(copy)) {
                if (item != text(n++))
                    ++wrong;
            }
            ++passes;
        } while (!changed);
        copy = {}; // let go here, of the chunks the original no longer holds
    });
    // Waits until the reader runs, so that the changes overlap with its passes.
    while (!reading) { }
    for (int n = 0; n < 1'000; n += 3)
        list[static_cast<std::size_t>(n)] = "changed";
    list.push_back("added");
    // A hundred numbers end in 7, but 33 of them are multiples of three and already read
    // "changed". That leaves 67 to erase from 1001 items.
    erase_if(list, [](const std::string& item) { return item.ends_with('7'); });
    for (std::string& item : list)
        item += "!";
    changed = true;
    reader.join();

    EXPECT_EQ(wrong, 0);
    EXPECT_GE(passes, 1);
    EXPECT_EQ(list.size(), 934u); // 67 numbers ending in 7 were left unchanged
    EXPECT_EQ(list.front(), "changed!");
    EXPECT_EQ(list.back(), "added!");
}

} // namespace
