#pragma once
// JSON text to Value, without exposing any JSON library. Objects keep their authored
// key order; a key given twice, nesting deeper than kMaxJsonDepth and invalid UTF-8
// are errors. "$schema" and "$comment" members are annotations for editors and are
// left out of the result wherever they appear.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace ts {

inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonError {
    std::string path;     // where the fault is, e.g. "$.objects[2].children"
    std::string message;  // what is wrong
};

std::optional<Value> parse_json(std::string_view text, JsonError* error = nullptr);
// The same reading done by the JSON library alone, slower: parse_json hands it every
// text that is not plainly well-formed, so that it names the fault. Tests compare the two.
std::optional<Value> parse_json_by_library(std::string_view text, JsonError* error = nullptr);

// A document read into one array of nodes rather than a tree of Values, for reading a
// large document once: no heap block per value, so none to release one by one. It takes
// what parse_json takes, with the same values (Node::to_value), and refuses the rest with
// parse_json's fault. Texts are views of the document, which must outlive the tree,
// unless they had escapes. A document is at most 4 GiB.
class JsonTree {
public:
    class Node;
    struct Member;
    template <class T>
    class Range;

    static std::optional<JsonTree> parse(std::string_view text, JsonError* error = nullptr);
    Node root() const;

private:
    friend class TreeReader;
    // Trivial, so that a block of them is not written before the nodes are.
    struct Raw {
        std::uint8_t kind;   // as Value's alternatives: null, bool, integer, number, text, list, object
        bool flag;           // the bool; for a text, that it is in escaped_ rather than the document
        std::uint32_t size;  // a text's length; a list's elements, an object's members
        union {
            std::int64_t i;
            double d;
            std::uint32_t at;   // a text's start
            std::uint32_t end;  // a list's or an object's: the index after its last node
        };
    };
    // In blocks small enough for the allocator to keep and hand out again: one array as
    // large as a big document would be memory fresh from the system on every read, each
    // page of it a fault.
    class Nodes {
    public:
        Raw& operator[](std::uint32_t i) { return blocks_[i >> kShift][i & kMask]; }
        const Raw& operator[](std::uint32_t i) const { return blocks_[i >> kShift][i & kMask]; }
        std::uint32_t size() const { return size_; }
        Raw& emplace_back() {
            if ((size_ >> kShift) == blocks_.size()) blocks_.push_back(std::unique_ptr<Raw[]>(new Raw[std::size_t{1} << kShift]));
            Raw& r = (*this)[size_++];
            r = Raw{};
            return r;
        }
        void shrink(std::uint32_t n) { size_ = n; }

    private:
        static constexpr unsigned kShift = 12;  // 4096 nodes, 64 kB
        static constexpr std::uint32_t kMask = (1u << kShift) - 1;
        std::vector<std::unique_ptr<Raw[]>> blocks_;
        std::uint32_t size_ = 0;
    };

    std::uint32_t after(std::uint32_t i) const { return nodes_[i].kind >= 5 ? nodes_[i].end : i + 1; }
    std::string_view text(std::uint32_t i) const;
    void add(const Value& v);

    std::string_view document_;
    Nodes nodes_;  // depth first; an object's members each a key text, then the value
    std::string escaped_;
};

// A node of the tree, or none (valid() false: past the last element, a member not found).
class JsonTree::Node {
public:
    Node() = default;
    bool valid() const { return left_ != 0; }
    bool is_null() const { return raw().kind == 0; }
    bool is_bool() const { return raw().kind == 1; }
    bool is_int() const { return raw().kind == 2; }
    bool is_float() const { return raw().kind == 3; }
    bool is_number() const { return is_int() || is_float(); }
    bool is_string() const { return raw().kind == 4; }
    bool is_list() const { return raw().kind == 5; }
    bool is_map() const { return raw().kind == 6; }

    bool as_bool() const { return raw().flag; }
    std::int64_t as_int() const { return raw().i; }
    double as_number() const { return is_int() ? static_cast<double>(raw().i) : raw().d; }
    std::string_view as_string() const { return tree_->text(index_); }
    // Elements of a list, members of an object.
    std::size_t size() const { return raw().size; }
    // As Value::kind_name.
    std::string_view kind_name() const;

    // A list's elements and an object's members, in order (none for other nodes).
    Range<Node> elements() const;
    Range<Member> members() const;
    // An object's member, or none.
    Node find(std::string_view key) const;
    // The next element of the same list, or none after the last.
    Node next() const { return left_ > 1 ? Node(tree_, raw_->kind >= 5 ? raw_->end : index_ + 1, left_ - 1) : Node(); }

    Value to_value() const;

private:
    friend class JsonTree;
    friend struct Member;
    Node(const JsonTree* tree, std::uint32_t index, std::uint32_t left) : tree_(tree), raw_(&tree->nodes_[index]), index_(index), left_(left) {}
    const Raw& raw() const { return *raw_; }

    const JsonTree* tree_ = nullptr;
    const Raw* raw_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t left_ = 0;  // this node and the siblings after it; 0: none
};

struct JsonTree::Member {
    std::string_view key;
    Node value;
    bool valid() const { return value.valid(); }
    Member next() const;
};

template <class T>
class JsonTree::Range {
public:
    class iterator {
    public:
        explicit iterator(T at) : at_(at) {}
        const T& operator*() const { return at_; }
        iterator& operator++() {
            at_ = at_.next();
            return *this;
        }
        bool operator!=(const iterator& o) const { return at_.valid() != o.at_.valid(); }

    private:
        T at_;
    };
    explicit Range(T first) : first_(first) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(T()); }

private:
    T first_;
};

// A member name as a JSON path step: ".name", or "[\"odd key\"]" when it is not a plain identifier.
std::string json_path_key(std::string_view key);

// A JSON path built while walking a document; turned into text only when needed.
struct JsonPath {
    const JsonPath* parent = nullptr;
    std::string_view key;
    std::ptrdiff_t index = -1;  // an element of a list when >= 0
    bool is_member = false;     // a member named `key`, "" included; neither for the root

    JsonPath member(std::string_view k) const { return JsonPath{this, k, -1, true}; }
    JsonPath element(std::size_t i) const { return JsonPath{this, {}, static_cast<std::ptrdiff_t>(i), false}; }
    std::string str() const;
};

}  // namespace ts
