#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace halvex {

// A list kept in chunks that copies share until one of them changes, so that
// copying a long list costs a pointer per chunk, not a copy of every item, and
// a change copies only the chunk it touches.
//
// Copies may be read and destroyed on other threads while the original
// changes on its own thread: a chunk is changed in place only while one list
// alone holds it, and copied first otherwise. One list object is used by one
// thread at a time, as a std::vector is.
//
// Reading through a non-const list (operator[], front/back, iteration) takes
// the chunks it reaches for its own, since the caller may write through the
// reference; search a const list and change the item found by its index.
template <typename T, std::size_t ChunkSize = 512>
class ChunkedList {
    static_assert(ChunkSize >= 2);

    struct Chunk {
        std::atomic<std::size_t> holders{ 1 };
        std::vector<T> items;
    };

    // One holder of a chunk; the last one to let go frees it, on its own thread.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(Chunk* chunk) : m_chunk(chunk) { }
        Hold(const Hold& other) : m_chunk(other.m_chunk)
        {
            if (m_chunk)
                m_chunk->holders.fetch_add(1, std::memory_order_relaxed);
        }
        Hold(Hold&& other) noexcept : m_chunk(std::exchange(other.m_chunk, nullptr)) { }
        Hold& operator=(Hold other) noexcept
        {
            std::swap(m_chunk, other.m_chunk);
            return *this;
        }
        ~Hold()
        {
            if (m_chunk && m_chunk->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete m_chunk;
        }

        // Acquire: whatever another holder did with the chunk before letting
        // go happens before the change this answer permits.
        bool alone() const { return m_chunk->holders.load(std::memory_order_acquire) == 1; }
        Chunk* operator->() const { return m_chunk; }
        Chunk* get() const { return m_chunk; }

    private:
        Chunk* m_chunk = nullptr;
    };

    struct Slot {
        Hold chunk;
        std::size_t start = 0; // index of the chunk's first item in the list
    };

    template <bool Mutable>
    class Iterator {
        using List = std::conditional_t<Mutable, ChunkedList, const ChunkedList>;
        friend class ChunkedList;
        template <bool>
        friend class Iterator;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Mutable, T*, const T*>;
        using reference = std::conditional_t<Mutable, T&, const T&>;

        Iterator() = default;
        // A mutable iterator converts to a const one.
        operator Iterator<false>() const requires Mutable
        {
            Iterator<false> other;
            other.m_list = m_list;
            other.m_chunk = m_chunk;
            other.m_item = m_item;
            other.m_end = m_end;
            return other;
        }

        reference operator*() const { return *m_item; }
        pointer operator->() const { return m_item; }
        Iterator& operator++()
        {
            if (++m_item == m_end)
                enter(m_chunk + 1);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_item == b.m_item; }

    private:
        Iterator(List* list, std::size_t chunk) : m_list(list) { enter(chunk); }

        // Chunks are never empty, so a chunk entered has a first item.
        void enter(std::size_t chunk)
        {
            m_chunk = chunk;
            if (chunk >= m_list->m_slots.size()) {
                m_item = m_end = nullptr;
                return;
            }
            auto& items = m_list->itemsOf(chunk);
            m_item = items.data();
            m_end = m_item + items.size();
        }

        List* m_list = nullptr;
        std::size_t m_chunk = 0;
        pointer m_item = nullptr;
        pointer m_end = nullptr;
    };

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iterator<true>;
    using const_iterator = Iterator<false>;

    static constexpr std::size_t chunkSize = ChunkSize;

    ChunkedList() = default;
    ChunkedList(std::initializer_list<T> items) : ChunkedList(items.begin(), items.end()) { }
    // Implicit, so that a list can be given or compared as a vector.
    ChunkedList(const std::vector<T>& items) : ChunkedList(items.begin(), items.end()) { }
    template <std::input_iterator It>
    ChunkedList(It first, It last)
    {
        for (; first != last; ++first)
            push_back(*first);
    }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const T& operator[](size_type index) const
    {
        const auto [chunk, offset] = locate(index);
        return m_slots[chunk].chunk->items[offset];
    }
    T& operator[](size_type index)
    {
        const auto [chunk, offset] = locate(index);
        return itemsOf(chunk)[offset];
    }
    const T& at(size_type index) const
    {
        check(index);
        return (*this)[index];
    }
    T& at(size_type index)
    {
        check(index);
        return (*this)[index];
    }
    const T& front() const { return m_slots.front().chunk->items.front(); }
    T& front() { return itemsOf(0).front(); }
    const T& back() const { return m_slots.back().chunk->items.back(); }
    T& back() { return itemsOf(m_slots.size() - 1).back(); }

