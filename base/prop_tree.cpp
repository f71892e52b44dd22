/*
 * Turns path text such as "/a/b" into nodes of a linked tree, and stores, finds and lists values
 * there. Storing, lookup and category changes go through _get_category, which starts at the root
 * or at m_current and can add missing nodes on its way. That walk and set_value share m_work_buf,
 * so calls on one tree must not overlap. The tree owns its nodes through first_child and
 * next_sibling; parent only serves the climb in get_category.
 */
#include "base/prop_tree.h"

#include <cstring>
#include <vector>

namespace base_tools {
namespace {

bool is_strip_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's characters and lasts only as long as they do.
std::string_view strip_view(std::string_view text) {
    while (!text.empty() && is_strip_char(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_strip_char(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

const char* prop_tree::key_iterator::next() {
    if (m_node == nullptr) return nullptr;
    const char* name = m_node->node_name.c_str();
    m_node = m_node->next_sibling;
    return name;
}

prop_tree::prop_tree() : m_current(&m_root) {
    m_work_buf.reserve(1024);
    m_root.node_name = "/";
}

prop_tree::~prop_tree() { free_children(&m_root); }

void prop_tree::free_children(prop_node* node) {
    // Iterative, so that deep or wide trees cannot exhaust the stack.
    std::vector<prop_node*> pending;
    for (prop_node* c = node->first_child; c != nullptr; c = c->next_sibling) pending.push_back(c);
    node->first_child = nullptr;
    while (!pending.empty()) {
        prop_node* n = pending.back();
        pending.pop_back();
        // Children are queued before their parent is deleted, and a whole sibling list is queued
        // before any member of it goes, so no link is read from a freed node.
        for (prop_node* c = n->first_child; c != nullptr; c = c->next_sibling) pending.push_back(c);
        delete n;
    }
}

prop_tree::prop_node* prop_tree::find_child(prop_node* parent, std::string_view name) {
    for (prop_node* c = parent->first_child; c != nullptr; c = c->next_sibling)
        if (c->node_name == name) return c;
    return nullptr;
}

// With /a current, "b.c" leads to /a/b/c, while "/b.c" starts at the root. A path of separators
// alone names its starting node: "/" gives the root, "." the current category.
prop_tree::prop_node* prop_tree::_get_category(const char* path, bool create) {
    if (path == nullptr) return nullptr;
    m_work_buf.assign(path);
    std::string_view rest = strip_view(m_work_buf);
    if (rest.empty()) return nullptr;
    prop_node* node = rest.front() == '/' ? &m_root : m_current;
    while (!rest.empty()) {
        size_t cut = rest.find_first_of("./");
        std::string_view component = strip_view(rest.substr(0, cut));
        // The last component has no separator after it; npos + 1 would wrap to 0 and hand back the
        // same text, so the loop would never end.
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (component.empty()) continue;
        prop_node* child = find_child(node, component);
        if (child == nullptr) {
            if (!create) return nullptr;
            child = new prop_node;
            child->node_name.assign(component);
            child->parent = node;
            child->next_sibling = node->first_child;
            node->first_child = child;
        }
        node = child;
    }
    return node;
}

bool prop_tree::set_value(const char* key, const char* value, bool create, bool overwrite) {
    if (value == nullptr) return false;
    prop_node* node = _get_category(key, create);
    if (node == nullptr) return false;
    if (node->node_value && !overwrite) return false;
    // The walk is done with the buffer by now, so it can be reused. Copying first also matters
    // when value came from get_value on this same key, since emplace destroys the old string.
    m_work_buf.assign(value);
    node->node_value.emplace(strip_view(m_work_buf));
    return true;
}

const char* prop_tree::get_value(const char* key) {
    prop_node* node = _get_category(key, false);
    if (node == nullptr || !node->node_value) return nullptr;
    return node->node_value->c_str();
}

bool prop_tree::set_category(const char* path, bool create) {
    prop_node* node = _get_category(path, create);
    if (node == nullptr) return false;
    m_current = node;
    return true;
}

prop_tree::key_iterator prop_tree::get_sub_categorys() const {
    return key_iterator(m_current->first_child);
}

bool prop_tree::has_category(const char* path) { return get_value(path) != nullptr; }

const char* prop_tree::get_category() {
    m_category_path.clear();
    std::vector<const prop_node*> chain;
    // Climbing gives the names in reverse: for /a/b the chain is b, a, and the loop below reads it
    // backwards.
    for (const prop_node* n = m_current; n != &m_root && n != nullptr; n = n->parent) chain.push_back(n);
    if (chain.empty()) m_category_path = "/";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        m_category_path += '/';
        m_category_path += (*it)->node_name;
    }
    return m_category_path.c_str();
}

void prop_tree::clear() {
    free_children(&m_root);
    // A key of "/" resolves to the root, so set_value can give it a value, which free_children
    // does not remove.
    m_root.node_value.reset();
    m_current = &m_root;
}

void prop_tree::print_node(FILE* out, const prop_node* node, const std::string& parent_path) {
    // Explicit stack, children in list order (newest first), depth first.
    struct item {
        const prop_node* node;
        std::string parent_path;
    };
    std::vector<item> pending;
    auto push_children = [&pending](const prop_node* n, const std::string& path) {
        std::vector<const prop_node*> kids;
        for (const prop_node* c = n->first_child; c != nullptr; c = c->next_sibling) kids.push_back(c);
        // Pushed last to first because the stack pops from its end: a list c, b, a is pushed as a,
        // b, c, and c prints first.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back({*it, path});
    };
    push_children(node, parent_path);
    while (!pending.empty()) {
        item cur = std::move(pending.back());
        pending.pop_back();
        const char* value = cur.node->node_value ? cur.node->node_value->c_str() : "";
        std::fprintf(out, "%s%s = %s \n", cur.parent_path.c_str(), cur.node->node_name.c_str(), value);
        push_children(cur.node, cur.parent_path + cur.node->node_name + "/");
    }
}

void prop_tree::print(FILE* out) const {
    if (out == nullptr) return;
    std::fprintf(out, "%s = %s \n", m_root.node_name.c_str(),
                 m_root.node_value ? m_root.node_value->c_str() : "");
    print_node(out, &m_root, "/");
}

}  // namespace base_tools
