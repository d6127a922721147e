#pragma once
// Texts kept once each and named by a number: what a bounded history holds many times
// over (paths, state and clip names, a timeline row's text) takes its room once, and
// once every text a session uses has been seen, keeping another copy takes nothing from
// the heap. A history keeps only numbers, and makes the table anew from the texts it
// still holds once the table has grown past its bound (compact), so texts it dropped
// do not pile up.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts::session {

class TextTable {
public:
    TextTable() = default;
    TextTable(const TextTable& other) { *this = other; }
    TextTable& operator=(const TextTable& other);  // the copy's index looks into its own texts
    // Moved whole, the texts stay where they are and the index still looks into them.
    TextTable(TextTable&&) = default;
    TextTable& operator=(TextTable&&) = default;

    // The number of `text`, kept now if it was not.
    std::uint32_t intern(std::string_view text);
    std::string_view operator[](std::uint32_t id) const { return texts_[id]; }
    std::size_t size() const { return texts_.size(); }

    // Keeps only the texts of `ids`, renumbered from 0, and writes each id's new number over it.
    void compact(std::vector<std::uint32_t*>& ids);

private:
    std::deque<std::string> texts_;  // a deque: a text stays where it is while others come
    std::unordered_map<std::string_view, std::uint32_t> index_;
};

}  // namespace ts::session
