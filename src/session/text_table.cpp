/*
 * Interns texts: a text's number is its position in the deque, and the index holds views of the
 * deque's own strings, never of a caller's.
 */
#include "session/text_table.h"

namespace ts::session {

TextTable& TextTable::operator=(const TextTable& other) {
    if (this == &other) return *this;
    texts_ = other.texts_;
    index_.clear();
    for (std::size_t i = 0; i < texts_.size(); ++i) index_.emplace(texts_[i], static_cast<std::uint32_t>(i));
    return *this;
}

std::uint32_t TextTable::intern(std::string_view text) {
    if (auto it = index_.find(text); it != index_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(text);
    index_.emplace(texts_.back(), id);
    return id;
}

// Each address may appear only once in ids, since a second visit would take the new number for an
// old one. Numbers 5, 2, 5 become 0, 1, 0.
void TextTable::compact(std::vector<std::uint32_t*>& ids) {
    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::vector<std::uint32_t> renumbered(texts_.size(), kNone);
    TextTable kept;
    for (std::uint32_t* id : ids) {
        std::uint32_t& to = renumbered[*id];
        if (to == kNone) to = kept.intern(texts_[*id]);
        *id = to;
    }
    *this = std::move(kept);
}

}  // namespace ts::session
