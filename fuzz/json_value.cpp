// Fuzz target over JSON text: the fast reader of well-formed documents must read exactly
// what the JSON library reads. An input the fast reader takes gives the library's value;
// one it leaves is the library's to judge, so both accept it or both refuse it. Values
// and the node tree that scene files are read into are both read by it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fast = ts::parse_json(text);
    const auto library = ts::parse_json_by_library(text);
    if (fast.has_value() != library.has_value()) std::abort();
    if (fast && !(*fast == *library)) std::abort();
    const auto tree = ts::JsonTree::parse(text);
    if (tree.has_value() != library.has_value()) std::abort();
    if (tree && !(tree->root().to_value() == *library)) std::abort();
    return 0;
}
