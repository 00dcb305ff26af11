#pragma once

// Searches over laid-out trees, shared by the tests that check where nodes land.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/layout.h"

namespace tirelo::testing {

// Every node of a laid-out tree, depth first, parents before children.
inline void visit(const LayoutNode& node, const std::function<void(const LayoutNode&)>& action) {
    action(node);
    for (const LayoutNode& child : node.children) {
        visit(child, action);
    }
}

// The nodes `wanted` accepts, in drawing order.
inline std::vector<const LayoutNode*>
nodesWhere(const LayoutNode& root, const std::function<bool(const LayoutNode&)>& wanted) {
    std::vector<const LayoutNode*> found;
    visit(root, [&](const LayoutNode& node) {
        if (wanted(node)) {
            found.push_back(&node);
        }
    });
    return found;
}

inline std::vector<const LayoutNode*> findAll(const LayoutNode& root, LayoutKind kind) {
    return nodesWhere(root, [kind](const LayoutNode& node) { return node.kind == kind; });
}

// The texts of a tree in drawing order.
inline std::vector<const LayoutNode*> texts(const LayoutNode& root) {
    return nodesWhere(root, [](const LayoutNode& node) { return node.text.has_value(); });
}

inline std::vector<std::string> textStrings(const LayoutNode& root) {
    std::vector<std::string> strings;
    for (const LayoutNode* node : texts(root)) {
        strings.push_back(node->text->string);
    }
    return strings;
}

// The first node showing exactly `string`, or nullptr.
inline const LayoutNode* findText(const LayoutNode& root, const std::string& string) {
    for (const LayoutNode* node : texts(root)) {
        if (node->text->string == string) {
            return node;
        }
    }
    return nullptr;
}

// The laid-out text showing exactly `string`; fails the test when there is none.
inline const LayoutNode& textNode(const LayoutNode& root, const std::string& string) {
    if (const LayoutNode* node = findText(root, string)) {
        return *node;
    }
    ADD_FAILURE() << "no text \"" << string << "\" in\n" << dumpText(root);
    static const LayoutNode missing{.kind = LayoutKind::emptyView,
                                    .frame = {},
                                    .children = {},
                                    .id = {},
                                    .text = TextDrawing{},
                                    .shape = {},
                                    .image = {}};
    return missing;
}

// The node directly holding `child`, or nullptr.
inline const LayoutNode* parentOf(const LayoutNode& root, const LayoutNode* child) {
    const LayoutNode* found = nullptr;
    visit(root, [&](const LayoutNode& node) {
        for (const LayoutNode& c : node.children) {
            if (&c == child) {
                found = &node;
            }
        }
    });
    return found;
}

} // namespace tirelo::testing
