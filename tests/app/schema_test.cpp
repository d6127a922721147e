// The JSON Schema for scene files names exactly the fields the engine elements bind.
#include <fstream>
#include <sstream>

#include "app_support.h"
#include "platform/json_value.h"
#include "platform/scene_loader.h"

namespace ts::testing {
namespace {

// Compares the two lists of names for equality, so a field missing on either side fails, and so
// does a different order between the schema's map and the binding table.
TEST(SceneSchema, EngineElementsMatchTheirBindingTables) {
    std::ifstream in(source_dir() + "/docs/scene.schema.json");
    std::stringstream text;
    text << in.rdbuf();
    JsonError err;
    auto schema = parse_json(text.str(), &err);
    ASSERT_TRUE(schema) << err.path << ": " << err.message;
    const Value* defs = schema->find("$defs");
    ASSERT_NE(defs, nullptr);
    int elements = 0;
    for (const auto* type : ComponentRegistry::all()) {
        if (!is_engine_element(type->name)) continue;
        ++elements;
        const Value* def = defs->find(type->name);
        ASSERT_NE(def, nullptr) << type->name << " is missing from the schema";
        std::vector<std::string> in_schema, bound;
        for (const auto& [k, _] : def->find("properties")->as_map()) in_schema.push_back(k);
        for (const auto& f : type->fields) bound.push_back(f.name);
        EXPECT_EQ(in_schema, bound) << type->name;
        // Having a definition is not enough: the type must also be listed as a property of
        // "component".
        EXPECT_NE(defs->find("component")->find("properties")->find(type->name), nullptr) << type->name;
    }
    // Keeps the loop from passing when it finds no elements. A new engine element needs this
    // number raised along with its schema entry.
    EXPECT_EQ(elements, 10);
}

}  // namespace
}  // namespace ts::testing