    // Takes every chunk it passes for this list's own.
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_slots.size()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_slots.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The index of the first item `matches`, or size() when none does.
    template <typename Predicate>
    size_type indexWhere(Predicate&& matches) const
    {
        for (const Slot& slot : m_slots) {
            const std::vector<T>& items = slot.chunk->items;
            const auto found = std::find_if(items.begin(), items.end(), matches);
            if (found != items.end())
                return slot.start + static_cast<size_type>(found - items.begin());
        }
        return m_size;
    }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_slots.empty() || m_slots.back().chunk->items.size() >= ChunkSize) {
            auto* chunk = new Chunk;
            chunk->items.reserve(ChunkSize);
            m_slots.push_back({ Hold(chunk), m_size });
        }
        T& item = itemsOf(m_slots.size() - 1).emplace_back(std::forward<Args>(args)...);
        ++m_size;
        return item;
    }

    void clear()
    {
        m_slots.clear();
        m_size = 0;
        m_even = true;
    }
    void reserve(size_type count) { m_slots.reserve(count / ChunkSize + 1); }
    void resize(size_type count)
    {
        while (m_size < count)
            emplace_back();
        while (m_size > count) {
            std::vector<T>& last = itemsOf(m_slots.size() - 1);
            const size_type drop = std::min(last.size(), m_size - count);
            last.resize(last.size() - drop);
            m_size -= drop;
            if (last.empty())
                m_slots.pop_back();
        }
    }

    // Removes the items `matches`; only chunks holding one are copied or changed.
    template <typename Predicate>
    friend size_type erase_if(ChunkedList& list, Predicate matches)
    {
        return list.eraseWhere(matches);
    }

    friend bool operator==(const ChunkedList& a, const ChunkedList& b)
    {
        return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
    }

    // How many chunks hold the items, and how many of them this list alone holds.
    size_type chunkCount() const { return m_slots.size(); }
    size_type chunksHeldAlone() const
    {
        return static_cast<size_type>(
            std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return slot.chunk.alone(); }));
    }

private:
    // The items of a chunk, this list's own from now on: copied first while
    // another list holds them too.
    std::vector<T>& itemsOf(size_type chunk)
    {
        Slot& slot = m_slots[chunk];
        if (!slot.chunk.alone()) {
            const std::vector<T>& shared = slot.chunk->items;
            auto* own = new Chunk;
            // The last chunk takes the appends, and keeps room for them.
            own->items.reserve(chunk + 1 == m_slots.size() ? std::max(ChunkSize, shared.size()) : shared.size());
            own->items.assign(shared.begin(), shared.end());
            slot.chunk = Hold(own);
        }
        return slot.chunk->items;
    }
    const std::vector<T>& itemsOf(size_type chunk) const { return m_slots[chunk].chunk->items; }

    std::pair<size_type, size_type> locate(size_type index) const
    {
        if (m_even)
            return { index / ChunkSize, index % ChunkSize };
        const auto after = std::upper_bound(
            m_slots.begin(), m_slots.end(), index, [](size_type i, const Slot& slot) { return i < slot.start; });
        const auto chunk = static_cast<size_type>(after - m_slots.begin()) - 1;
        return { chunk, index - m_slots[chunk].start };
    }

    void check(size_type index) const
    {
        if (index >= m_size)
            throw std::out_of_range("ChunkedList::at");
    }

    template <typename Predicate>
    size_type eraseWhere(Predicate& matches)
    {
        const size_type before = m_size;
        for (size_type chunk = 0; chunk < m_slots.size(); ++chunk) {
            const std::vector<T>& shared = m_slots[chunk].chunk->items;
            const auto first = std::find_if(shared.begin(), shared.end(), matches);
            if (first == shared.end())
                continue;
            const auto offset = first - shared.begin();
            std::vector<T>& items = itemsOf(chunk);
            // The first match is known; every later item is asked once.
            auto kept = items.begin() + offset;
            for (auto it = kept + 1; it != items.end(); ++it) {
                if (!matches(*it))
                    *kept++ = std::move(*it);
            }
            items.erase(kept, items.end());
        }
        std::erase_if(m_slots, [](const Slot& slot) { return slot.chunk->items.empty(); });
        mergeSmallChunks();
        renumber();
        return before - m_size;
    }

    // Neighbours that fit in one chunk become one, so that erasing keeps the
    // number of chunks within about twice the fewest that could hold the items.
    void mergeSmallChunks()
    {
        if (m_slots.size() < 2)
            return;
        std::vector<Slot> merged;
        merged.reserve(m_slots.size());
        for (size_type chunk = 0; chunk < m_slots.size(); ++chunk) {
            Slot& slot = m_slots[chunk];
            if (merged.empty() || merged.back().chunk->items.size() + slot.chunk->items.size() > ChunkSize) {
                merged.push_back(std::move(slot));
                continue;
            }
            Slot& into = merged.back();
            if (!into.chunk.alone()) {
                auto* own = new Chunk;
                own->items.reserve(ChunkSize);
                own->items.assign(into.chunk->items.begin(), into.chunk->items.end());
                into.chunk = Hold(own);
            }
            std::vector<T>& items = into.chunk->items;
            if (slot.chunk.alone())
                std::move(slot.chunk->items.begin(), slot.chunk->items.end(), std::back_inserter(items));
            else
                items.insert(items.end(), slot.chunk->items.begin(), slot.chunk->items.end());
        }
        m_slots = std::move(merged);
    }

    void renumber()
    {
        m_size = 0;
        m_even = true;
        for (size_type chunk = 0; chunk < m_slots.size(); ++chunk) {
            m_slots[chunk].start = m_size;
            const size_type count = m_slots[chunk].chunk->items.size();
            m_size += count;
            if (count != ChunkSize && chunk + 1 != m_slots.size())
                m_even = false;
        }
    }

    std::vector<Slot> m_slots;
    size_type m_size = 0;
    // Every chunk but the last is full, so an index finds its chunk by division.
    bool m_even = true;
};

} // namespace halvex
